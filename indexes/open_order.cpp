// Opening and closing a work area's index file, loading its tags, and choosing the controlling
// order.
#include <cstring>

#include "indexes/index_internal.h"
#include "runtime/byte_coding.h"
#include "runtime/units.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

[[noreturn]] void RefuseIndex(uint16_t code, std::string_view what, std::string_view path) {
  RaiseIndexError(code, std::string(what) + std::string(path) + " [OpenIndex/Set_Index_To]");
}

// Compiles a stored expression text as it stands; nullptr when it does not compile.
CompiledExpr* CompileStored(const std::string& text) {
  // An empty text gives the same nullptr as one that does not compile.
  if (TrimBoth(text).empty()) return nullptr;
  QuietErrors quiet;
  CompiledExpr* expr = AssignExpr(text);
  // Clears the compiler's error, so that the caller decides which code is reported.
  LastError = 0;
  return expr;
}

// A numeric expression may be stored as N or F, which CompareKeysOfType orders alike; other types
// must agree exactly.
bool TypeMatches(char stored, char computed) {
  if (computed == 'N') return stored == 'N' || stored == 'F';
  return stored == computed;
}

}  // namespace

// LoadTag fills slot 1 with the first tag, so an empty slot 1 means an index without tags, which
// counts as not open here.
void RequireOpenIndex(const WorkArea& wa, const IndexState* index, const std::string& context) {
  if (!index || !index->Slot(1))
    RaiseIndexError(ErrorCode::IndexFileNotOpen,
                    "Index not open. (DBF=" + wa.file.path + ") [" + context + "]");
}

bool LoadTag(IndexState& index, int slot) {
  auto tag = std::make_unique<TagDescriptor>();
  tag->tagNumber = static_cast<uint8_t>(slot);
  tag->serial = NextTagSerial();
  tag->name = mdx::TagName(index.header, slot);
  tag->anchorBlock = mdx::TagAnchorBlock(index.header, slot);
  const auto damaged = [&] {
    RefuseIndex(ErrorCode::CorruptedIndexFile,
                "Invalid dBASE key expression or corrupted index file ", index.path);
  };
  if (!mdx::BlockInFile(tag->anchorBlock, index.fileBlocks)) damaged();
  size_t got = 0;
  if (index.file.ReadAt(uint64_t{tag->anchorBlock} * mdx::BlockSize, tag->anchor.data(),
                        tag->anchor.size(), &got) != 0)
    damaged();
  const uint16_t keyLength = GetLE16(&tag->anchor[mdx::anchor::KeyLength]);
  if (keyLength < 1 || keyLength > mdx::MaxKeyLength)
    RefuseIndex(ErrorCode::InvalidSize, "Incorrect key length: Must be 1 to 100. ", index.path);
  if (!mdx::ReadKeyShape(tag->anchor, tag->shape)) damaged();
  const uint32_t root = mdx::AnchorRoot(tag->anchor);
  if (!mdx::BlockInFile(root, index.fileBlocks)) damaged();
  if (!mdx::AnchorText(tag->anchor, mdx::anchor::KeyText, tag->keyText)) damaged();
  tag->keyExpr = CompileStored(tag->keyText);
  if (!tag->keyExpr) damaged();
  const char type = tag->keyExpr->resultType;
  if ((type != 'C' && type != 'N' && type != 'D') || !TypeMatches(tag->shape.type, type)) damaged();
  if ((type == 'N' && keyLength != 12) || (type == 'D' && keyLength != 8)) damaged();
  tag->hasFor = tag->anchor[mdx::anchor::HasFor] != 0;
  if (tag->hasFor) {
    if (!mdx::AnchorText(tag->anchor, mdx::anchor::ForText, tag->forText)) damaged();
    tag->forExpr = CompileStored(tag->forText);
    if (!tag->forExpr || tag->forExpr->resultType != 'L') damaged();
  }
  WorkArea& wa = AreaOf(index);
  if (type == 'C') {
    // The key of the blank record must have the stored length (fixed-width keys only). The
    // position comes back as it was, off the records too (record 0 of an empty table).
    DbfFile& f = wa.file;
    const int32_t current = f.currentRecord;
    const bool atStart = f.atStart, atEnd = f.atEnd;
    Dbf4RawGo(f.recordCount + 1);
    const size_t blankLength = CharacterValueLength(index, *tag);
    if (current >= 1 && current <= f.recordCount) {
      Dbf4RawGo(current);
    } else {
      f.currentRecord = current;
      f.atStart = atStart;
      f.atEnd = atEnd;
    }
    if (blankLength != keyLength)
      RefuseIndex(ErrorCode::InvalidSize, "Incorrect key length: Must be 1 to 100. ", index.path);
  }
  tag->bof = tag->eof = wa.file.recordCount < 1;
  if (type == 'C') std::memset(tag->currentKey.data(), ' ', keyLength);
  index.slots[slot] = std::move(tag);
  return true;
}

