// Keeping every open tag in step with the table: the keys of an appended record go into each
// tag, and a replace moves the keys that changed.
#include <cstring>

#include "indexes/index_internal.h"

namespace vorel {

namespace {

void WriteChangedAnchors(IndexState& index) {
  for (int slot = 1; slot <= mdx::MaxTags; ++slot)
    if (TagDescriptor* tag = index.Slot(slot); tag && tag->anchorChanged) WriteAnchor(index, *tag);
  WriteHeader(index);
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

// Keys change only under the semaphore's write lock; a failed lock leaves the index alone.
bool MayWrite(IndexState& index) {
  if (SemaphoreWriteHeld(index.area)) return true;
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
  KeyBuffer controllingKey{};
  bool controllingIn = false;
  int done = 0;
  try {
    for (int slot = 1; slot <= mdx::MaxTags; ++slot, done = slot - 1) {
      TagDescriptor* tag = index.Slot(slot);
      if (!tag || !SatisfiesFor(index, *tag)) continue;
      KeyBuffer key{};
      MakeKey(index, *tag, key.data());
      const bool inserted = InsertKey(index, *tag, key.data(), record);
      if (slot == 1) {
        controllingKey = key;
        controllingIn = inserted || tag->shape.unique;
      }
    }
  } catch (const EVorelError&) {
    // Take the record's keys out of the tags that received them, then report.
    const SavedError failure;
    for (int slot = done; slot >= 1; --slot) {
      TagDescriptor* tag = index.Slot(slot);
      if (!tag || !SatisfiesFor(index, *tag)) continue;
      KeyBuffer key{};
      MakeKey(index, *tag, key.data());
      try {
        RemoveKey(index, *tag, key.data(), record);
      } catch (const EVorelError&) {
        break;
      }
    }
    failure.Restore();
    WriteChangedAnchors(index);
    throw;
  }
  WriteChangedAnchors(index);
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

void UpdateKeysAfterReplace(IndexState& index) {
  if (!MayWrite(index)) return;
  TreeOrder order(index);
  CheckForChanges(index);
  WorkArea& wa = AreaOf(index);
  const int32_t record = wa.file.currentRecord;
  KeyBuffer controllingKey{};
  bool controllingIn = false;
  for (int slot = 1; slot <= mdx::MaxTags; ++slot) {
    TagDescriptor* tag = index.Slot(slot);
    if (!tag) continue;
    KeyBuffer key{};
    MakeKey(index, *tag, key.data());
    const bool qualified = SatisfiesFor(index, *tag);
    const bool changed = std::memcmp(key.data(), tag->savedKey.data(), tag->KeyLength()) != 0;
    if (tag->savedQualified && (changed || !qualified) && tag->savedRecord == record) {
      if (!RemoveKey(index, *tag, tag->savedKey.data(), record) && !tag->shape.unique) {
        SetError(ErrorCode::InternalError, "Record number " + std::to_string(record) +
                                               " not found in index. " + DescribeTag(index, *tag) +
                                               " [CompareKeys]");
        WriteChangedAnchors(index);
        return;
      }
    }
    if (qualified && (changed || !tag->savedQualified)) InsertKey(index, *tag, key.data(), record);
    if (slot == 1) {
      controllingKey = key;
      controllingIn = qualified;
    }
  }
  WriteChangedAnchors(index);
  PlaceControlling(index, controllingKey.data(), controllingIn);
}

}  // namespace vorel
