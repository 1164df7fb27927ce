// How an index update's pending writes reach the file: in place when no crash between them can
// leave anything to undo, else through the rollback journal (old images, count, the new bytes,
// count cleared).
#include <algorithm>
#include <array>
#include <cstring>

#include "indexes/index_internal.h"
#include "runtime/byte_coding.h"

namespace vorel {
namespace {

// The table's name as the journal keeps it: without the directory when it lies beside the index.
std::string TableNameFor(const IndexState& index) {
  const std::string& table = AreaOf(index).file.path;
  const size_t dir = DirectoryLength(table);
  if (table.compare(0, dir, index.path, 0, DirectoryLength(index.path)) == 0 &&
      dir == DirectoryLength(index.path))
    return table.substr(dir);
  return table;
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

// Each piece rewrites bytes already in the file within one page: a write no crash cuts in half.
bool InPlaceWithinPages(const IndexJournal& j) {
  return std::all_of(j.writes.begin(), j.writes.end(), [](const IndexJournal::Write& w) {
    return !w.old.empty() && w.old.size() == w.bytes.size() &&
           !CrossesFilePage(w.offset, w.bytes.size());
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

}  // namespace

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

}  // namespace vorel
