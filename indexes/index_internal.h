#pragma once
// The index layer's private state and the helpers its topic files share: the index members of a
// work area, tag descriptors, the shared path stack, node and anchor I/O, key making, B-tree
// search and maintenance, and the semaphore records.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "expressions/vrparser.h"
#include "indexes/journal_internal.h"
#include "indexes/mdx_format.h"
#include "indexes/node_cache.h"
#include "indexes/vrndx.h"
#include "platform/file.h"
#include "platform/file_mapping.h"
#include "runtime/byte_coding.h"
#include "tables/plugin.h"

namespace vorel {

// The longest key plus room for the NUL of character keys.
using KeyBuffer = std::array<uint8_t, mdx::MaxKeyLength + 1>;

struct TagDescriptor {
  uint8_t tagNumber = 0;  // the tag's slot in the tag table
  uint32_t anchorBlock = 0;
  mdx::AnchorImage anchor{};
  mdx::KeyShape shape;
  bool anchorChanged = false;
  bool hasFor = false;
  bool bof = false, eof = false;
  std::string name;
  std::string keyText, forText;
  CompiledExpr* keyExpr = nullptr;
  CompiledExpr* forExpr = nullptr;
  // The position: the key and record of the current entry; record -1 is the null entry
  // (position unknown).
  KeyBuffer currentKey{};
  int32_t currentRecord = -1;
  // No entry of the tag names a record above this (-1: not known). Known from an insert into the
  // empty tag on, and forgotten whenever the tag is read from the file again: an insert of a
  // record above it goes past every entry of its key without looking for records below.
  int32_t recordBound = -1;
  // Identifies this open of the tag as owner of the shared path stack.
  uint64_t serial = 0;
  // The record's key before a replace, and whether the record was in the tag then.
  KeyBuffer savedKey{};
  int32_t savedRecord = 0;
  bool savedQualified = false;

  ~TagDescriptor();
  uint16_t KeyLength() const { return shape.keyLength; }
  bool Empty() const;  // an empty FOR tag (keys-present flag 0)
  int Compare(const uint8_t* a, const uint8_t* b) const {
    const int c = mdx::CompareKeysOfType(shape.type, a, b, shape.keyLength);
    return shape.descending ? -c : c;
  }
};

// What a work area holds while its index file is open.
struct IndexState : IndexExtension {
  ~IndexState() override;
  uint8_t area = 0;
  bool ownsSemaphore = true;  // false for the private state of a build
  platform::PlatformFile file;
  std::string path;
  mdx::HeaderImage header{};
  bool headerChanged = false;
  std::array<std::unique_ptr<TagDescriptor>, mdx::TagSlots> slots;  // slot 1 controls
  uint64_t fileBlocks = 0;  // file length in blocks, as far as this program knows
  // Node images read before, kept while the semaphore protocol shows that nobody else wrote
  // the file (exclusive use, or an unchanged update counter): every write of this program
  // updates them, another's empties the cache.
  NodeCache nodeCache;
  // The file mapped for reading nodes without a system call each; leaves read from it are not
  // copied into the cache as well.
  platform::GrowingMapping mapping;
  // The rollback journal and the update in progress.
  IndexJournal journal;

