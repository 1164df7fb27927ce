// Ordered navigation for the table layer (first, last, next, prior in the controlling tag), Find,
// and keeping tags positioned on the current record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "expressions/vrndxlow.h"
#include "indexes/index_internal.h"
#include "runtime/byte_coding.h"
#include "runtime/timedate.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

TagDescriptor& ControllingTag(IndexState& index, const char* command) {
  TagDescriptor* tag = index.Slot(1);
  if (!tag)
    RaiseIndexError(ErrorCode::IndexFileNotOpen,
                    "Index not open. (DBF=" + AreaOf(index).file.path + ") [" + command + "]");
  return *tag;
}

// A key may name a record another program appended since the table was last counted. An entry
// the tag stands on that still names no record of the table (left behind by a crash) is damage
// to the index, not a request for a record beyond the table.
int32_t KnownRecord(IndexState& index, TagDescriptor& tag, bool onEntry, const char* command) {
  const int32_t record = tag.currentRecord;
  const DbfFile& f = AreaOf(index).file;
  if (record > f.recordCount) RefreshRecCount();
  if (!onEntry || (record >= 1 && record <= f.recordCount)) return record;
  // The table stops at end-of-file in this order, so that a caller going on finds the end.
  GoIndexEof(index, tag);
  RaiseIndexError(ErrorCode::CorruptedIndexFile,
                  "Corrupted index file: entry for record " + StrInt(record, 0) +
                      " beyond the table (" + StrInt(f.recordCount, 0) + " records) " +
                      DescribeTag(index, tag) + " [" + command + "]");
}

void SetBothEnds(TagDescriptor& tag) {
  tag.bof = tag.eof = true;
}

}  // namespace

void CheckForChanges(IndexState& index) {
  // Another program wrote the index: its keys may name records it appended.
  if (SemaphoreCounterMoved(index.area)) RefreshRecCount();
}

void MarkIndexEof(IndexState& index, TagDescriptor& tag) {
  if (!tag.Empty()) GoLastEntry(index, tag);
  DbfFile& f = AreaOf(index).file;
  f.atEnd = true;
  // Past the last key, not before the first: a step back reaches the last record.
  f.atStart = tag.bof = f.recordCount < 1;
  tag.eof = true;
  tag.currentRecord = -1;
}

void GoIndexEof(IndexState& index, TagDescriptor& tag) {
  Dbf4RawGo(AreaOf(index).file.recordCount + 1);
  MarkIndexEof(index, tag);
}

