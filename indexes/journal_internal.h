#pragma once
// The rollback journal of an index file: before an update overwrites bytes of the index that were
// there when it began, their old image goes to "NAME.MDX.journal" beside the index, so that an
// update cut short by a failed write or by the death of the program can be undone.
//
// The journal file (all integers little-endian):
//   0    8  "VRMDXJNL"
//   8    4  number of complete records; 0 (or a file shorter than 512 bytes) is a cold journal
//   12   4  0
//   16   8  the index file's length when the update began
//   24   2  length n of the table's file name (0: no record of the table in the journal)
//   26   n  the table's file name: without a directory when it lies beside the index
//   ...     0 up to 512
//   512     records: 8 offset, 4 length, 4 the file (0 the index, 1 the table), then length
//           bytes of old image
// The name keeps the index's extension out of the last one, so that neither the long name nor a
// Windows short name matches *.MDX, *.DBF or any other table or index pattern.
//
// An update collects its writes in memory (reads of the index see them) and writes them at its
// commit. An update of one piece within one 4 KB page (a leaf that took a key without a split)
// is written by that single write, which no crash cuts in half, and needs no journal; so are the
// in-page pieces of an append's keys in every tag (the record is not counted yet, and the next
// open gives it the keys a crash kept from some tags), synced once together. Any other
// update first writes the old images of the bytes it overwrites to the journal and then its
// count, then the new bytes to the index, then 0 as the count. Rolling back writes the old images
// back in reverse order and cuts the index back to its length. Against the death of a process
// the order of the writes is enough; with FlushAfterAnchorWrite or FlushAfterWrite the journal is
// flushed before the index is overwritten, the index before the journal is cleared, and the
// cleared journal before the update returns.
//
// A replace that moves keys is one update with the record it rewrites: the record's old image
// goes into the journal with the old nodes before the record is overwritten, so that a rollback
// puts back the old record and its old keys together.
//
// In exclusive use (without FlushAfterAnchorWrite or FlushAfterWrite) the writes of a committed
// update stay in memory and the updates that follow join them: a batch, written once by
// CommitIndexBatch through one journal at the table's next commit point, before the table counts
// the records whose keys it holds. A node changed by many updates of a batch is written once.
#include <cstdint>
#include <string>
#include <vector>

#include "indexes/offset_table.h"
#include "platform/file.h"

namespace vorel {

struct IndexState;

// The journal file's layout, shared by its writing (journal.cpp) and its rollback
// (journal_rollback.cpp).

constexpr uint8_t Magic[8] = {'V', 'R', 'M', 'D', 'X', 'J', 'N', 'L'};
constexpr uint64_t JournalHeaderSize = 512;
constexpr uint64_t CountOffset = 8;
constexpr uint64_t TableNameOffset = 24;
constexpr size_t LongestTableName = JournalHeaderSize - TableNameOffset - 2;
constexpr uint32_t IndexFileImage = 0;
constexpr uint32_t TableFileImage = 1;
// No table record is longer than this.
constexpr uint64_t LongestRecord = 0xFFFF;
constexpr uint64_t RecordHeadSize = 16;

struct IndexJournal {
  platform::PlatformFile file;  // open from the first update that needs it to the index's close
  std::string path;
  int depth = 0;           // nesting of updates; the outermost commits or rolls back
  uint64_t startSize = 0;  // the index file's length when the update began
  uint64_t blocks = 0;     // its length in blocks with the nodes the update appended
  struct Write {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> old;  // the bytes before the update, as far as they lay in the file
    uint64_t savedIn = 0;      // the update of a batch that saved bytes for its rollback
  };
  std::vector<Write> writes;
  std::vector<Write> spare;  // finished writes whose buffers the next ones reuse
  // The write of each offset. The pieces written (nodes, anchors, the header) never overlap.
  OffsetTable writeAt;
  std::vector<size_t> order;  // the writes by offset, at the commit
  std::vector<uint8_t> run;   // the bytes of writes that follow one another in the file
  size_t pendingBytes = 0;    // the memory writes and old images hold
  // A batch is open: committed updates whose writes are not yet in the file.
  bool batch = false;
  // The first table record whose keys the batch holds (0: none noted): a batch that cannot be
  // written takes the records from it on back out of the table with their keys.
  int32_t batchFirstRecord = 0;
  // The rollback point of the update in progress inside a batch: the writes before it, the
  // bytes it changed in them and the file's length in blocks.
  struct Undo {
    size_t write = 0;
    std::vector<uint8_t> bytes;
  };
  uint64_t updateSerial = 0;
  size_t writesBefore = 0;
  uint64_t blocksBefore = 0;
  std::vector<Undo> undo;
  size_t undoUsed = 0;
  // The index file's length after the last commit, while nobody else wrote the file (the
  // anchors re-read for another program's write forget it).
  uint64_t knownSize = 0;
  bool sizeKnown = false;
  // A rollback that failed: the journal is still hot and the file must not be trusted.
  bool hot = false;
  // The old image of the table record the update rewrites (a replace), empty when none, and
  // whether the update's journal is already on disk (written before that record).
  uint64_t recordOffset = 0;
  std::vector<uint8_t> recordOld;
  bool journalWritten = false;
  // The update only adds the keys of a record past the table's count (an append): tags that a
  // crash leaves without them get them at the next open, so its pieces need no journal.
  bool keysOfUncounted = false;
  uint32_t records = 0;  // the count of the journal last written
};

std::string JournalPathOf(const std::string& indexPath);

// Writes of an update or a batch wait in memory.
inline bool WritesPending(const IndexJournal& j) {
  return j.depth > 0 || j.batch;
}
// The batch grew past this many bytes of writes and old images: the table commits early.
constexpr size_t BatchLimit = 8u << 20;

// Writes an open batch to the index through the journal (the commit point of an exclusive
// index). A failure rolls the batch back, takes the records whose keys it held out of the table,
// reports the error and answers its code; 0 when written or when no batch is open.
uint16_t CommitIndexBatch(IndexState& index);
// Notes that the keys of record (and the records after it) go into the batch.
void NoteBatchRecord(IndexState& index, int32_t record);
// Reads bytes of the index as this program sees them: the file with the pending writes over it.
uint16_t ReadIndexBytes(const IndexState& index, uint64_t offset, void* data, size_t size,
                        size_t* got = nullptr);

// Writes bytes of the index: kept for the commit inside an update (old, when given, is what the
// file holds there), else at once. The platform code.
uint16_t WriteIndexBytes(IndexState& index, uint64_t offset, const void* data, size_t size,
                         const uint8_t* old = nullptr);
// The bytes an update in progress wrote at offset (size bytes), or nullptr.
const uint8_t* PendingIndexBytes(const IndexState& index, uint64_t offset, size_t size);

// Rolls back a hot journal left beside the index by an update that did not end (a killed
// program, a failed rollback): under the write lock of the semaphore in shared use. Raises on a
// failure. True when it rolled back. keepOpen: a writer's check, which opens (or creates) the
// journal once and keeps it.
bool RecoverIndex(IndexState& index, bool keepOpen = false);

// One update of the index: begins on construction (after recovering a hot journal of another
// program, in shared use); Commit ends it, destruction without Commit rolls it back.
class IndexUpdate {
 public:
  explicit IndexUpdate(IndexState& index);
  ~IndexUpdate();
  void Commit();
  // True when the update itself has index bytes to write.
  bool HasWrites() const;
  // The update only adds the keys of an appended record that the table does not count yet.
  void KeysOfUncountedRecord();
  // Writes the journal now, with the old image of the table record at offset (read from the
  // table file) before the old nodes, so that the record may be overwritten next and a rollback
  // puts it back. Raises on a failure.
  void JournalTableRecord(uint64_t offset, size_t size);
  // Undoes what the update wrote and reloads the index's header and anchors; the first error
  // of the rollback, or 0.
  uint16_t RollBack();
  IndexUpdate(const IndexUpdate&) = delete;
  IndexUpdate& operator=(const IndexUpdate&) = delete;