  TagDescriptor* Slot(int n) const {
    return n >= 1 && n <= mdx::MaxTags ? slots[n].get() : nullptr;
  }
};

// Clears the natural-order flag for a scope: maintenance and checks work on the trees, not on
// record order.
struct TreeOrder {
  explicit TreeOrder(IndexState& index) : index_(index), natural_(index.naturalOrder) {
    index.naturalOrder = false;
  }
  ~TreeOrder() { index_.naturalOrder = natural_; }
  TreeOrder(const TreeOrder&) = delete;
  TreeOrder& operator=(const TreeOrder&) = delete;
  IndexState& index_;
  bool natural_;
};

// The index state of a work area, or nullptr (inline: every navigation hook asks for it).
inline IndexState* IndexOf(WorkArea& wa) {
  return static_cast<IndexState*>(wa.productionIndex.get());
}
// The index state of the work area whose table file is table, or nullptr.
inline IndexState* IndexOfTable(const DbfFile& table) {
  if (WorkArea* wa = CurrentWorkArea(); wa && &wa->file == &table) return IndexOf(*wa);
  for (const std::unique_ptr<WorkArea>& wa : WorkAreaTable)
    if (wa && &wa->file == &table) return IndexOf(*wa);
  return nullptr;
}
inline IndexState* CurrentIndex() {
  WorkArea* wa = CurrentWorkArea();
  return wa ? IndexOf(*wa) : nullptr;
}
inline WorkArea& AreaOf(const IndexState& index) {
  return *WorkAreaTable[index.area];
}
// The full index file name + " [tag: NAME]".
std::string DescribeTag(const IndexState& index, const TagDescriptor& tag);

// ---- Path stack -----------------------------------------------------------------------------

struct PathFrame {
  // User-provided so that a new frame does not clear the kilobyte its read overwrites.
  PathFrame() {}
  uint32_t node = 0;
  int index = 0;  // entry index in the node (Count() = trailing pointer in a branch)
  // False while an insert's descent left the branch where it is kept instead of copying it into
  // image (HoldPath copies it before the branch is edited).
  bool held = true;
  mdx::NodeImage image;
};

// One per engine, shared by every tag of every work area; the owner is the tag open (its
// serial) whose descent the frames hold.
struct PathStack {
  uint64_t owner = 0;
  std::vector<PathFrame> frames;
  void Reset(uint64_t newOwner) {
    owner = newOwner;
    frames.clear();
  }
  const PathFrame* Find(uint32_t node) const;
  PathFrame* Find(uint32_t node);
};
PathStack& SharedPath();
uint64_t NextTagSerial();

// ---- Node and anchor I/O ------------------------------------------------------------------

// Reads node into image and checks its entry count and child pointers against the tag and the
// file; failures report 222 (damaged) or the platform's code and raise.
void ReadNode(IndexState& index, const TagDescriptor& tag, uint32_t node, mdx::NodeImage& image);
// The node's bytes where this program keeps them (the tag's path, the node cache, an update's or
// a batch's pending write), without a copy; read from the file into spare when kept nowhere. The
// bytes stay valid until the next node is read or written: hold no view across either.
const uint8_t* ReadNodeInPlace(IndexState& index, const TagDescriptor& tag, uint32_t node,
                               mdx::NodeImage& spare);
// Reads node from the file into image, checks it and keeps it in the node cache.
void ReadNodeFromFile(IndexState& index, const TagDescriptor& tag, uint32_t node,
                      mdx::NodeImage& image);
void WriteNode(IndexState& index, const TagDescriptor& tag, uint32_t node,
               const mdx::NodeImage& image);
// The cached image of a node an exclusive batch already holds a write of, for an edit where it is
// kept; nullptr otherwise. WriteKeptNode then passes the edit on to the write: the node is copied
// once, not into a path frame, the write and back into the cache.
uint8_t* KeptNodeToEdit(IndexState& index, uint32_t node);
void WriteKeptNode(IndexState& index, const TagDescriptor& tag, uint32_t node);
// Raises "Index file full" when a node at block would lie beyond 32-bit offsets.
void RequireNodeRoom(const IndexState& index, uint64_t block);
// A new node block at the end of the file (two blocks); the header's next free block follows.
uint32_t AppendNodeBlock(IndexState& index);
void WriteAnchor(IndexState& index, TagDescriptor& tag);
void WriteHeader(IndexState& index);
void ReadAnchorNodes(IndexState& index);
// Refreshes the known file length.
void RefreshFileBlocks(IndexState& index);

// ---- Keys ---------------------------------------------------------------------------------

// Runs an expression with the index's work area current (fields bind to the current area); the
// previous current area is back however the evaluation ends.
void* EvaluateIn(const IndexState& index, CompiledExpr* expr);
// The length of the character key expression's value for the current record.
size_t CharacterValueLength(const IndexState& index, const TagDescriptor& tag);
// Evaluates the key expression for the current record of the index's work area.
void MakeKey(IndexState& index, TagDescriptor& tag, uint8_t* key);
// The FOR condition for the current record (true without one).
bool SatisfiesFor(IndexState& index, TagDescriptor& tag);
// The key as text: trailing blanks removed for messages.
std::string KeyAsText(const TagDescriptor& tag, const uint8_t* key);
// Key text as the hooks show it (dates, numbers with the expression's width and decimals).
std::string KeyDisplayText(const TagDescriptor& tag, const uint8_t* key);

// ---- Search and navigation ----------------------------------------------------------------

// Positions on the first entry not less than (key, record) in the tag's order (record 0: the
// first entry with the key). Returns true when the entry's key equals key. Past the last entry
// the position is the last entry and eof is set.
bool SeekEntry(IndexState& index, TagDescriptor& tag, const uint8_t* key, int32_t record);
// Moves to the next (or prior) entry when it lies in the leaf image the path stack holds for the
// tag, a step that reads no node; false (nothing changed) otherwise.
bool TryStepInLeaf(TagDescriptor& tag, bool forward);
bool StepNext(IndexState& index, TagDescriptor& tag);
bool StepPrior(IndexState& index, TagDescriptor& tag);
bool GoFirstEntry(IndexState& index, TagDescriptor& tag);
bool GoLastEntry(IndexState& index, TagDescriptor& tag);
// Descends to the entry at about fraction (0 first, 1 last) of the tag's entries, each level's
// child chosen by its share of the keys (the reverse of KeyPosition); false when the tree has
// no entry there.
bool GoEntryAtFraction(IndexState& index, TagDescriptor& tag, double fraction);
// The shares of a branch's children in the keys, for KeyPosition and its reverse: every child
// the same, but the last child of a branch on the tree's right edge, which holds only what the
// edge below it holds (a built tree fills its nodes from the left: its last nodes are partly
// full). The edge's fill is read once, at construction, against the child before it.
class ChildShares {
 public:
  ChildShares(IndexState& index, TagDescriptor& tag);
  // The weight of the last child of a branch at depth (0: the root) when the branch lies on the
  // right edge; 1 otherwise, as every other child's.
  double LastChild(size_t depth, bool onRightEdge) const {
    return onRightEdge && depth < lastChild_.size() ? lastChild_[depth] : 1.0;
  }

