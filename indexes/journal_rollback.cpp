// Rolling back: a hot journal's old images put back into the index (and the table), RecoverIndex.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "indexes/index_internal.h"
#include "runtime/byte_coding.h"

namespace vorel {

namespace {

// No piece the index layer writes is longer than the file header.
constexpr uint64_t LongestPiece = mdx::HeaderSize;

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

}  // namespace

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

bool RecoverIndex(IndexState& index, bool keepOpen) {
  IndexJournal& j = index.journal;
  if (j.path.empty()) j.path = JournalPathOf(index.path);
  const bool writer = SharedUse(index) && SemaphoreWriteHeld(index.area);
  if (writer && !j.hot && j.file.IsOpen() && JournalColdSinceLastCheck(index.area)) return false;
  if (!j.file.IsOpen()) {
    // A writer keeps its journal open (created cold when missing): later checks are one read.
    if (!keepOpen && !platform::FileExists(j.path)) return false;
    if (const uint16_t code = OpenJournal(j))
      RaiseIndexError(code, "Cannot open the index journal: " + j.path + " [RecoverIndex]");
  }
  uint64_t startSize = 0;
  if (ReadJournalHeader(j.file, startSize) == 0) {
    j.hot = false;  // cleared after all
    if (writer) NoteJournalCold(index.area);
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

}  // namespace vorel