namespace {

// Positions on the first record in the order of tag 1. Damaged entries (a key naming a record
// past the end of the table, left by a crash) do not refuse the index: its files loaded, so it
// stays open for checking and rebuilding, the table stands at end-of-file, and every walk
// through those entries reports the damage again.
void GoToFirstKeyAfterOpen() {
  GoTop();
  if (LastError == ErrorCode::CorruptedIndexFile) LastError = 0;
}

}  // namespace

bool OpenIndex(std::string_view path) {
  LastError = 0;
  if (CheckInUse("SetIndexTo")) return false;
  WorkArea& wa = *CurrentWorkArea();
  auto owned = std::make_unique<IndexState>();
  IndexState& index = *owned;
  index.area = CurrentArea;
  index.path = std::string(path);
  uint8_t mode = FileMode;
  if (MultiUser && !wa.exclusive) mode = 0x42;
  if (ForcedOpenMode != 0xFFFF) mode = static_cast<uint8_t>(ForcedOpenMode & 0xFF);
  if (const uint16_t code = index.file.Open(path, platform::DecodeOpenMode(mode))) {
    SetError(code, "Unable to open index: " + index.path + " [OpenIndex/Set_Index_To]");
    return false;
  }
  RefreshFileBlocks(index);
  if (index.fileBlocks * mdx::BlockSize < mdx::MinimumFileSize) {
    SetError(ErrorCode::CorruptedIndexFile,
             "Unable to open index: " + index.path + " [OpenIndex/Set_Index_To]");
    return false;
  }
  wa.productionIndex = std::move(owned);
  try {
    // An update that did not end (a killed program) is undone before anything is read.
    RecoverIndex(index);
    {
      const IndexReadBracket bracket;
      // Inside the bracket the file no longer grows under us; its records may have grown too.
      RefreshFileBlocks(index);
      RefreshRecCount();
      size_t got = 0;
      if (index.file.ReadAt(0, index.header.data(), index.header.size(), &got) != 0 ||
          mdx::TagCount(index.header) > mdx::MaxTags)
        RefuseIndex(ErrorCode::CorruptedIndexFile, "Unable to open index: ", index.path);
      for (int i = 1; i <= mdx::TagCount(index.header); ++i) LoadTag(index, i);
    }
    AddRecoveredKeys(index);
  } catch (const EVorelError&) {
    const SavedError failure;
    CloseIndexOf(wa);
    failure.Restore();
    return false;
  }
  if (wa.file.recordCount > 0 && index.Slot(1)) GoToFirstKeyAfterOpen();
  return LastError == 0;
}

bool SetIndexTo(std::string_view name) {
  LastError = 0;
  if (CheckInUse("SetIndexTo")) return false;
  WorkArea& wa = *CurrentWorkArea();
  const std::string path = IndexFileName(wa, name);
  if (!CommitBeforeClosing(wa)) return false;
  CloseIndex();
  if (!platform::FileExists(path)) {
    SetError(platform::DosError::FileNotFound, "SetIndexTo(" + path + ")");
    return false;
  }
  if (ForcedOpenMode == 0xFFFF || (ForcedOpenMode & 0x40) != 0) {
    HandleSemafore(SemaphoreAction::Login);
    if (LastError != 0) return false;
  }
  if (!OpenIndex(path)) {
    const SavedError failure;
    CloseIndex();
    failure.Restore();
    return false;
  }
  return true;
}

