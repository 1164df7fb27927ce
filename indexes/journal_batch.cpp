// The batch of an exclusive index: the writes of committed updates wait in memory for the table's
// next commit point, where CommitIndexBatch writes them through one journal; an update that fails
// inside the batch goes back in memory to where it began.
#include <algorithm>
#include <cstring>

#include "indexes/index_internal.h"

namespace vorel {

// Committed updates join a batch: nobody else reads the file, and no flush asks for each update
// on disk.
bool BatchesUpdates(const IndexState& index) {
  return !SharedUse(index) && !IndexFlushes();
}

// Forgets the writes of the batch and of the update in progress: the file is what counts again.
void DiscardBatch(IndexJournal& j) {
  ClearWrites(j);
  j.batch = false;
  j.sizeKnown = false;
}

void IndexWrites(IndexJournal& j) {
  j.writeAt.Clear();
  j.pendingBytes = 0;
  for (size_t i = 0; i < j.writes.size(); ++i) {
    *j.writeAt.TryEmplace(j.writes[i].offset, i).first = i;
    j.pendingBytes += j.writes[i].bytes.size() + j.writes[i].old.size();
  }
}

// The tags lose their positions when the records of a batch that could not be written leave the
// table with their keys.
void TakeBackBatchRecords(IndexState& index) {
  IndexJournal& j = index.journal;
  const int32_t first = j.batchFirstRecord;
  j.batchFirstRecord = 0;
  DbfFile& f = AreaOf(index).file;
  f.indexCommitDue = false;
  if (first < 1 || first > f.recordCount) return;
  TakeBackAppends(f, first);
  for (int slot = 1; slot <= mdx::MaxTags; ++slot)
    if (TagDescriptor* tag = index.Slot(slot)) tag->currentRecord = -1;
}

// Puts the batch back as it was when the update in progress began (nothing of either is in the
// file yet); the first error of reloading the anchors, or 0.
uint16_t RollBackInBatch(IndexState& index) {
  IndexJournal& j = index.journal;
  for (size_t i = j.undoUsed; i-- > 0;) {
    IndexJournal::Undo& u = j.undo[i];
    j.writes[u.write].bytes.swap(u.bytes);
  }
  j.undoUsed = 0;
  while (j.writes.size() > j.writesBefore) {
    j.spare.push_back(std::move(j.writes.back()));
    j.writes.pop_back();
  }
  IndexWrites(j);
  j.blocks = j.blocksBefore;
  const SavedError failure;
  uint16_t code = 0;
  try {
    ReloadIndex(index);
  } catch (const EVorelError&) {
    code = LastError;
  }
  failure.Restore();
  return code;
}

uint16_t ReadIndexBytes(const IndexState& index, uint64_t offset, void* data, size_t size,
                        size_t* got) {
  size_t read = 0;
  const uint16_t code = index.file.ReadAt(offset, data, size, &read);
  if (got) *got = read;
  const IndexJournal& j = index.journal;
  if (!WritesPending(j)) return code;
  auto* out = static_cast<uint8_t*>(data);
  // In the order written: a later write of the same bytes wins.
  for (const IndexJournal::Write& w : j.writes) {
    const uint64_t from = std::max(offset, w.offset);
    const uint64_t to = std::min<uint64_t>(offset + size, w.offset + w.bytes.size());
    if (from < to)
      std::memcpy(out + (from - offset), w.bytes.data() + (from - w.offset), to - from);
  }
  return code;
}

uint16_t CommitIndexBatch(IndexState& index) {
  IndexJournal& j = index.journal;
  if (!j.batch || j.depth > 0) {
    if (!j.batch) j.batchFirstRecord = 0;
    return 0;
  }
  const uint16_t code = WritePending(index);
  if (code == 0) {
    FinishWrites(index);
    return 0;
  }
  // Whatever part reached the file goes back through the journal; the batch is lost, and with
  // it the records whose keys it held.
  DiscardBatch(j);
  const SavedError quiet;
  try {
    if (j.file.IsOpen()) ApplyJournal(index);
  } catch (const EVorelError&) {
    // The journal stays hot: the next open rolls it back.
  }
  try {
    ReloadIndex(index);
  } catch (const EVorelError&) {
  }
  quiet.Restore();
  TakeBackBatchRecords(index);
  SetError(code, "Error writing index file:  " + index.path + " [CommitIndex]");
  return code;
}

void NoteBatchRecord(IndexState& index, int32_t record) {
  IndexJournal& j = index.journal;
  if (!BatchesUpdates(index)) return;
  if (j.batchFirstRecord == 0 || record < j.batchFirstRecord) j.batchFirstRecord = record;
}

}  // namespace vorel
