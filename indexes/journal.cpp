// The rollback journal of an index file: updates that write more than one piece go through it,
// and a journal left hot by an update that did not end is rolled back before the index is used.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "indexes/index_internal.h"
#include "runtime/byte_coding.h"

namespace vorel {

namespace {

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
constexpr uint64_t PageSize = 4096;
// No piece the index layer writes is longer than the file header.
constexpr uint64_t LongestPiece = mdx::HeaderSize;

bool SharedUse(const IndexState& index) {
  return !AreaOf(index).exclusive;
}

bool WithinOnePage(uint64_t offset, size_t size) {
  return size > 0 && offset / PageSize == (offset + size - 1) / PageSize;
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

// The journal's record count (0 for a cold or short journal), the index length it keeps and the
// name of the table whose record it holds.
uint32_t ReadJournalHeader(const platform::PlatformFile& file, uint64_t& startSize,
                           std::string* tableName = nullptr) {
  // A writer checks the journal before each change: the name is read only from a hot one.
  std::array<uint8_t, JournalHeaderSize> head{};
  constexpr size_t Fixed = TableNameOffset + 2;
  size_t got = 0;
  if (file.ReadAt(0, head.data(), Fixed, &got) != 0 || got != Fixed) return 0;
  if (std::memcmp(head.data(), Magic, sizeof Magic) != 0) return 0;
  startSize = GetLE64(head.data() + 16);
  const uint32_t count = GetLE32(head.data() + CountOffset);
  if (tableName && count != 0) {
    const size_t length =
        std::min<size_t>(GetLE16(head.data() + TableNameOffset), LongestTableName);
    // Without its name a table record in the journal cannot be put back: the rollback says so.
    if (file.ReadAt(Fixed, head.data() + Fixed, length, &got) == 0 && got == length)
      tableName->assign(reinterpret_cast<const char*>(head.data() + Fixed), length);
  }
  return count;
}

size_t DirectoryLength(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

// The table's name as the journal keeps it: without the directory when it lies beside the index.
std::string TableNameFor(const IndexState& index) {
  const std::string& table = AreaOf(index).file.path;
  const size_t dir = DirectoryLength(table);
  if (table.compare(0, dir, index.path, 0, DirectoryLength(index.path)) == 0 &&
      dir == DirectoryLength(index.path))
    return table.substr(dir);
  return table;
}

// Writes the old image of a table record back: through the work area's own descriptor when the
// journal names its table (so that its read-ahead follows), else through one of its own.
class TableWriter {
 public:
  TableWriter(IndexState& index, std::string name) : index_(index), name_(std::move(name)) {}
  uint16_t Write(uint64_t offset, const uint8_t* bytes, size_t size) {
    if (name_.empty()) return ErrorCode::CorruptedIndexFile;
    // A table opened for reading is written through a descriptor of its own.
    if (DbfFile* area = AreaTable()) {
      const uint16_t code = area->WriteBytes(offset, bytes, size);
      if (code != platform::DosError::AccessDenied) return code;
    }
    if (!own_.IsOpen()) {
      std::string path = name_;
      if (DirectoryLength(name_) == 0)
        path = index_.path.substr(0, DirectoryLength(index_.path)) + name_;
      if (const uint16_t code =
              own_.Open(path, {platform::Access::ReadWrite, platform::Share::DenyNone}))
        return code;
    }
    return own_.WriteAt(offset, bytes, size);
  }
  uint16_t Flush() {
    const uint16_t code = own_.IsOpen() ? own_.Flush() : 0;
    DbfFile* area = AreaTable();
    return code != 0 || !area ? code : area->file.Flush();
  }

 private:
  DbfFile* AreaTable() const {
    if (index_.area == 0 || !WorkAreaTable[index_.area]) return nullptr;
    DbfFile& f = AreaOf(index_).file;
    if (!f.file.IsOpen()) return nullptr;
    const std::string base = f.path.substr(DirectoryLength(f.path));
    const std::string named = name_.substr(DirectoryLength(name_));
    const bool same =
        std::equal(base.begin(), base.end(), named.begin(), named.end(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        });
    return same ? &f : nullptr;
  }
  IndexState& index_;
  std::string name_;
  platform::PlatformFile own_;
};

struct OldImage {
  uint64_t offset;
  std::vector<uint8_t> bytes;
  bool table = false;
};

[[noreturn]] void JournalDamaged(const IndexState& index) {
  RaiseIndexError(ErrorCode::CorruptedIndexFile,
                  "Corrupted index journal: " + index.journal.path + " [RecoverIndex]");
}

// Puts the old images of a hot journal back into the index, cuts it to its former length and
// clears the journal. Raises on a failure (the journal then stays hot).
void ApplyJournal(IndexState& index) {
  IndexJournal& j = index.journal;
  uint64_t startSize = 0;
  std::string tableName;
  const uint32_t count = ReadJournalHeader(j.file, startSize, &tableName);
  if (count == 0) return;
  std::vector<OldImage> images;
  uint64_t at = JournalHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t head[RecordHeadSize];
    size_t got = 0;
    if (j.file.ReadAt(at, head, sizeof head, &got) != 0) JournalDamaged(index);
    // The lengths are checked before anything is allocated for them.
    const uint64_t offset = GetLE64(head);
    const uint32_t length = GetLE32(head + 8), file = GetLE32(head + 12);
    if (file != IndexFileImage && file != TableFileImage) JournalDamaged(index);
    const bool table = file == TableFileImage;
    if (table ? length > LongestRecord || offset > (uint64_t{1} << 48)
              : length > LongestPiece || offset + length > startSize)
      JournalDamaged(index);
    OldImage image{offset, std::vector<uint8_t>(length), table};
    if (j.file.ReadAt(at + RecordHeadSize, image.bytes.data(), image.bytes.size(), &got) != 0)
      JournalDamaged(index);
    at += RecordHeadSize + image.bytes.size();
    images.push_back(std::move(image));
  }
  const auto failed = [&](uint16_t code) {
    j.hot = true;
    RaiseIndexError(
        code, "Cannot roll back the index from its journal: " + index.path + " [RecoverIndex]");
  };
  // An index opened for reading (a checker) is rolled back through a descriptor of its own.
  platform::PlatformFile writer;
  platform::PlatformFile* out = &index.file;
  const auto write = [&](uint64_t offset, const uint8_t* bytes, size_t size) {
    uint16_t code = out->WriteAt(offset, bytes, size);
    if (code == platform::DosError::AccessDenied && out == &index.file &&
        writer.Open(index.path, {platform::Access::ReadWrite, platform::Share::DenyNone}) == 0) {
      out = &writer;
      code = out->WriteAt(offset, bytes, size);
    }
    if (code != 0) failed(code);
  };
  TableWriter table(index, tableName);
  bool tableWritten = false;
  // The earliest image of a byte is the one before the update: it is written last.
  for (auto it = images.rbegin(); it != images.rend(); ++it) {
    if (it->bytes.empty()) continue;
    if (!it->table) {
      write(it->offset, it->bytes.data(), it->bytes.size());
    } else if (const uint16_t code = table.Write(it->offset, it->bytes.data(), it->bytes.size())) {
      failed(code);
    } else {
      tableWritten = true;
    }
  }
  uint64_t size = 0;
  if (const uint16_t code = index.file.Size(size)) failed(code);
  if (size > startSize) {
    uint8_t last = 0;
    if (startSize > 0 && index.file.ReadAt(startSize - 1, &last, 1) == 0)
      write(startSize - 1, &last, 1);  // makes sure the descriptor may write
    if (const uint16_t code = out->Truncate(startSize)) failed(code);
  }
  if (IndexFlushes()) {
    if (const uint16_t code = out->Flush()) failed(code);
    if (tableWritten)
      if (const uint16_t code = table.Flush()) failed(code);
  }
  if (const uint16_t code = WriteCount(j, 0)) failed(code);
  j.hot = false;
}

// The in-memory images follow the file again.
void ReloadIndex(IndexState& index) {
  index.journal.sizeKnown = false;
  SharedPath().Reset(0);
  index.nodeCache.Clear();
  index.headerChanged = false;
  ReadAnchorNodes(index);
}

// Writes the old images of the update's writes and then their count.
uint16_t WriteJournal(IndexState& index) {
  IndexJournal& j = index.journal;
  if (const uint16_t code = OpenJournal(j)) return code;
  std::vector<uint8_t> records;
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
  PutLE32(head.data() + CountOffset, std::max<uint32_t>(count, 1));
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

// The update's writes, in the order they were made.
uint16_t WriteUpdate(IndexState& index) {
  for (const IndexJournal::Write& w : index.journal.writes)
    if (const uint16_t code = index.file.WriteAt(w.offset, w.bytes.data(), w.bytes.size()))
      return code;
  return 0;
}

void ClearWrites(IndexJournal& j) {
  for (IndexJournal::Write& w : j.writes) j.spare.push_back(std::move(w));
  j.writes.clear();
  j.recordOld.clear();
  j.journalWritten = false;
}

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

std::string JournalPathOf(const std::string& indexPath) {
  return indexPath + ".journal";
}

uint16_t WriteIndexBytes(IndexState& index, uint64_t offset, const void* data, size_t size,
                         const uint8_t* old) {
  IndexJournal& j = index.journal;
  if (j.depth == 0) return index.file.WriteAt(offset, data, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (IndexJournal::Write& w : j.writes) {
    if (w.offset == offset && w.bytes.size() == size) {
      std::memcpy(w.bytes.data(), bytes, size);
      return 0;
    }
  }
  // A piece an earlier write of the update covers is read from the file, not from the cache.
  const bool earlier = PendingIndexBytes(index, offset, 1) != nullptr;
  IndexJournal::Write& w = NewWrite(j);
  w.offset = offset;
  w.bytes.assign(bytes, bytes + size);
  w.old.clear();
  if (offset < j.startSize) {
    // Until the commit the file holds what was there before the update.
    const size_t inFile = static_cast<size_t>(std::min<uint64_t>(size, j.startSize - offset));
    w.old.resize(inFile);
    if (old && !earlier) {
      std::memcpy(w.old.data(), old, inFile);
    } else if (const uint16_t code = index.file.ReadAt(offset, w.old.data(), inFile)) {
      j.writes.pop_back();
      return code;
    }
  }
  return 0;
}

const uint8_t* PendingIndexBytes(const IndexState& index, uint64_t offset, size_t size) {
  const IndexJournal& j = index.journal;
  if (j.depth == 0) return nullptr;
  for (auto it = j.writes.rbegin(); it != j.writes.rend(); ++it)
    if (it->offset <= offset && offset + size <= it->offset + it->bytes.size())
      return it->bytes.data() + (offset - it->offset);
  return nullptr;
}

bool RecoverIndex(IndexState& index, bool keepOpen) {
  IndexJournal& j = index.journal;
  if (j.path.empty()) j.path = JournalPathOf(index.path);
  if (!j.file.IsOpen()) {
    // A writer keeps its journal open (created cold when missing): later checks are one read.
    if (!keepOpen && !platform::FileExists(j.path)) return false;
    if (const uint16_t code = OpenJournal(j))
      RaiseIndexError(code, "Cannot open the index journal: " + j.path + " [RecoverIndex]");
  }
  uint64_t startSize = 0;
  if (ReadJournalHeader(j.file, startSize) == 0) {
    j.hot = false;  // cleared after all
    return false;
  }
  // Nobody else may be inside the index while it is rolled back: the write lock of the semaphore
  // in shared use (a writer that is still alive holds it, so its journal is never taken).
  const bool lock = SharedUse(index) && !SemaphoreWriteHeld(index.area);
  if (lock) {
    SetLockSemaphoreProc(true);
    if (!SemaphoreWriteHeld(index.area))
      RaiseIndexError(ErrorCode::SemaphoreFileError,
                      "Index journal not rolled back, the semaphore lock is not held: " + j.path);
  }
  try {
    ApplyJournal(index);
    ReloadIndex(index);
  } catch (const EVorelError&) {
    if (lock) {
      const SavedError failure;
      SetLockSemaphoreProc(false);
      failure.Restore();
    }
    throw;
  }
  if (lock) SetLockSemaphoreProc(false);
  return true;
}

IndexUpdate::IndexUpdate(IndexState& index) : index_(index) {
  IndexJournal& j = index.journal;
  if (j.depth > 0) {
    ++j.depth;
    return;
  }
  if (j.path.empty()) j.path = JournalPathOf(index.path);
  // A rollback of this program that failed is tried again first (another program's update that
  // did not end is undone by RecoverIndex at the start of each change).
  if (j.hot) RecoverIndex(index, SharedUse(index));
  uint64_t size = j.knownSize;
  if (!j.sizeKnown) {
    if (const uint16_t code = index.file.Size(size))
      RaiseIndexError(code, "Error reading index file:  " + index.path + " [IndexUpdate]");
  }
  j.startSize = size;
  j.blocks = size / mdx::BlockSize;
  ClearWrites(j);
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
  uint16_t code = 0;
  const bool single = !j.journalWritten && j.writes.size() == 1 && !j.writes[0].old.empty() &&
                      j.writes[0].old.size() == j.writes[0].bytes.size() &&
                      WithinOnePage(j.writes[0].offset, j.writes[0].bytes.size());
  if (single) {
    const IndexJournal::Write& w = j.writes[0];
    code = index_.file.WriteAt(w.offset, w.bytes.data(), w.bytes.size());
    // A write that reached the file but not the disk is taken back, as no journal holds it.
    if (code == 0 && IndexFlushes() && (code = index_.file.Flush()) != 0)
      index_.file.WriteAt(w.offset, w.old.data(), w.old.size());
  } else if (!j.writes.empty() || j.journalWritten) {
    if (!j.journalWritten) code = WriteJournal(index_);
    if (code == 0) code = WriteUpdate(index_);
    if (code == 0 && IndexFlushes()) code = index_.file.Flush();
    if (code == 0 && IndexFlushes() && !j.recordOld.empty())
      code = AreaOf(index_).file.file.Flush();
    if (code == 0) code = WriteCount(j, 0);
  }
  if (code == 0) {
    j.knownSize = j.startSize;
    for (const IndexJournal::Write& w : j.writes)
      j.knownSize = std::max<uint64_t>(j.knownSize, w.offset + w.bytes.size());
    j.sizeKnown = true;
    ClearWrites(j);
    j.depth = 0;
    done_ = true;
    return;
  }
  j.sizeKnown = false;
  // The destructor rolls back.
  RaiseIndexError(code, "Error writing index file:  " + index_.path + " [IndexUpdate]");
}

bool IndexUpdate::HasWrites() const {
  return !index_.journal.writes.empty();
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
  j.sizeKnown = false;
  ClearWrites(j);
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
  failure.Restore();
  return code;
}

void RemoveJournal(const std::string& indexPath) {
  const std::string path = JournalPathOf(indexPath);
  if (platform::FileExists(path)) platform::DeleteFile(path);
}

}  // namespace vorel
