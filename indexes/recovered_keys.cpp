// Keys of the records that opening the table took back from past its prolog's count: their
// writer died after writing them and before counting them, perhaps before every key was in.
// Each such record ends with exactly one entry in every tag it qualifies for.
#include "indexes/index_internal.h"

namespace vorel {

void AddRecoveredKeys(IndexState& index) {
  WorkArea& wa = AreaOf(index);
  DbfFile& f = wa.file;
  const int32_t first = f.recoveredFrom;
  if (first == 0) return;
  if ((f.openMode & 0x03) == 0) return;  // read only: the keys wait for a writable open
  f.recoveredFrom = 0;
  if (first > f.recordCount) return;
  const SemaphoreBracket bracket(wa, SemaphoreBracket::Kind::Lock, true);
  if (bracket.Failed()) return;
  TreeOrder order(index);
  CheckForChanges(index);
  const int32_t current = f.currentRecord;
  for (int32_t record = first; record <= f.recordCount; ++record) {
    if (!ReadTyped(wa, record)) break;
    for (int slot = 1; slot <= mdx::MaxTags; ++slot) {
      TagDescriptor* tag = index.Slot(slot);
      if (!tag || !SatisfiesFor(index, *tag)) continue;
      KeyBuffer key{};
      MakeKey(index, *tag, key.data());
      RemoveKey(index, *tag, key.data(), record);
      InsertKey(index, *tag, key.data(), record);
    }
  }
  for (int slot = 1; slot <= mdx::MaxTags; ++slot)
    if (TagDescriptor* tag = index.Slot(slot); tag && tag->anchorChanged) WriteAnchor(index, *tag);
  WriteHeader(index);
  // The keys a durable append left pending are in: the next prolog write clears its flag.
  if (f.family != DbfFamily::DBase2 && f.header.bytes[IncompleteFlagOffset] == KeysPendingFlag) {
    f.header.bytes[IncompleteFlagOffset] = 0;
    if (f.state == DbfState::Clean) f.state = DbfState::HeaderDirty;
  }
  if (current >= 1 && current <= f.recordCount) ReadTyped(wa, current);
}

}  // namespace vorel