void CloseIndexOf(WorkArea& wa) {
  IndexState* index = IndexOf(wa);
  if (!index) {
    SemaphoreLogout(CurrentArea);
    return;
  }
  index->naturalOrder = false;
  // A batch that cannot be written takes its records back out of the table, which then closes
  // with a count its index agrees with.
  CommitIndexBatch(*index);
  for (int slot = 1; slot <= mdx::MaxTags; ++slot) {
    TagDescriptor* tag = index->Slot(slot);
    if (!tag || !tag->anchorChanged) continue;
    const bool lockAnchor = !wa.exclusive && MultiUser;
    if (lockAnchor && index->file.Lock(0, 1) != 0) continue;
    try {
      WriteAnchor(*index, *tag);
    } catch (const EVorelError&) {
      // Reported; the other tags are still written.
    }
    if (lockAnchor) index->file.Unlock(0, 1);
  }
  try {
    WriteHeader(*index);
  } catch (const EVorelError&) {
  }
  SharedPath().Reset(0);
  // The only user leaves no journal behind; in shared use another program may be writing it.
  const bool removeJournal = wa.exclusive && !index->journal.hot && index->journal.file.IsOpen();
  const std::string path = index->path;
  wa.productionIndex.reset();  // closes the files and logs out
  if (removeJournal) RemoveJournal(path);
}

bool CommitBeforeClosing(WorkArea& wa) {
  IndexState* index = IndexOf(wa);
  return !index || CommitIndexBatch(*index) == 0;
}

void CloseIndex() {
  WorkArea* wa = CurrentWorkArea();
  if (!wa) return;
  QuietErrors quiet;
  CloseIndexOf(*wa);
}

// ---- Order --------------------------------------------------------------------------------

namespace {

// Puts tag n's descriptor into slot 1 and parks tag 1's in slot n.
void MakeControlling(IndexState& index, int n, const std::string& context) {
  // tagNumber is a descriptor's home slot. With tag 3 controlling, slot 1 holds tag 3 and slot 3
  // holds tag 1. A change to tag 2 first swaps those two back and then swaps slots 1 and 2, so at
  // most one pair is ever out of place.
  TagDescriptor* current = index.Slot(1);
  if (current && current->tagNumber == n) return;
  if (current && current->tagNumber != 1)
    std::swap(index.slots[1], index.slots[current->tagNumber]);
  if (n != 1) std::swap(index.slots[1], index.slots[n]);
  if (!index.slots[1])
    RaiseIndexError(ErrorCode::IndexFileNotOpen,
                    "Index not open.. (DBF=" + AreaOf(index).file.path + ") [" + context + "]");
  // The frames were gathered under the former order, so the new one starts with an empty path.
  SharedPath().Reset(0);
}

}  // namespace