namespace {

// The record of the entry go(tag) puts the controlling tag on (false: none there), or
// naturalRecord in record order; the end-of-file record when the tag has no entry.
template <class Go>
int32_t RecordOfEntry(IndexState& index, const char* command, int32_t naturalRecord, Go go) {
  IndexFound = false;
  TagDescriptor& tag = ControllingTag(index, command);
  const DbfFile& f = AreaOf(index).file;
  if (index.naturalOrder) {
    IndexFound = f.recordCount > 0;
    return naturalRecord;
  }
  CheckForChanges(index);
  if (tag.Empty() || !go(tag)) {
    SetBothEnds(tag);
    return f.recordCount + 1;
  }
  tag.bof = tag.eof = false;
  IndexFound = true;
  return KnownRecord(index, tag, true, command);
}

// The first or last key of the controlling tag; in record order record 1 or the last record.
int32_t FindEdgeRec(IndexState& index, bool first) {
  const int32_t count = AreaOf(index).file.recordCount;
  return RecordOfEntry(index, "_FindFirst/LastRec", first ? 1 : std::max<int32_t>(count, 1),
                       [&](TagDescriptor& tag) {
                         return first ? GoFirstEntry(index, tag) : GoLastEntry(index, tag);
                       });
}

// Before a step: catch up with other programs; false (both ends set) when there is nothing to
// step through.
bool ReadyToStep(IndexState& index, TagDescriptor& tag) {
  IndexFound = false;
  // A step in record order reads no index node.
  if (!index.naturalOrder) CheckForChanges(index);
  if (AreaOf(index).file.recordCount >= 1 && (index.naturalOrder || !tag.Empty())) return true;
  SetBothEnds(tag);
  return false;
}

// Reads tried before this program joins the reader count, which would make the next writer wait
// for it.
constexpr int OptimisticAttempts = 4;

enum class Optimistic { NotBegun, Stood, Overlapped };

// Runs read in a shared table without joining the reader count (OptimisticRead). NotBegun when
// that cannot be (exclusive use, a bracket held, somebody inside): read has not run. Overlapped
// when a writer may have overlapped it: nothing of it is reported or kept (node images read
// while another program wrote may be half old, half new), and the caller reads again from where
// it began.
template <class Read>
Optimistic ReadWithoutReaderCount(IndexState& index, Read read) {
  const OptimisticRead optimistic(index.area);
  if (!optimistic.Begun()) return Optimistic::NotBegun;
  const uint16_t before = LastError, pending = PendingError;
  bool stands = false;
  {
    const QuietErrors quiet;
    LastError = 0;
    try {
      read();
      stands = LastError == 0;
    } catch (const EVorelError&) {
      // Seen again under the bracket.
    }
  }
  stands = stands && optimistic.Confirm();
  LastError = before;
  if (!stands) {
    LastErrorMsg.clear();
    PendingError = pending;
    IndexFound = false;
    index.nodeCache.Clear();
    SharedPath().Reset(0);
  }
  return stands ? Optimistic::Stood : Optimistic::Overlapped;
}

// Up to OptimisticAttempts reads without the reader count; false when none stood (the caller
// then reads under the read bracket). restart puts back what an overlapped read changed.
template <class Read, class Restart>
bool ReadOptimistically(IndexState& index, Read read, Restart restart) {
  for (int attempt = 0; attempt < OptimisticAttempts; ++attempt) {
    const Optimistic result = ReadWithoutReaderCount(index, read);
    if (result == Optimistic::Stood) return true;
    if (result == Optimistic::NotBegun) return false;
    restart();
  }
  return false;
}

// The tag's position before a step, for a step that is read again.
struct TagPosition {
  KeyBuffer key;
  int32_t record;
  bool bof, eof;
  explicit TagPosition(const TagDescriptor& tag)
      : key(tag.currentKey), record(tag.currentRecord), bof(tag.bof), eof(tag.eof) {}
  void Restore(TagDescriptor& tag) const {
    tag.currentKey = key;
    tag.currentRecord = record;
    tag.bof = bof;
    tag.eof = eof;
  }
};

// The step of NextRecordIn or PriorRecordIn to the neighbouring entry of the leaf in hand, with
// nothing to catch up with (every step of a walk but one a leaf comes here); false, nothing
// changed, when the step needs more than that.
bool StepWithinLeaf(IndexState& index, TagDescriptor& tag, bool forward, int32_t& record) {
  if (AreaOf(index).file.recordCount < 1 || tag.Empty() || !TryStepInLeaf(tag, forward))
    return false;
  (forward ? tag.bof : tag.eof) = false;
  IndexFound = true;
  record = KnownRecord(index, tag, true, forward ? "_FindNextRec" : "_FindPriorRec");
  return true;
}

// A step within the leaf image in hand reads no node and needs no reader bracket; one that reads
// nodes another program may be changing is validated by the semaphore record (OptimisticRead),
// and repeated under the read bracket when a writer overlapped it.
template <class Step>
int32_t ReadStep(IndexState& index, TagDescriptor& tag, bool forward, Step step) {
  if (index.naturalOrder) return step(index, tag);
  int32_t record = 0;
  if (SemaphoreCaughtUp(index.area) && StepWithinLeaf(index, tag, forward, record)) return record;
  const TagPosition start(tag);
  if (ReadOptimistically(
          index, [&] { record = step(index, tag); }, [&] { start.Restore(tag); }))
    return record;
  const IndexReadBracket bracket;
  return step(index, tag);
}

int32_t NextRecordIn(IndexState& index, TagDescriptor& tag) {
  DbfFile& f = AreaOf(index).file;
  if (!ReadyToStep(index, tag)) return f.recordCount + 1;
  if (index.naturalOrder) {
    // Another program's appends become visible once the walk reaches the known end.
    if (f.currentRecord >= f.recordCount) RefreshRecCount();
    if (f.currentRecord < f.recordCount) return f.currentRecord + 1;
    f.atEnd = true;
    return f.currentRecord;
  }
  tag.bof = false;
  if (tag.eof) {
    GoLastEntry(index, tag);
    const int32_t last = tag.currentRecord;
    tag.currentRecord = -1;
    return last;
  }
  const bool moved = tag.currentRecord == -1 ? GoFirstEntry(index, tag) : StepNext(index, tag);
  if (!moved) tag.eof = true;
  IndexFound = !tag.eof;
  return KnownRecord(index, tag, IndexFound, "_FindNextRec");
}

int32_t PriorRecordIn(IndexState& index, TagDescriptor& tag) {
  DbfFile& f = AreaOf(index).file;
  if (!ReadyToStep(index, tag)) return f.recordCount + 1;
  if (index.naturalOrder) {
    if (f.currentRecord > 1) return std::min(f.currentRecord, f.recordCount + 1) - 1;
    f.atStart = true;
    return 1;
  }
  tag.eof = false;
  if (tag.currentRecord == -1) return FindEdgeRec(index, false);
  if (tag.bof) return tag.currentRecord;
  if (!StepPrior(index, tag)) tag.bof = true;
  IndexFound = !tag.bof;
  return KnownRecord(index, tag, IndexFound, "_FindPriorRec");
}

}  // namespace

