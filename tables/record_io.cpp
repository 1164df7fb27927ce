// Record-level reads and writes of a table file and header maintenance.
#include <algorithm>
#include <cstring>

#include "platform/system.h"
#include "runtime/hooks.h"
#include "tables/dbf_internal.h"
#include "tables/plugin.h"
#include "tables/vrdbflow.h"

namespace vorel {

// ---- Raw file access with the read-ahead block -----------------------------------------------

uint16_t DbfFile::WriteBytes(uint64_t offset, const void* data, size_t count) {
  // The file is written first, then the overlapping part of the read-ahead block is patched, so a
  // later ReadRecordBytes does not serve old bytes. After a failed write the file's content at
  // that place is uncertain, so the block is dropped.
  const uint16_t code = file.WriteAt(offset, data, count);
  if (readAhead.length == 0) return code;
  if (code != 0) {
    readAhead.Invalidate();
    return code;
  }
  const uint64_t end = offset + count;
  const uint64_t blockEnd = readAhead.start + readAhead.length;
  // Example: with a block covering offsets 1000 to 1500, a write of 200 bytes at 1400 gives from =
  // 1400 and to = 1500, so its first 100 bytes go to block position 400. Without an overlap, from
  // is not below to and nothing is copied.
  const uint64_t from = std::max(offset, readAhead.start);
  const uint64_t to = std::min(end, blockEnd);
  if (from < to)
    std::memcpy(readAhead.data.get() + (from - readAhead.start),
                static_cast<const char*>(data) + (from - offset), to - from);
  return code;
}

bool DbfFile::ReadMappedRecord(int32_t n, char* buffer) {
  if (n < 1 || n > recordCount) return false;
  return mapping.Read(file, RecordOffset(recordCount + 1), RecordOffset(n), buffer, recordLength);
}

uint16_t DbfFile::ReadRecordBytes(int32_t n, char* buffer, size_t* bytesRead) {
  const uint64_t pos = RecordOffset(n);
  if (ReadMappedRecord(n, buffer)) {
    *bytesRead = recordLength;
    return 0;
  }
  if (!readAhead.enabled) return file.ReadAt(pos, buffer, recordLength, bytesRead);

  const uint64_t previous = readAhead.lastRead;
  // Set before the block is searched, so records served from the block still count as part of the
  // run and the next fill is recognised as sequential.
  readAhead.lastRead = pos;
  if (readAhead.length > 0 && pos >= readAhead.start &&
      pos + recordLength <= readAhead.start + readAhead.length) {
    std::memcpy(buffer, readAhead.data.get() + (pos - readAhead.start), recordLength);
    *bytesRead = recordLength;
    return 0;
  }
  // A block is filled for the first read and for a direct neighbour of the last one; a jump
  // elsewhere reads just its own record.
  const bool forward = previous == RecordReadAhead::NothingRead || pos == previous + recordLength;
  const bool backward = previous != RecordReadAhead::NothingRead && pos + recordLength == previous;
  if (!forward && !backward) return file.ReadAt(pos, buffer, recordLength, bytesRead);
  if (!readAhead.data) readAhead.data = std::make_unique<char[]>(RecordReadAhead::Capacity);
  // Moving backwards, fill the block that ends with this record; otherwise the one it starts.
  const int64_t perBlock = static_cast<int64_t>(RecordReadAhead::Capacity / recordLength);
  int64_t first = n;
  // Example: with 40 records to a block, a backward read of record 100 loads 61 to 100, while one
  // of record 10 starts at record 1 because of the lower bound.
  if (backward) first = std::max<int64_t>(1, n - perBlock + 1);
  const uint64_t start = RecordOffset(static_cast<int32_t>(first));
  size_t got = 0;
  const uint16_t code =
      file.ReadAt(start, readAhead.data.get(), static_cast<size_t>(perBlock) * recordLength, &got);
  readAhead.start = start;
  // A short read is normal near the end of the table and what arrived stays usable. Any other
  // error leaves length 0, so later reads take nothing from the block.
  readAhead.length = (code == 0 || code == platform::DosError::ShortRead) ? got : 0;
  const uint64_t skip = pos - start;
  const size_t available = got > skip ? std::min<size_t>(got - skip, recordLength) : 0;
  std::memcpy(buffer, readAhead.data.get() + skip, available);
  *bytesRead = available;
  // The block can be cut short while the wanted record is complete, so the code counts only when
  // this record lacks bytes.
  return available == recordLength ? 0 : code;
}

uint16_t CommitIndexFor(DbfFile& f) {
  return IndexHooks.CommitIndex ? IndexHooks.CommitIndex(f) : 0;
}

// The request travels in the descriptor, so both fields must be set before the call. Without an
// installed handler nothing more happens.
void HandToVirtualHandler(DbfFile& f, uint8_t operation, int32_t record) {
  f.virt.operation = operation;
  f.virt.recordNo = record;
  if (VirtualTableHandler) VirtualTableHandler(f);
}

// ---- Records ---------------------------------------------------------------------------------

uint16_t LoadRecordSpecial(DbfFile& f, int32_t n) {
  f.atEnd = f.atStart = false;
  if (f.virt.isVirtual) {
    HandToVirtualHandler(f, 3, n);
    f.currentRecord = n;
    return 0;
  }
  size_t got = 0;
  const uint16_t code = f.ReadRecordBytes(n, f.recordBuffer, &got);
  return FinishRecordRead(f, n, code, got);
}

void ReportGetDbfRecordFailure(const DbfFile& f, int32_t n, uint16_t code) {
  if (code == ErrorCode::RequestBeyondRange)
    SetError(ErrorCode::RequestBeyondRange,
             "Invalid record number = " + std::to_string(n) + " (" + f.path + ")  [GetDbfRecord]");
  else if (code != 0)
    SetError(code, "File:  " + f.path + "  [GetDbfRecord]");
}

void GetDbfRecord(DbfFile& f, int32_t n) {
  LastError = 0;
  if (const uint16_t code = LoadRecord(f, n)) ReportGetDbfRecordFailure(f, n, code);
}

namespace {

// Writes the record buffer at record n in the stored form, leaving the caller's form in it (and
// the stored bytes kept as a read would keep them). An appended record goes to the file with the
// end-of-file marker after it in one write, so the file ends as a table at every moment.
uint16_t WriteRecordBuffer(DbfFile& f, int32_t n, bool append) {
  ApplyRecordWriteTransform(f, f.recordBuffer);
  uint16_t code;
  if (append) {
    std::vector<char>& bytes = f.appendBytes;
    bytes.assign(f.recordBuffer, f.recordBuffer + f.recordLength);
    bytes.push_back(static_cast<char>(EofMarker));
    code = f.WriteBytes(f.RecordOffset(n), bytes.data(), bytes.size());
  } else {
    code = f.WriteBytes(f.RecordOffset(n), f.recordBuffer, f.recordLength);
  }
  if (f.readHook || f.oemTranslation) ApplyRecordReadTransform(f);
  return code;
}

// The table ends before record n again after its append failed: a marker at its place (whatever
// part of it reached the file is then no record), and a table that nobody else writes is cut
// after the marker when part of the record reached the file.
void RestoreTableEnd(DbfFile& f, int32_t n, bool partlyWritten) {
  f.markedEnd = -1;  // written again at the next commit point, in case this write fails too
  const uint8_t marker = EofMarker;
  f.WriteBytes(f.RecordOffset(n), &marker, 1);
  if (partlyWritten && f.readAhead.enabled) f.file.Truncate(f.RecordOffset(n) + 1);
  f.mapping.Reset();
}

// The prolog counts appended records at least every AppendCommitSpan bytes of them, or sooner
// when the index asks. It runs before the next record is written, so that every record it counts
// has its keys in the index already (the work-area layer adds them after the write). The index
// commits first: when it cannot, the records whose keys it lost are taken back and the append
// fails with its error. A failure of the prolog's write is not the append's: the records are
// stored, and the next commit point writes the count.
uint16_t CommitAppendsWhenDue(DbfFile& f) {
  const int64_t uncounted = int64_t{f.recordCount} - f.countInHeader;
  if (!f.indexCommitDue && uncounted * f.recordLength < static_cast<int64_t>(AppendCommitSpan))
    return 0;
  if (const uint16_t code = CommitIndexFor(f)) return code;
  RewriteProlog(f);
  return 0;
}

void MarkOverwritten(DbfFile& f) {
  // Appended also calls for a new end-of-file marker, so it must not be lowered to HeaderDirty,
  // which rewrites the prolog alone.
  if (f.state != DbfState::Appended) f.state = DbfState::HeaderDirty;
}

// An append past the last record a table can hold is refused (a dBASE II prolog counts in 16
// bits, which would wrap); true after reporting.
bool RefuseAppendWhenFull(const DbfFile& f, std::string_view command) {
  // The last permitted append to a dBASE II table is made at a count of 65534; at 65535 it is
  // refused.
  const int32_t limit = f.family == DbfFamily::DBase2 ? 0xFFFF : MaxRecordCount;
  if (f.recordCount < limit) return false;
  SetError(ErrorCode::RequestBeyondRange,
           "Invalid record number = " + std::to_string(int64_t{f.recordCount} + 1) + " (" + f.path +
               ") " + std::string(command));
  return true;
}

// A table opened for reading only takes no write: refused at once, before anything is queued
// (a queued append would otherwise fail unseen when the block is written); true after reporting.
bool RefuseWriteWhenReadOnly(const DbfFile& f, std::string_view command) {
  if ((f.openMode & 0x03) != 0) return false;
  SetError(platform::DosError::AccessDenied,
           "File opened read-only:  " + f.path + " " + std::string(command));
  return true;
}

// The appended record and the prolog that counts it (flagged: its keys are pending) reach the disk
// with one sync, before any of its keys is written: a power loss leaves either the table as it was
// (a count past the file's records is cut back at open) or the record counted, whose missing keys
// the next open puts in. Reported in LastError.
void CountWithRecord(DbfFile& f) {
  const uint8_t kept = f.header.bytes[IncompleteFlagOffset];
  f.header.bytes[IncompleteFlagOffset] = KeysPendingFlag;
  const uint16_t code = RewriteProlog(f, false);  // only for exclusive tables
  f.header.bytes[IncompleteFlagOffset] = kept;
  if (code != 0) {
    SetError(code, "File:  " + f.path + " [Replace/Append/PutDbfRecord]");
    return;
  }
  FlushFile(f.file);
}

}  // namespace

void PutDbfRecord(DbfFile& f, int32_t n) {
  LastError = 0;
  const bool append = n > f.recordCount;
  if (append && RefuseAppendWhenFull(f, "[Replace/Append/PutDbfRecord]")) return;
  if (append) n = f.recordCount + 1;
  if (f.virt.isVirtual) {
    HandToVirtualHandler(f, 8, n);
    return;
  }
  if (RefuseWriteWhenReadOnly(f, "[Replace/Append/PutDbfRecord]")) return;
  if (append && !FlushAfterWrite && CommitAppendsWhenDue(f) != 0) return;
  const uint16_t code = WriteRecordBuffer(f, n, append);
  if (code != 0) {
    // A record that did not reach the file whole is not counted, nor left as one.
    if (append) RestoreTableEnd(f, n, code == platform::DosError::ShortWrite);
    SetError(code, "File:  " + f.path + " [Replace/Append/PutDbfRecord]");
    return;
  }
  if (append) {
    f.recordCount = f.currentRecord = n;
    f.markedEnd = n;
    f.state = DbfState::Appended;
    if (FlushAfterWrite && f.countWithRecord)
      CountWithRecord(f);
    else if (FlushAfterWrite && f.keysFollow)
      FlushFile(f.file);
    else if (FlushAfterWrite)
      UpdateDbfFile(f);
    // A record whose flush failed is not committed: it is taken back, so that the failed append
    // leaves the table as it was (and no key is made for it).
    if (LastError != 0) {
      const SavedError failure;
      UndoAppend(f, n);
      failure.Restore();
    }
  } else {
    MarkOverwritten(f);
    if (FlushAfterWrite) FlushFile(f.file);
  }
}

void AppendDbfRecord(DbfFile& f) {
  PutDbfRecord(f, f.recordCount + 1);
}

void PutDeleteFlag(DbfFile& f, int32_t n) {
  LastError = 0;
  if (RefuseWriteWhenReadOnly(f, "[DeleteRec/RecallRec]")) return;
  const bool append = n > f.recordCount;
  if (append && RefuseAppendWhenFull(f, "[DeleteRec/RecallRec]")) return;
  if (append) n = f.recordCount + 1;
  const int32_t previousCount = f.recordCount;
  const int32_t previousCurrent = f.currentRecord;
  if (append) f.recordCount = f.currentRecord = n;
  const uint16_t code = f.WriteBytes(f.RecordOffset(n), f.recordBuffer, 1);
  if (code != 0) {
    if (append) {
      f.recordCount = previousCount;
      f.currentRecord = previousCurrent;
    }
    SetError(code, "File:  " + f.path + " [DeleteRec/RecallRec]");
    return;
  }
  if (FlushAfterWrite) FlushFile(f.file);
  if (append)
    f.state = DbfState::Appended;
  else
    MarkOverwritten(f);
}

// ---- Header maintenance ----------------------------------------------------------------------

uint16_t RewriteProlog(DbfFile& f, bool othersMayWrite) {
  // The keys of the records the count takes in are in the index file first.
  if (const uint16_t code = CommitIndexFor(f)) return code;
  const platform::CalendarDate today = platform::Today();
  if (f.family == DbfFamily::DBase2) {
    f.header.SetDbase2Update(static_cast<uint16_t>(f.recordCount), today.year, today.month,
                             today.day);
    const uint16_t code = f.WriteBytes(0, f.header.bytes.data(), Dbase2PrologSize);
    if (code == 0) f.countInHeader = f.recordCount;
    return code;
  }
  // What other programs keep in bytes 16-27 survives the rewrite (a table in exclusive use
  // holds what it read).
  if (othersMayWrite) {
    uint8_t shared[12];
    size_t got = 0;
    const uint16_t code = f.file.ReadAt(16, shared, sizeof shared, &got);
    if (code != 0 && code != platform::DosError::ShortRead) return code;
    std::memcpy(&f.header.bytes[16], shared, got);
  }
  f.header.SetLastUpdate(today.year, today.month, today.day);
  f.header.SetRecordCount(static_cast<uint32_t>(std::max<int32_t>(f.recordCount, 0)));
  f.lastUpdate = f.header.LastUpdateText();
  const uint16_t written = f.WriteBytes(0, f.header.bytes.data(), DbfPrologSize);
  if (written == 0) f.countInHeader = f.recordCount;
  return written;
}

uint16_t CommitDbfFile(DbfFile& f) {
  if (!f.file.IsOpen() || f.virt.isVirtual) return 0;
  if (const uint16_t code = CommitIndexFor(f)) return code;
  if (f.state != DbfState::HeaderDirty && f.state != DbfState::Appended) return 0;
  uint16_t code = RewriteProlog(f);
  if (code == 0 && f.state == DbfState::Appended) code = WriteEofMarkerUnlessThere(f);
  if (code == 0) f.state = DbfState::Clean;
  return code;
}

void TakeBackAppends(DbfFile& f, int32_t first) {
  if (first < 1 || first > f.recordCount || f.virt.isVirtual) return;
  f.recordCount = first - 1;
  f.currentRecord = first;
  f.atEnd = true;
  RestoreTableEnd(f, first, true);
  if (f.countInHeader >= first) RewriteProlog(f);
  // A durable append synced its record (and on an exclusive table the count) before its keys: the
  // take-back reaches the disk too, or a power loss would bring the failed record back.
  if (FlushAfterWrite) f.file.Flush();
}

void UndoAppend(DbfFile& f, int32_t n) {
  if (n == f.recordCount) TakeBackAppends(f, n);
}

// The marker goes where the next record would begin, so the next append overwrites it and a new
// one has to be written behind that record.
uint16_t WriteEofMarker(DbfFile& f) {
  const uint8_t marker = EofMarker;
  return f.WriteBytes(f.RecordOffset(f.recordCount + 1), &marker, 1);
}

uint16_t WriteEofMarkerUnlessThere(DbfFile& f) {
  return f.markedEnd == f.recordCount ? 0 : WriteEofMarker(f);
}

namespace {
// Header writes keep the platform's code in LastError and handle it themselves.
void KeepWriteResult(uint16_t code) {
  LastError = code;
  if (code != 0 && HandleErrorsAtOnce) HandleError();
}
}  // namespace

// Writes the prolog whatever the state and leaves the state as it was, so a later UpdateDbfFile
// still writes the marker of an appended table.
void WriteDbfHeader(DbfFile& f) {
  LastError = 0;
  KeepWriteResult(RewriteProlog(f));
}

void UpdateDbfFile(DbfFile& f) {
  LastError = 0;
  if (const uint16_t code = CommitDbfFile(f)) {
    KeepWriteResult(code);
    return;
  }
  FlushFile(f.file);
}

void FlushFile(platform::PlatformFile& file) {
  LastError = 0;
  const uint16_t code = file.Flush();
  if (code != 0) SetError(code, "Unable to flush file [FlushFile]");
}

}  // namespace vorel
