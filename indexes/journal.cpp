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
  j.writeAt.Clear();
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

std::string JournalPathOf(const std::string& indexPath) {
  return indexPath + ".journal";
}

uint16_t WriteIndexBytes(IndexState& index, uint64_t offset, const void* data, size_t size,
                         const uint8_t* old) {
  IndexJournal& j = index.journal;
  if (!WritesPending(j)) return index.file.WriteAt(offset, data, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // One lookup finds the piece's write or makes room for a new one.
  const auto [found, first] = j.writeAt.TryEmplace(offset, j.writes.size());
  const size_t earlierWrite = *found;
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
        j.writeAt.Erase(offset);
      else
        *found = earlierWrite;
      return code;
    }
  }
  *found = j.writes.size() - 1;
  j.pendingBytes += w.bytes.size() + w.old.size();
  return 0;
}

const uint8_t* PendingIndexBytes(const IndexState& index, uint64_t offset, size_t size) {
  const IndexJournal& j = index.journal;
  if (!WritesPending(j)) return nullptr;
  const size_t* found = j.writeAt.Find(offset);
  if (!found) return nullptr;
  const IndexJournal::Write& w = j.writes[*found];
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