int32_t FindFirstRec(IndexState& index) {
  return FindEdgeRec(index, true);
}

int32_t FindLastRec(IndexState& index) {
  return FindEdgeRec(index, false);
}

int32_t FindRecAtPosition(IndexState& index, double fraction) {
  const double share = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  const int32_t count = AreaOf(index).file.recordCount;
  return RecordOfEntry(index, "_FindRecAtPosition",
                       1 + static_cast<int32_t>(std::lround(share * std::max(count - 1, 0))),
                       [&](TagDescriptor& tag) { return GoEntryAtFraction(index, tag, share); });
}

int32_t FindNextRec(IndexState& index) {
  return ReadStep(index, ControllingTag(index, "_FindNextRec"), true, NextRecordIn);
}

int32_t FindPriorRec(IndexState& index) {
  return ReadStep(index, ControllingTag(index, "_FindPriorRec"), false, PriorRecordIn);
}

namespace {

// The current record has no entry in the tag (its FOR condition leaves it out): the tag stands
// where the record's entry would be, so that the next step re-seeks from there and reaches the
// entry after it (forward) or before it (back).
void StandBetweenKeys(TagDescriptor& tag, const KeyBuffer& key, int32_t record) {
  tag.currentKey = key;
  tag.currentRecord = record;
  tag.bof = tag.eof = false;
  if (SharedPath().owner == tag.serial) SharedPath().Reset(0);
}

}  // namespace

void SyncTag(IndexState& index, int slot, bool controlling) {
  TagDescriptor* tag = index.Slot(slot);
  if (!tag) return;
  WorkArea& wa = AreaOf(index);
  const int32_t record = wa.file.currentRecord;
  const bool ordering = controlling && !index.naturalOrder;
  if (record < 1 || record > wa.file.recordCount) {
    // A table already at its end-of-file position stays as it is (GO out of range keeps the
    // typed record); from anywhere else it goes there.
    if (ordering && record == wa.file.recordCount + 1)
      MarkIndexEof(index, *tag);
    else if (ordering)
      GoIndexEof(index, *tag);
    else if (!tag->Empty())
      GoLastEntry(index, *tag);
    return;
  }
  const bool qualifies = SatisfiesFor(index, *tag);
  if (!qualifies && !ordering) {
    if (!tag->Empty()) GoLastEntry(index, *tag);
    return;
  }
  KeyBuffer key{};
  MakeKey(index, *tag, key.data());
  CheckForChanges(index);
  if (!qualifies) {
    StandBetweenKeys(*tag, key, record);
    return;
  }
  // Already standing on the record's entry (a step or a seek just led there).
  if (tag->currentRecord == record && SharedPath().owner == tag->serial && !tag->eof &&
      std::memcmp(tag->currentKey.data(), key.data(), tag->KeyLength()) == 0) {
    tag->bof = false;
    return;
  }
  const bool found = SeekEntry(index, *tag, key.data(), record);
  // A unique tag holds one record per key; another tag's record may have no entry there.
  if (!found && tag->shape.unique && !controlling) return;
  if (!found) {
    SetError(ErrorCode::RequestBeyondRange,
             "Key: \"" + KeyAsText(*tag, key.data()) + "\" not in index: " +
                 DescribeTag(index, *tag) + ". [SyncIndex-1] Record: " + std::to_string(record));
    return;
  }
  if (!tag->shape.unique && tag->currentRecord != record)
    SetError(ErrorCode::RequestBeyondRange, "Record with key: \"" + KeyAsText(*tag, key.data()) +
                                                "\" not in index: " + DescribeTag(index, *tag) +
                                                ". [SyncIndex-2]");
}

void SyncIndex(bool all) {
  IndexState* index = CurrentIndex();
  if (!index) return;
  const TreeOrder order(*index);
  CheckForChanges(*index);
  for (int slot = 1; slot <= (all ? mdx::MaxTags : 1); ++slot) {
    SyncTag(*index, slot, slot == 1);
    if (LastError != 0) return;
  }
}

// ---- Find ---------------------------------------------------------------------------------