 private:
  IndexState& index_;
  bool done_ = false;
  bool writing_ = false;  // the commit began to write the file
};

// Removes the journal beside an index file (the index replaced by a build, or closed by its only
// user after a clean end).
void RemoveJournal(const std::string& indexPath);

// Helpers shared by the journal's writing (journal.cpp) and its rollback (journal_rollback.cpp).
// The index's work area is not exclusive: other programs may use the index.
bool SharedUse(const IndexState& index);
// Opens the journal file, creating it when missing; 0 when it is already open.
uint16_t OpenJournal(IndexJournal& j);
// Writes the journal's record count (0 clears the journal).
uint16_t WriteCount(IndexJournal& j, uint32_t count);
// The length of the path's directory part, its last separator included.
size_t DirectoryLength(const std::string& path);
// Puts the old images of a hot journal back into the index, cuts it to its former length and
// clears the journal. Raises on a failure (the journal then stays hot).
void ApplyJournal(IndexState& index);
// The in-memory images follow the file again.
void ReloadIndex(IndexState& index);

// Helpers shared by the journal (journal.cpp) and the batch (journal_batch.cpp).
// Committed updates join a batch (exclusive use without flushes).
bool BatchesUpdates(const IndexState& index);
// Forgets the pending writes, their offsets and the replace's record image.
void ClearWrites(IndexJournal& j);
// Forgets the writes of the batch and of the update in progress: the file is what counts again.
void DiscardBatch(IndexJournal& j);
// Finds every pending write again by its offset (after writes were dropped).
void IndexWrites(IndexJournal& j);
// Keeps the bytes of a batch write an update is about to change, for the update's rollback; they
// move out of the write, whose bytes the caller then overwrites whole.
void SaveForRollBack(IndexJournal& j, size_t at);
// Writes the old images of the update's writes (and a journaled table record) to the journal,
// then their count: the journal is hot from then on.
uint16_t WriteJournal(IndexState& index);
// Writes what waits in memory to the index file (through the journal unless it is one piece
// within a page); the platform code.
uint16_t WritePending(IndexState& index);
// After WritePending: the file's length is known again and the batch is closed.
void FinishWrites(IndexState& index);
// Undoes in memory what the update in progress changed in the batch; 0 or the first error.
uint16_t RollBackInBatch(IndexState& index);
// Takes the records whose keys a lost batch held out of the table.
void TakeBackBatchRecords(IndexState& index);

}  // namespace vorel
