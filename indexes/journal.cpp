// The rollback journal of an index file: updates that write more than one piece go through it
// (the rollback of a journal left hot is in journal_rollback.cpp).
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "indexes/index_internal.h"
#include "runtime/byte_coding.h"

namespace vorel {

bool SharedUse(const IndexState& index) {
  return !AreaOf(index).exclusive;
}

uint16_t OpenJournal(IndexJournal& j) {
  if (j.file.IsOpen()) return 0;
  if (platform::FileExists(j.path))
    return j.file.Open(j.path, {platform::Access::ReadWrite, platform::Share::DenyNone});
  return j.file.Create(j.path, platform::Share::DenyNone);
}

uint16_t WriteCount(IndexJournal& j, uint32_t count) {
  uint8_t bytes[4];
  PutLE32(bytes, count);
  return j.file.WriteAt(CountOffset, bytes, sizeof bytes);
}

size_t DirectoryLength(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

namespace {

constexpr uint64_t PageSize = 4096;

bool WithinOnePage(uint64_t offset, size_t size) {
  return size > 0 && offset / PageSize == (offset + size - 1) / PageSize;
}

// The table's name as the journal keeps it: without the directory when it lies beside the index.
std::string TableNameFor(const IndexState& index) {
  const std::string& table = AreaOf(index).file.path;
  const size_t dir = DirectoryLength(table);
  if (table.compare(0, dir, index.path, 0, DirectoryLength(index.path)) == 0 &&
      dir == DirectoryLength(index.path))
    return table.substr(dir);
  return table;
}

// Writes the old images of the update's writes and then their count.
uint16_t WriteJournal(IndexState& index) {
  IndexJournal& j = index.journal;
  if (const uint16_t code = OpenJournal(j)) return code;
  std::vector<uint8_t> records;
  size_t total = RecordHeadSize + j.recordOld.size();
  for (const IndexJournal::Write& w : j.writes) total += RecordHeadSize + w.old.size();
  records.reserve(total);
  uint32_t count = 0;
  std::string tableName;
  if (!j.recordOld.empty()) {
    tableName = TableNameFor(index);
    if (tableName.size() > LongestTableName) return ErrorCode::InvalidOperation;
    records.resize(RecordHeadSize + j.recordOld.size(), 0);
    PutLE64(records.data(), j.recordOffset);
    PutLE32(records.data() + 8, static_cast<uint32_t>(j.recordOld.size()));
    PutLE32(records.data() + 12, TableFileImage);
    std::memcpy(records.data() + RecordHeadSize, j.recordOld.data(), j.recordOld.size());
    ++count;
  }
  for (const IndexJournal::Write& w : j.writes) {
    if (w.old.empty()) continue;
    const size_t at = records.size();
    records.resize(at + RecordHeadSize + w.old.size(), 0);
    PutLE64(records.data() + at, w.offset);
    PutLE32(records.data() + at + 8, static_cast<uint32_t>(w.old.size()));
    std::memcpy(records.data() + at + RecordHeadSize, w.old.data(), w.old.size());
    ++count;
  }
  if (!records.empty())
    if (const uint16_t code = j.file.WriteAt(JournalHeaderSize, records.data(), records.size()))
      return code;
  std::array<uint8_t, JournalHeaderSize> head{};
  std::memcpy(head.data(), Magic, sizeof Magic);
  // A journal without old images still cuts the index back to its length.
  j.records = std::max<uint32_t>(count, 1);
  PutLE32(head.data() + CountOffset, j.records);
  if (count == 0) {
    // One empty record at the length itself.
    uint8_t empty[RecordHeadSize]{};
    PutLE64(empty, j.startSize);
    if (const uint16_t code = j.file.WriteAt(JournalHeaderSize, empty, sizeof empty)) return code;
  }
  PutLE64(head.data() + 16, j.startSize);
  PutLE16(head.data() + TableNameOffset, static_cast<uint16_t>(tableName.size()));
  std::memcpy(head.data() + TableNameOffset + 2, tableName.data(), tableName.size());
  if (const uint16_t code = j.file.WriteAt(0, head.data(), head.size())) return code;
  return IndexFlushes() ? j.file.Flush() : 0;
}

constexpr size_t LongestRun = 1u << 20;

// The update's writes by offset (the journal holds the old image of each, so their order does not
// matter), those that follow one another in the file in one write.
uint16_t WriteUpdate(IndexState& index) {
  IndexJournal& j = index.journal;
  j.order.resize(j.writes.size());
  for (size_t i = 0; i < j.order.size(); ++i) j.order[i] = i;
  std::stable_sort(j.order.begin(), j.order.end(),
                   [&](size_t a, size_t b) { return j.writes[a].offset < j.writes[b].offset; });
  for (size_t first = 0; first < j.order.size();) {
    const IndexJournal::Write& head = j.writes[j.order[first]];
    uint64_t end = head.offset + head.bytes.size();
    size_t last = first + 1;
    while (last < j.order.size() && j.writes[j.order[last]].offset == end &&
           end - head.offset < LongestRun)
      end += j.writes[j.order[last++]].bytes.size();
    uint16_t code = 0;
    if (last == first + 1) {
      code = index.file.WriteAt(head.offset, head.bytes.data(), head.bytes.size());
    } else {
      j.run.clear();
      for (size_t i = first; i < last; ++i) {
        const std::vector<uint8_t>& bytes = j.writes[j.order[i]].bytes;
        j.run.insert(j.run.end(), bytes.begin(), bytes.end());
      }
      code = index.file.WriteAt(head.offset, j.run.data(), j.run.size());
    }
    if (code != 0) return code;
    first = last;
  }
  return 0;
}

// A write taken from the spare ones, its buffers kept for reuse.
IndexJournal::Write& NewWrite(IndexJournal& j) {
  if (j.spare.empty()) {
    j.writes.emplace_back();
  } else {
    j.writes.push_back(std::move(j.spare.back()));
    j.spare.pop_back();
  }
  return j.writes.back();
}

}  // namespace

void ClearWrites(IndexJournal& j) {
  for (IndexJournal::Write& w : j.writes) j.spare.push_back(std::move(w));
  j.writes.clear();
  j.writeAt.clear();
  j.pendingBytes = 0;
  j.undoUsed = 0;
  j.recordOld.clear();
  j.journalWritten = false;
  j.keysOfUncounted = false;
}

// Inside a batch, the first change an update makes to a write of an earlier update keeps that
// write's bytes, so that a failure of the update puts them back. The bytes move to the undo
// record instead of being copied: the write's buffer is then one of the same size whose content
// the caller overwrites whole.
void SaveForRollBack(IndexJournal& j, size_t at) {
  IndexJournal::Write& w = j.writes[at];
  if (!j.batch || j.depth == 0 || at >= j.writesBefore || w.savedIn == j.updateSerial) return;
  w.savedIn = j.updateSerial;
  if (j.undoUsed == j.undo.size()) j.undo.emplace_back();
  IndexJournal::Undo& u = j.undo[j.undoUsed++];
  u.write = at;
  u.bytes.swap(w.bytes);
  w.bytes.resize(u.bytes.size());
}

// The writes are in the file: the length it has now is known, the batch is closed.
void FinishWrites(IndexState& index) {
  IndexJournal& j = index.journal;
  j.knownSize = j.startSize;
  for (const IndexJournal::Write& w : j.writes)
    j.knownSize = std::max<uint64_t>(j.knownSize, w.offset + w.bytes.size());
  j.sizeKnown = true;
  ClearWrites(j);
  j.batch = false;
  j.batchFirstRecord = 0;
  AreaOf(index).file.indexCommitDue = false;
}

// Each piece rewrites bytes already in the file within one page: a write no crash cuts in half.
bool InPlaceWithinPages(const IndexJournal& j) {
  return std::all_of(j.writes.begin(), j.writes.end(), [](const IndexJournal::Write& w) {
    return !w.old.empty() && w.old.size() == w.bytes.size() &&
           WithinOnePage(w.offset, w.bytes.size());
  });
}

// Writes the pieces in place without a journal. On a failure the pieces that reached the file get
// their old bytes back; when that fails too the index may name the record, which must then stay
// (InternalError for such keys; any other update reports the write's own error, as before).
uint16_t WriteInPlace(IndexState& index) {
  IndexJournal& j = index.journal;
  size_t written = 0;
  uint16_t code = 0;
  for (; written < j.writes.size() && code == 0; ++written) {
    const IndexJournal::Write& w = j.writes[written];
    code = index.file.WriteAt(w.offset, w.bytes.data(), w.bytes.size());
  }
  // One sync for every piece: each is whole on disk or absent, whatever the order it gets there.
  if (code == 0 && IndexFlushes()) code = index.file.Flush();
  if (code == 0) return 0;
  // A write that reached the file but not the disk is taken back, as no journal holds it.
  for (size_t i = written; i-- > 0;) {
    const IndexJournal::Write& w = j.writes[i];
    if (index.file.WriteAt(w.offset, w.old.data(), w.old.size()) != 0)
      return j.keysOfUncounted ? ErrorCode::InternalError : code;
  }
  return code;
}

// Writes what waits in memory: pieces within one page by themselves when a crash between them
// leaves nothing to undo (a single piece, or the keys of a record the table does not count yet,
// which the next open completes), anything else through the journal (old images, count, the new
// bytes, count cleared). The platform code.
uint16_t WritePending(IndexState& index) {
  IndexJournal& j = index.journal;
  uint16_t code = 0;
  const bool inPlace = !j.journalWritten && !j.writes.empty() && InPlaceWithinPages(j) &&
                       (j.writes.size() == 1 || (j.keysOfUncounted && !j.batch));
  if (inPlace) {
    code = WriteInPlace(index);
  } else if (!j.writes.empty() || j.journalWritten) {
    // With flushes, each sync orders what follows it: the old images are on disk before the index
    // is overwritten, the new bytes (and a replaced record) before the journal is cleared, and
    // the cleared count before the call returns, so that a power loss after it never finds the
    // journal hot and rolls back an update that was reported done.
    if (!j.journalWritten) code = WriteJournal(index);
    if (code == 0) code = WriteUpdate(index);
    if (code == 0 && IndexFlushes()) code = index.file.Flush();
    if (code == 0 && IndexFlushes() && !j.recordOld.empty()) code = AreaOf(index).file.file.Flush();
    if (code == 0) code = WriteCount(j, 0);
    if (code == 0 && IndexFlushes() && (code = j.file.Flush()) != 0) {
      // Not known to be done on disk: the journal is made hot again for the rollback.
      WriteCount(j, j.records);
    }
  }
  return code;
}

std::string JournalPathOf(const std::string& indexPath) {
  return indexPath + ".journal";
}

uint16_t WriteIndexBytes(IndexState& index, uint64_t offset, const void* data, size_t size,
                         const uint8_t* old) {
  IndexJournal& j = index.journal;
  if (!WritesPending(j)) return index.file.WriteAt(offset, data, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // One lookup finds the piece's write or makes room for a new one.
  const auto [found, first] = j.writeAt.try_emplace(offset, j.writes.size());
  const size_t earlierWrite = found->second;
  if (!first) {
    IndexJournal::Write& w = j.writes[earlierWrite];
    if (w.bytes.size() == size) {
      SaveForRollBack(j, earlierWrite);
      std::memcpy(w.bytes.data(), bytes, size);
      return 0;
    }
  }
  IndexJournal::Write& w = NewWrite(j);
  w.offset = offset;
  w.bytes.assign(bytes, bytes + size);
  w.old.clear();
  w.savedIn = 0;
  if (offset < j.startSize) {
    // Until the commit the file holds what was there before the update. A piece an earlier
    // write of the update covers is read from the file, not from the cache.
    const size_t inFile = static_cast<size_t>(std::min<uint64_t>(size, j.startSize - offset));
    w.old.resize(inFile);
    if (old && first) {
      std::memcpy(w.old.data(), old, inFile);
    } else if (const uint16_t code = index.file.ReadAt(offset, w.old.data(), inFile)) {
      j.writes.pop_back();
      if (first)
        j.writeAt.erase(found);
      else
        found->second = earlierWrite;
      return code;
    }
  }
  found->second = j.writes.size() - 1;
  j.pendingBytes += w.bytes.size() + w.old.size();
  return 0;
}

const uint8_t* PendingIndexBytes(const IndexState& index, uint64_t offset, size_t size) {
  const IndexJournal& j = index.journal;
  if (!WritesPending(j)) return nullptr;
  const auto found = j.writeAt.find(offset);
  if (found == j.writeAt.end()) return nullptr;
  const IndexJournal::Write& w = j.writes[found->second];
  return size <= w.bytes.size() ? w.bytes.data() : nullptr;
}

IndexUpdate::IndexUpdate(IndexState& index) : index_(index) {
  IndexJournal& j = index.journal;
  if (j.depth > 0) {
    ++j.depth;
    return;
  }
  if (j.path.empty()) j.path = JournalPathOf(index.path);
  if (!j.batch) {
    // A rollback of this program that failed is tried again first (another program's update
    // that did not end is undone by RecoverIndex at the start of each change).
    if (j.hot) RecoverIndex(index, SharedUse(index));
    uint64_t size = j.knownSize;
    if (!j.sizeKnown) {
      if (const uint16_t code = index.file.Size(size))
        RaiseIndexError(code, "Error reading index file:  " + index.path + " [IndexUpdate]");
    }
    j.startSize = size;
    j.blocks = size / mdx::BlockSize;
    ClearWrites(j);
  }
  // Inside a batch, where a failure of this update goes back to.
  ++j.updateSerial;
  j.writesBefore = j.writes.size();
  j.blocksBefore = j.blocks;
  j.undoUsed = 0;
  j.depth = 1;
}

IndexUpdate::~IndexUpdate() {
  if (!done_) RollBack();
}

void IndexUpdate::Commit() {
  IndexJournal& j = index_.journal;
  if (done_) return;
  if (j.depth > 1) {
    --j.depth;
    done_ = true;
    return;
  }
  if (BatchesUpdates(index_) && !j.journalWritten) {
    // The writes wait for the batch's commit; a batch grown too large asks the table to commit.
    j.batch = j.batch || !j.writes.empty();
    j.depth = 0;
    done_ = true;
    if (j.pendingBytes > BatchLimit) AreaOf(index_).file.indexCommitDue = true;
    return;
  }
  // The update is written with the batch it joined, if any (a replace that journaled its record).
  writing_ = true;
  const uint16_t code = WritePending(index_);
  if (code == 0) {
    FinishWrites(index_);
    j.depth = 0;
    done_ = true;
    return;
  }
  j.sizeKnown = false;
  // The destructor rolls back.
  RaiseIndexError(code, "Error writing index file:  " + index_.path + " [IndexUpdate]");
}

void IndexUpdate::KeysOfUncountedRecord() {
  index_.journal.keysOfUncounted = true;
}

bool IndexUpdate::HasWrites() const {
  // Inside a batch, the writes of the updates before this one do not count.
  const IndexJournal& j = index_.journal;
  return j.writes.size() > j.writesBefore || j.undoUsed > 0;
}

void IndexUpdate::JournalTableRecord(uint64_t offset, size_t size) {
  IndexJournal& j = index_.journal;
  DbfFile& table = AreaOf(index_).file;
  j.recordOffset = offset;
  j.recordOld.resize(size);
  size_t got = 0;
  uint16_t code = table.file.ReadAt(offset, j.recordOld.data(), size, &got);
  if (code == 0 && got != size) code = ErrorCode::DiskRead;
  if (code == 0) code = WriteJournal(index_);
  if (code != 0) {
    j.recordOld.clear();
    RaiseIndexError(code, "Error writing index journal:  " + j.path + " [IndexUpdate]");
  }
  j.journalWritten = true;
}

uint16_t IndexUpdate::RollBack() {
  IndexJournal& j = index_.journal;
  if (done_) return 0;
  done_ = true;
  if (j.depth > 1) {
    --j.depth;
    return 0;
  }
  j.depth = 0;
  // A failure before anything of the update reached the file undoes it in memory.
  if (j.batch && !j.journalWritten && !writing_) return RollBackInBatch(index_);
  const bool batchLost = j.batch;
  DiscardBatch(j);
  const SavedError failure;
  uint16_t code = 0;
  try {
    // What reached the file, if anything did, goes back: all of it through a hot journal;
    // without one, at most a single write that failed.
    if (j.file.IsOpen()) ApplyJournal(index_);
  } catch (const EVorelError&) {
    code = LastError;
  }
  try {
    ReloadIndex(index_);
  } catch (const EVorelError&) {
    if (code == 0) code = LastError;
  }
  if (batchLost) TakeBackBatchRecords(index_);
  failure.Restore();
  return code;
}

void RemoveJournal(const std::string& indexPath) {
  const std::string path = JournalPathOf(indexPath);
  if (platform::FileExists(path)) platform::DeleteFile(path);
}

}  // namespace vorel