namespace {

// The search key for text by the tag's type; searchLength is how many bytes must agree.
void BuildSearchKey(const WorkArea& wa, const TagDescriptor& tag, std::string_view text,
                    KeyBuffer& key, size_t& searchLength) {
  const uint16_t k = tag.KeyLength();
  key.fill(0);
  searchLength = k;
  switch (tag.shape.type) {
    case 'N':
    case 'F': {
      BcdKey bcd{};
      TextToBcdKey(bcd, text, text.size(), 0);
      std::memcpy(key.data(), bcd.data(), bcd.size());
      return;
    }
    case 'D':
      PutDoubleLE(key.data(), DisplayToDayNumber(TrimBoth(text)));
      return;
    default: {
      std::string bytes(text.substr(0, k));
      if (ExactMatch) bytes.resize(k, ' ');
      if (wa.file.oemTranslation) bytes = AnsiToOem(bytes);
      if (!ExactMatch) searchLength = bytes.size();
      if (tag.shape.descending) bytes.resize(k, '\xFE');
      std::memcpy(key.data(), bytes.data(), bytes.size());
    }
  }
}

bool KeysAgree(const TagDescriptor& tag, const uint8_t* a, const uint8_t* b, size_t length) {
  if (tag.shape.type != 'C') return tag.Compare(a, b) == 0;
  return std::memcmp(a, b, length) == 0;
}

}  // namespace

namespace {

// The seek of Find and the move to its record, inside a read bracket of the caller.
void SeekAndMove(WorkArea& wa, IndexState& index, TagDescriptor& tag, const KeyBuffer& key,
                 size_t searchLength) {
  CheckForChanges(index);
  if (wa.file.recordCount < 1 || tag.Empty()) {
    GoIndexEof(index, tag);
    return;
  }
  SeekEntry(index, tag, key.data(), 0);
  int32_t record = KnownRecord(index, tag, !tag.eof, "Find");
  // Visibility needs the record only when deleted records are hidden or a filter is set.
  const bool hides = wa.file.ignoreDeleted || wa.filterMethod || wa.filterExpression;
  if (hides) Dbf4RawGo(record);
  while (hides && LastError == 0 && !IsVisible(wa) && !tag.eof) {
    if (!StepNext(index, tag)) {
      tag.eof = true;
      break;
    }
    record = KnownRecord(index, tag, true, "Find");
    Dbf4RawGo(record);
  }
  const bool atEnd = tag.eof;
  if (LastError != 0) return;
  const KeyBuffer entryKey = tag.currentKey;
  // The move without the order hooks, which would take the record's key twice to stand on the
  // entry the seek already stands on: the key is taken once below instead.
  if (Dbf4RawGoRelatedIn(wa, record) != 0) return;
  tag.eof = atEnd;
  IndexFound = !atEnd && KeysAgree(tag, key.data(), entryKey.data(), searchLength);
  // A soft seek stays on the next greater key; past every key there is none, and the table
  // goes to end-of-file as after a failed seek.
  if (IndexFound || (SoftSeek && !atEnd)) {
    KeyBuffer recordKey{};
    MakeKey(index, tag, recordKey.data());
    if (std::memcmp(recordKey.data(), entryKey.data(), tag.KeyLength()) == 0) {
      tag.currentKey = recordKey;
      tag.currentRecord = wa.file.currentRecord;
    } else {
      // A record whose key is not its entry's: the tag seeks (or reports) the record's own.
      SyncTag(index, 1, true);
    }
    return;
  }
  GoIndexEof(index, tag);
  IndexFound = false;
}

}  // namespace

void Find(std::string_view text) {
  text = text.substr(0, 100);
  IndexFound = false;
  if (CheckInUse("Find")) return;
  WorkArea& wa = *CurrentWorkArea();
  IndexState* index = IndexOf(wa);
  RequireOpenIndex(wa, index, "Find");
  if (index->naturalOrder) {
    SetError(ErrorCode::InternalError,
             "Cannot use Find() with index order 0 (natural order) [Find]");
    return;
  }
  if (text.empty()) return;
  LastError = 0;
  TagDescriptor& tag = *index->Slot(1);
  KeyBuffer key{};
  size_t searchLength = 0;
  BuildSearchKey(wa, tag, text, key, searchLength);
  if (ReadOptimistically(
          *index, [&] { SeekAndMove(wa, *index, tag, key, searchLength); }, [] {}))
    return;
  // One read bracket for the seek and the move (the table layer's own bracket nests inside).
  const IndexReadBracket bracket;
  SeekAndMove(wa, *index, tag, key, searchLength);
}

}  // namespace vorel
