// Record-level reads and writes of a table file and header maintenance.
#include <algorithm>
#include <cstring>

#include "platform/system.h"
#include "tables/dbf_internal.h"
#include "tables/plugin.h"
#include "tables/vrdbflow.h"

namespace vorel {

// ---- Raw file access with the read-ahead block -----------------------------------------------

uint16_t DbfFile::WriteBytes(uint64_t offset, const void* data, size_t count) {
  const uint16_t code = file.WriteAt(offset, data, count);
  if (readAhead.length == 0) return code;
  if (code != 0) {
    readAhead.Invalidate();
    return code;
  }
  const uint64_t end = offset + count;
  const uint64_t blockEnd = readAhead.start + readAhead.length;
  const uint64_t from = std::max(offset, readAhead.start);
  const uint64_t to = std::min(end, blockEnd);
  if (from < to)
    std::memcpy(readAhead.data.get() + (from - readAhead.start),
                static_cast<const char*>(data) + (from - offset), to - from);
  return code;
}

uint16_t DbfFile::FlushAppends() {
  if (pending.count == 0) return 0;
  const uint16_t code =
      WriteBytes(RecordOffset(pending.first), pending.bytes.data(), pending.bytes.size());
  if (code != 0) {
    recordCount = pending.first - 1;
    if (currentRecord > recordCount) currentRecord = recordCount;
  }
  pending.bytes.clear();
  pending.count = 0;
  return code;
}

bool DbfFile::ReadMappedRecord(int32_t n, char* buffer) {
  if (mapping.refused || n < 1 || n > recordCount) return false;
  const uint64_t end = RecordOffset(n + 1);
  platform::FileMapping& map = mapping.map;
  if (end > map.Length()) {
    const uint64_t tableEnd = RecordOffset(recordCount + 1);
    if (map.IsMapped() && tableEnd < map.Length() + map.Length() / 4) return false;
    if (!map.Map(file, tableEnd)) {
      mapping.refused = true;
      return false;
    }
  }
  return map.Read(RecordOffset(n), buffer, recordLength);
}

uint16_t DbfFile::ReadRecordBytes(int32_t n, char* buffer, size_t* bytesRead) {
  const uint64_t pos = RecordOffset(n);
  if (ReadMappedRecord(n, buffer)) {
    *bytesRead = recordLength;
    return 0;
  }
  if (!readAhead.enabled) return file.ReadAt(pos, buffer, recordLength, bytesRead);

  const uint64_t previous = readAhead.lastRead;
  readAhead.lastRead = pos;
  if (readAhead.length > 0 && pos >= readAhead.start &&
      pos + recordLength <= readAhead.start + readAhead.length) {
    std::memcpy(buffer, readAhead.data.get() + (pos - readAhead.start), recordLength);
    *bytesRead = recordLength;
    return 0;
  }
  const bool forward = previous == RecordReadAhead::NothingRead || pos == previous + recordLength;
  const bool backward = previous != RecordReadAhead::NothingRead && pos + recordLength == previous;
  if (!forward && !backward) return file.ReadAt(pos, buffer, recordLength, bytesRead);
  if (!readAhead.data) readAhead.data = std::make_unique<char[]>(RecordReadAhead::Capacity);
  // Moving backwards, fill the block that ends with this record; otherwise the one it starts.
  const int64_t perBlock = static_cast<int64_t>(RecordReadAhead::Capacity / recordLength);
  int64_t first = n;
  if (backward) first = std::max<int64_t>(1, n - perBlock + 1);
  const uint64_t start = RecordOffset(static_cast<int32_t>(first));
  size_t got = 0;
  const uint16_t code =
      file.ReadAt(start, readAhead.data.get(), static_cast<size_t>(perBlock) * recordLength, &got);
  readAhead.start = start;
  readAhead.length = (code == 0 || code == platform::DosError::ShortRead) ? got : 0;
  const uint64_t skip = pos - start;
  const size_t available = got > skip ? std::min<size_t>(got - skip, recordLength) : 0;
  std::memcpy(buffer, readAhead.data.get() + skip, available);
  *bytesRead = available;
  return available == recordLength ? 0 : code;
}

void HandToVirtualHandler(DbfFile& f, uint8_t operation, int32_t record) {
  f.virt.operation = operation;
  f.virt.recordNo = record;
  if (VirtualTableHandler) VirtualTableHandler(f);
}

// ---- Records ---------------------------------------------------------------------------------

uint16_t LoadRecordSpecial(DbfFile& f, int32_t n) {
  if (f.pending.count != 0) {
    if (const uint16_t code = f.FlushAppends()) return code;
    if (n > f.recordCount) return ErrorCode::RequestBeyondRange;
  }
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
// the stored bytes kept as a read would keep them).
uint16_t WriteRecordBuffer(DbfFile& f, int32_t n) {
  ApplyRecordWriteTransform(f, f.recordBuffer);
  const uint16_t code = f.WriteBytes(f.RecordOffset(n), f.recordBuffer, f.recordLength);
  if (f.readHook || f.oemTranslation) ApplyRecordReadTransform(f);
  return code;
}

// Keeps an appended record (in its stored form) for the next write of the pending block.
void QueueAppend(DbfFile& f, int32_t n) {
  PendingAppends& pending = f.pending;
  if (pending.count == 0) pending.first = n;
  const size_t at = pending.bytes.size();
  pending.bytes.insert(pending.bytes.end(), f.recordBuffer, f.recordBuffer + f.recordLength);
  ApplyRecordWriteTransform(f, pending.bytes.data() + at);
  ++pending.count;
  f.recordCount = f.currentRecord = n;
  f.state = DbfState::Appended;
  if (pending.bytes.size() + f.recordLength > PendingAppends::Capacity) {
    if (const uint16_t code = f.FlushAppends())
      SetError(code, "File:  " + f.path + " [Replace/Append/PutDbfRecord]");
  }
}

void MarkOverwritten(DbfFile& f) {
  if (f.state != DbfState::Appended) f.state = DbfState::HeaderDirty;
}

// An append past the last record a table can hold is refused (a dBASE II prolog counts in 16
// bits, which would wrap); true after reporting.
bool RefuseAppendWhenFull(const DbfFile& f, std::string_view command) {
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
  if (append && f.batchAppends && !FlushAfterWrite) {
    QueueAppend(f, n);
    return;
  }
  if (const uint16_t code = f.FlushAppends()) {
    SetError(code, "File:  " + f.path + " [Replace/Append/PutDbfRecord]");
    return;
  }
  if (append) n = f.recordCount + 1;
  const int32_t previousCount = f.recordCount;
  const int32_t previousCurrent = f.currentRecord;
  if (append) f.recordCount = f.currentRecord = n;
  const uint16_t code = WriteRecordBuffer(f, n);
  if (code != 0) {
    // A record that did not reach the file must not be counted in the header.
    if (append) {
      f.recordCount = previousCount;
      f.currentRecord = previousCurrent;
    }
    SetError(code, "File:  " + f.path + " [Replace/Append/PutDbfRecord]");
    return;
  }
  if (append) {
    f.state = DbfState::Appended;
    if (FlushAfterWrite) UpdateDbfFile(f);
  } else {
    MarkOverwritten(f);
    if (FlushAfterWrite) FlushFile(f.file);
  }
}

void AppendDbfRecord(DbfFile& f) {
  PutDbfRecord(f, f.recordCount + 1);
}

uint16_t UndoAppend(DbfFile& f, const AppendEnd& end) {
  const int32_t appended = f.recordCount - end.recordCount;
  PendingAppends& pending = f.pending;
  // Records still waiting in the block never reached the file.
  const int32_t waiting = std::min(appended, pending.count);
  pending.count -= waiting;
  pending.bytes.resize(static_cast<size_t>(pending.count) * f.recordLength);
  f.recordCount = end.recordCount;
  f.currentRecord = end.currentRecord;
  if (waiting == appended) return 0;
  // The records go first; the end-of-file marker after them comes back if it can.
  uint16_t code = f.file.Truncate(f.RecordOffset(end.recordCount + 1));
  if (code == 0) code = WriteEofMarker(f);
  f.readAhead.Invalidate();
  return code;
}

void PutDeleteFlag(DbfFile& f, int32_t n) {
  LastError = 0;
  if (RefuseWriteWhenReadOnly(f, "[DeleteRec/RecallRec]")) return;
  if (const uint16_t code = f.FlushAppends()) {
    SetError(code, "File:  " + f.path + " [DeleteRec/RecallRec]");
    return;
  }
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

uint16_t RewriteProlog(DbfFile& f) {
  if (const uint16_t code = f.FlushAppends()) return code;
  const platform::CalendarDate today = platform::Today();
  if (f.family == DbfFamily::DBase2) {
    f.header.SetDbase2Update(static_cast<uint16_t>(f.recordCount), today.year, today.month,
                             today.day);
    return f.WriteBytes(0, f.header.bytes.data(), Dbase2PrologSize);
  }
  // What other programs keep in bytes 16-27 survives the rewrite.
  uint8_t shared[12];
  size_t got = 0;
  const uint16_t code = f.file.ReadAt(16, shared, sizeof shared, &got);
  if (code != 0 && code != platform::DosError::ShortRead) return code;
  std::memcpy(&f.header.bytes[16], shared, got);
  f.header.SetLastUpdate(today.year, today.month, today.day);
  f.header.SetRecordCount(static_cast<uint32_t>(std::max<int32_t>(f.recordCount, 0)));
  f.lastUpdate = f.header.LastUpdateText();
  return f.WriteBytes(0, f.header.bytes.data(), DbfPrologSize);
}

uint16_t WriteEofMarker(DbfFile& f) {
  const uint8_t marker = EofMarker;
  return f.WriteBytes(f.RecordOffset(f.recordCount + 1), &marker, 1);
}

namespace {
// Header writes keep the platform's code in LastError and handle it themselves.
void KeepWriteResult(uint16_t code) {
  LastError = code;
  if (code != 0 && HandleErrorsAtOnce) HandleError();
}
}  // namespace

void WriteDbfHeader(DbfFile& f) {
  LastError = 0;
  KeepWriteResult(RewriteProlog(f));
}

void UpdateDbfFile(DbfFile& f) {
  LastError = 0;
  if (f.state == DbfState::HeaderDirty || f.state == DbfState::Appended) {
    uint16_t code = RewriteProlog(f);
    if (code == 0 && f.state == DbfState::Appended) code = WriteEofMarker(f);
    if (code != 0) {
      KeepWriteResult(code);
      return;
    }
    f.state = DbfState::Clean;
  }
  FlushFile(f.file);
}

void FlushFile(platform::PlatformFile& file) {
  LastError = 0;
  const uint16_t code = file.Flush();
  if (code != 0) SetError(code, "Unable to flush file [FlushFile]");
}

}  // namespace vorel