 private:
  std::vector<double> lastChild_;
};
// Table and tag to EOF: last key, blank record, EOF flag, null entry.
void GoIndexEof(IndexState& index, TagDescriptor& tag);
// GoIndexEof for a table already at its end-of-file position: the record is left as it is.
void MarkIndexEof(IndexState& index, TagDescriptor& tag);
void CheckForChanges(IndexState& index);
void SyncTag(IndexState& index, int slot, bool controlling);
int32_t FindFirstRec(IndexState& index);
int32_t FindLastRec(IndexState& index);
int32_t FindNextRec(IndexState& index);
int32_t FindPriorRec(IndexState& index);
// Where the tag's current entry stands among its entries, 0 to 1; negative when the tag has no
// position.
double KeyPosition(IndexState& index, TagDescriptor& tag);
// The record of the controlling tag's entry at about fraction of its entries, made the tag's
// position; the table's end-of-file record when the tag has none (in natural order, the record
// at that fraction of the table).
int32_t FindRecAtPosition(IndexState& index, double fraction);

// ---- Maintenance --------------------------------------------------------------------------

// Inserts (key, record); false when a unique tag already holds the key.
bool InsertKey(IndexState& index, TagDescriptor& tag, const uint8_t* key, int32_t record);
// Removes (key, record); false when the tag does not hold it.
bool RemoveKey(IndexState& index, TagDescriptor& tag, const uint8_t* key, int32_t record);
void AppendNewKeys(IndexState& index);
void RememberKeysBeforeReplace(IndexState& index);
void UpdateKeysAfterReplace(IndexState& index);
// A replace as one update: the keys move, the record's old image is journaled, writeRecord
// overwrites the record, then the nodes are written. A failure leaves record and keys as they were.
void ReplaceRecordWithKeys(IndexState& index, const std::function<void()>& writeRecord);
// Gives every record that the table's open took back (DbfFile::recoveredFrom) its keys, once.
void AddRecoveredKeys(IndexState& index);

// ---- Building -----------------------------------------------------------------------------

// Creates the index file with an empty header; the platform code.
uint16_t CreateMdxHeader(IndexState& index, const WorkArea& wa);

// ---- Opening ------------------------------------------------------------------------------

// The index file for name: the table's own .MDX when blank, .MDX by default, the table's
// folder when name gives none (MakeIndex, SetIndexTo, ReadTagList).
std::string IndexFileName(const WorkArea& wa, std::string_view name);
void CloseIndexOf(WorkArea& wa);
// Writes what the work area's index keeps in memory before it is closed to open another or to
// build one; false after reporting a failure (the records whose keys were lost are taken back).
bool CommitBeforeClosing(WorkArea& wa);
// Raises IndexFileNotOpen ("Index not open. (DBF=...) [context]") without a controlling tag.
void RequireOpenIndex(const WorkArea& wa, const IndexState* index, const std::string& context);
bool LoadTag(IndexState& index, int slot);

// The index is flushed at each commit point: after each anchor write (FlushAfterAnchorWrite), or
// as the table's records are (FlushAfterWrite), so that a committed update survives a power loss.
inline bool IndexFlushes() {
  return FlushAfterAnchorWrite || FlushAfterWrite;
}

// ---- Semaphore records --------------------------------------------------------------------

// The semaphore record of a work area and the steps on it that semaphores.cpp,
// semaphore_presence.cpp and semaphore_reads.cpp share.

// Readers and writers stay inside for microseconds: waits for them poll often.
constexpr uint32_t LongestPauseMicros = 250;
constexpr uint8_t SemaphoreAreas = 35;  // work areas 1..34
constexpr uint64_t InsideByte = 16;
constexpr uint64_t WriterWaitingByte = 17;

struct SemaphoreRecord {
  platform::PlatformFile file;
  std::string name;
  std::array<uint8_t, 4> image{};
  uint8_t usersAtLogin = 0;
  uint16_t lastSeen = 0;
  bool holdingLock = false;
  bool countedAsReader = false;
  // Anchors read by a read without the reader count that a writer overlapped: read again.
  bool anchorsDoubtful = false;
  int readNesting = 0;
  int writeNesting = 0;
  // The counter at which this program, holding the write lock, last found the index journal
  // cold (moved on by its own writes that followed): while the record still shows it, no other
  // writer has been inside since, so no other program can have left the journal hot.
  uint16_t journalColdAt = 0;
  bool journalColdKnown = false;