// Makes tag n the controlling order and moves it to the current record; 0 selects the natural
// order. Errors do not leave as exceptions, so callers have to look at LastError.
void Set_Order_To(int n) {
  const std::string context = "Set_Order_To(" + std::to_string(n) + ")";
  if (CheckInUse(context)) return;
  WorkArea& wa = *CurrentWorkArea();
  IndexState* index = IndexOf(wa);
  try {
    RequireOpenIndex(wa, index, context);
    LastError = 0;
    if (n < 0 || n > mdx::TagCount(index->header))
      RaiseIndexError(ErrorCode::InvalidParameter,
                      "Invalid Index Order Specified: SET_ORDER_TO. [" + context +
                          "] (DBF=" + wa.file.path + ")");
    // The natural order is only a flag. The descriptors keep their slots, so a tag chosen later is
    // still found through tagNumber.
    if (n == 0) {
      index->naturalOrder = true;
      return;
    }
    // Kept aside and put back at the end, so that a change of order does not alter the answer of
    // the last search.
    const bool found = IndexFound;
    const IndexReadBracket bracket;
    index->naturalOrder = false;
    // Must be read before MakeControlling, which puts another descriptor into slot 1.
    const bool wasAtEnd = index->Slot(1)->eof;
    MakeControlling(*index, n, context);
    TagDescriptor& tag = *index->Slot(1);
    // Records run from 1 to recordCount. On an existing record the new tag is moved to it; past
    // the end, the new tag goes to EOF only if the former one stood there.
    if (wa.file.recordCount > 0 && wa.file.currentRecord >= 1 &&
        wa.file.currentRecord <= wa.file.recordCount) {
      Dbf4RawGo(wa.file.currentRecord);
      SyncIndex(true);
    } else if (wa.file.recordCount > 0 && wasAtEnd) {
      GoIndexEof(*index, tag);
    }
    // The key is built from the table's current record, which gives the tag a matching key and
    // record number to go on from.
    if (LastError == 0 && wa.file.currentRecord >= 1 &&
        wa.file.currentRecord <= wa.file.recordCount) {
      MakeKey(*index, tag, tag.currentKey.data());
      tag.currentRecord = wa.file.currentRecord;
    }
    IndexFound = found;
  } catch (const EVorelError&) {
    // The code stays in LastError.
  }
}

// An empty name selects the natural order. True tells that the name was found; an error inside
// Set_Order_To is caught there and shows only in LastError.
bool SetOrderToTag(std::string_view name) {
  // The cut to 10 characters comes before the trimming, so leading blanks use up part of them.
  std::string upper = AnsiUpper(TrimBoth(name.substr(0, 10)));
  const std::string context = "SetOrderToTag(" + upper + ")";
  if (CheckInUse(context)) return false;
  WorkArea& wa = *CurrentWorkArea();
  IndexState* index = IndexOf(wa);
  try {
    RequireOpenIndex(wa, index, context);
    if (upper.empty()) {
      Set_Order_To(0);
      return true;
    }
    // The position in the header's table is the tag number, which Set_Order_To expects. It may
    // differ from the slot where the descriptor stands at the moment.
    for (int i = 1; i <= mdx::TagCount(index->header); ++i) {
      if (mdx::TagName(index->header, i) == upper) {
        Set_Order_To(i);
        return true;
      }
    }
    RaiseIndexError(ErrorCode::InvalidParameter, "Invalid Index Order Specified: SET_ORDER_TO. [" +
                                                     context + "] (DBF=" + wa.file.path + ")");
  } catch (const EVorelError&) {
    return false;
  }
}

// Gives the tag's number from the file, not its slot, since the controlling tag stands in slot 1
// whatever its number. 0 means natural order or no index.
int CurrentOrder() {
  WorkArea* wa = CurrentWorkArea();
  if (!wa) return 0;
  IndexState* index = IndexOf(*wa);
  if (!index || !index->Slot(1) || index->naturalOrder) return 0;
  return index->Slot(1)->tagNumber;
}

std::string ControllingKeyText() {
  WorkArea* wa = CurrentWorkArea();
  IndexState* index = wa ? IndexOf(*wa) : nullptr;
  if (!index || !index->Slot(1) || index->naturalOrder) return {};
  return index->Slot(1)->keyText;
}

namespace {
// CloseIndex works on the current area, so each occupied area is made current in turn and the
// former one is restored afterwards.
void StopIndexes() {
  const uint8_t previous = CurrentArea;
  for (uint8_t area = 1; area <= 34; ++area) {
    if (!WorkAreaTable[area]) continue;
    CurrentArea = area;
    CloseIndex();
  }
  CurrentArea = previous;
  IndexSubsystemPresent = false;
}
}  // namespace

const Unit IndexesUnit = {IndexesUnitRank, IndexInit, StopIndexes};

}  // namespace vorel
