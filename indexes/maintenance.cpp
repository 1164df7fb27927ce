// Keeping every open tag in step with the table: the keys of an appended record go into each
// tag, and a replace moves the keys that changed.
#include <cstring>
#include <vector>

#include "indexes/index_internal.h"

namespace vorel {

namespace {

// One tag's change as one update: its nodes, its anchor and the file header reach the file
// together or not at all. A failure rolls the update back and raises.
template <typename Change>
auto ChangeTag(IndexState& index, TagDescriptor& tag, Change change) {
  IndexUpdate update(index);
  auto result = change();
  if (tag.anchorChanged) WriteAnchor(index, tag);
  WriteHeader(index);
  update.Commit();
  return result;
}

// The controlling tag stands on the current record, or where its key would be when the record is
// not in it (the record stays current, as after GO).
void PlaceControlling(IndexState& index, const uint8_t* key, bool inTag) {
  TagDescriptor* tag = index.Slot(1);
  if (!tag) return;
  WorkArea& wa = AreaOf(index);
  // The key may belong to another record of a unique tag.
  if (!inTag || tag->shape.unique) {
    SyncTag(index, 1, true);
    return;
  }
  std::memcpy(tag->currentKey.data(), key, tag->KeyLength() + 1u);
  tag->currentRecord = wa.file.currentRecord;
  tag->bof = tag->eof = false;
}

// Keys change only under the semaphore's write lock; a failed lock leaves the index alone. Another
// program's update that did not end (a killed writer) is rolled back first.
bool MayWrite(IndexState& index) {
  if (SemaphoreWriteHeld(index.area)) {
    if (!AreaOf(index).exclusive) RecoverIndex(index, true);
    return true;
  }
  SetError(ErrorCode::SemaphoreFileError,
           "Index not updated, the semaphore lock is not held: " + index.path);
  return false;
}

}  // namespace

void AppendNewKeys(IndexState& index) {
  if (!MayWrite(index)) return;
  TreeOrder order(index);
  CheckForChanges(index);
  WorkArea& wa = AreaOf(index);
  const int32_t record = wa.file.currentRecord;
  NoteBatchRecord(index, record);
  // Every tag's keys as one update: written together at its commit (with one sync when flushing),
  // and on a failure rolled back together, so that no tag keeps a key of the record.
  IndexUpdate update(index);
  update.KeysOfUncountedRecord();
  KeyBuffer controllingKey{};
  bool controllingIn = false;
  for (int slot = 1; slot <= mdx::MaxTags; ++slot) {
    TagDescriptor* tag = index.Slot(slot);
    if (!tag || !SatisfiesFor(index, *tag)) continue;
    KeyBuffer key{};
    MakeKey(index, *tag, key.data());
    const bool inserted =
        ChangeTag(index, *tag, [&] { return InsertKey(index, *tag, key.data(), record); });
    if (slot == 1) {
      controllingKey = key;
      controllingIn = inserted || tag->shape.unique;
    }
  }
  update.Commit();
  PlaceControlling(index, controllingKey.data(), controllingIn);
}

void RememberKeysBeforeReplace(IndexState& index) {
  TreeOrder order(index);
  WorkArea& wa = AreaOf(index);
  const int32_t record = wa.file.currentRecord;
  const bool current = record >= 1 && record <= wa.file.recordCount;
  for (int slot = 1; slot <= mdx::MaxTags; ++slot) {
    TagDescriptor* tag = index.Slot(slot);
    if (!tag) continue;
    tag->savedRecord = current ? record : 0;
    tag->savedQualified = current && SatisfiesFor(index, *tag);
    if (current) {
      MakeKey(index, *tag, tag->savedKey.data());
    } else {
      tag->savedKey.fill(0);
      if (tag->shape.type == 'C') std::memset(tag->savedKey.data(), ' ', tag->KeyLength());
    }
  }
}

namespace {

// Moves a replaced record's entry of one tag from the key it had to the key it has (or back, with
// the two exchanged); false when the old entry is missing where it must exist.
bool MoveEntry(IndexState& index, TagDescriptor& tag, int32_t record, const uint8_t* from,
               bool fromIn, const uint8_t* to, bool toIn) {
  return ChangeTag(index, tag, [&] {
    if (fromIn && !RemoveKey(index, tag, from, record) && !tag.shape.unique) return false;
    if (toIn) InsertKey(index, tag, to, record);
    return true;
  });
}

}  // namespace

void UpdateKeysAfterReplace(IndexState& index) {
  if (!MayWrite(index)) return;
  TreeOrder order(index);
  CheckForChanges(index);
  WorkArea& wa = AreaOf(index);
  const int32_t record = wa.file.currentRecord;
  KeyBuffer controllingKey{};
  bool controllingIn = false;
  struct Moved {
    TagDescriptor* tag;
    KeyBuffer key;
    bool removed, inserted;
  };
  std::vector<Moved> moved;
  try {
    for (int slot = 1; slot <= mdx::MaxTags; ++slot) {
      TagDescriptor* tag = index.Slot(slot);
      if (!tag) continue;
      KeyBuffer key{};
      MakeKey(index, *tag, key.data());
      const bool qualified = SatisfiesFor(index, *tag);
      const bool changed = std::memcmp(key.data(), tag->savedKey.data(), tag->KeyLength()) != 0;
      const bool removes =
          tag->savedQualified && (changed || !qualified) && tag->savedRecord == record;
      const bool inserts = qualified && (changed || !tag->savedQualified);
      if ((removes || inserts) &&
          !MoveEntry(index, *tag, record, tag->savedKey.data(), removes, key.data(), inserts)) {
        SetError(ErrorCode::InternalError, "Record number " + std::to_string(record) +
                                               " not found in index. " + DescribeTag(index, *tag) +
                                               " [CompareKeys]");
        return;
      }
      if (removes || inserts) moved.push_back({tag, key, removes, inserts});
      if (slot == 1) {
        controllingKey = key;
        controllingIn = qualified;
      }
    }
  } catch (const EVorelError&) {
    // The tags moved before the failure go back to the record's old keys, then report.
    const SavedError failure;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      try {
        MoveEntry(index, *it->tag, record, it->key.data(), it->inserted, it->tag->savedKey.data(),
                  it->removed);
      } catch (const EVorelError&) {
        break;
      }
    }
    failure.Restore();
    throw;
  }
  PlaceControlling(index, controllingKey.data(), controllingIn);
}

void ReplaceRecordWithKeys(IndexState& index, const std::function<void()>& writeRecord) {
  if (!MayWrite(index)) return;
  // The keys move in memory first; when any moved, the record's old image goes into the journal
  // with the old nodes before the record is overwritten, and the nodes follow at the commit. A
  // record that crosses a page is journaled even when no key moves, so that a kill in the middle
  // of its write never leaves it half old, half new.
  IndexUpdate update(index);
  UpdateKeysAfterReplace(index);
  if (LastError != 0) return;  // the update rolls back; the record was not written
  const DbfFile& f = AreaOf(index).file;
  const uint64_t offset = f.RecordOffset(f.currentRecord);
  if (update.HasWrites() || CrossesFilePage(offset, f.recordLength))
    update.JournalTableRecord(offset, f.recordLength);
  writeRecord();
  if (LastError != 0) {
    const SavedError failure;
    update.RollBack();
    failure.Restore();
    return;
  }
  update.Commit();
}

}  // namespace vorel