  uint8_t Users() const { return image[0]; }
  int8_t Readers() const { return static_cast<int8_t>(image[1]); }
  uint16_t Counter() const { return GetLE16(&image[2]); }
};

struct AreaSemaphore {
  std::unique_ptr<SemaphoreRecord> record;
  int readRequests = 0;
  int lockRequests = 0;
};

std::array<AreaSemaphore, SemaphoreAreas>& Areas();
uint64_t MillisecondsSince(uint64_t start);
bool ReadWaitExpired(uint64_t start);
[[noreturn]] void FailAction(uint16_t code, const std::string& text, const SemaphoreRecord& r,
                             uint8_t action);
void TakeLock(SemaphoreRecord& r, uint8_t action);
// One attempt at the semaphore lock.
bool TryLock(SemaphoreRecord& r);
void ReleaseLock(SemaphoreRecord& r, uint8_t action);
// Reads the record; a file shorter than 4 bytes is a failure, not a record of zeros.
uint16_t ReadRecord(SemaphoreRecord& r);
void ReadOrFail(SemaphoreRecord& r, uint8_t action);
void WriteOrFail(SemaphoreRecord& r, uint8_t action);

// Presence locks (semaphore_presence.cpp): a reader inside shows itself by a shared lock on
// InsideByte, a writer waiting for the readers by one on WriterWaitingByte.
void ShowPresence(SemaphoreRecord& r, uint8_t action);
void HidePresence(SemaphoreRecord& r);
// Under the semaphore lock: readers counted beyond this program's own whom no program inside
// backs with its presence lock died inside (or are a writer that died holding the index).
void RepairReaders(SemaphoreRecord& r);
// A reader that finds a writer waiting for the readers to leave lets it go first.
void DeferToWaitingWriters(SemaphoreRecord& r);
// Takes the semaphore lock once no reader but this program is inside, announced as a waiting
// writer meanwhile; the record then counts the writer as its one reader.
void WaitForReadersToLeave(SemaphoreRecord& r);

// ---- Semaphores ---------------------------------------------------------------------------

// True when the update counter moved since this program last looked, or a read without the
// reader count that a writer overlapped may have read torn anchors (anchors re-read).
bool SemaphoreCounterMoved(uint8_t area);
// False while a write of another program that this program has seen is not yet caught up with.
bool SemaphoreCaughtUp(uint8_t area);
void SemaphoreLogout(uint8_t area) noexcept;
// False while the work area is logged in to a semaphore file without holding its write lock.
bool SemaphoreWriteHeld(uint8_t area);
// Under the write lock: the index journal was found cold just now.
void NoteJournalCold(uint8_t area);
// Under the write lock: nobody else has held it since this program found the journal cold.
bool JournalColdSinceLastCheck(uint8_t area);
// Forgets every semaphore record (unit start-up).
void ResetSemaphores();

// A read of a shared index that does not join the reader count: it begins when the semaphore
// record (as last read, or read again when that showed somebody inside) shows nobody inside,
// and it stands when the record read afterwards still shows that with the same update counter
// (a writer that overlapped the read is then still inside or has moved the counter). Writes of
// others are caught up with inside the read. One read instead of the lock, read, write and
// unlock of each of INCREAD and DECREAD. Read brackets of the work area nest into it.
bool BeginOptimisticRead(uint8_t area, uint16_t& counter);
bool ConfirmOptimisticRead(uint8_t area, uint16_t counter);
void EndOptimisticRead(uint8_t area);

class OptimisticRead {
 public:
  explicit OptimisticRead(uint8_t area)
      : area_(area), begun_(BeginOptimisticRead(area, counter_)) {}
  ~OptimisticRead() {
    if (begun_) EndOptimisticRead(area_);
  }
  OptimisticRead(const OptimisticRead&) = delete;
  OptimisticRead& operator=(const OptimisticRead&) = delete;
  bool Begun() const { return begun_; }
  bool Confirm() const { return ConfirmOptimisticRead(area_, counter_); }

 private:
  uint8_t area_;
  uint16_t counter_ = 0;
  bool begun_;
};

// Brackets index reads of the current work area for a scope.
class IndexReadBracket {
 public:
  IndexReadBracket() { SetReadSemaphoreProc(true); }
  ~IndexReadBracket() {
    try {
      SetReadSemaphoreProc(false);
    } catch (const EVorelError&) {
      // The release failure has been reported.
    }
  }
  IndexReadBracket(const IndexReadBracket&) = delete;
  IndexReadBracket& operator=(const IndexReadBracket&) = delete;
};

// Sets LastError and raises EVorelError with its text (the index layer's "raised" failures).
[[noreturn]] void RaiseIndexError(uint16_t code, std::string_view message);

}  // namespace vorel
