// Packing: the memo file is rewritten with only the memos the records name, in record order.
//
// The new file is built and synced under another name first; then the records receive their new
// references, and the new file is renamed over the old one. A failure on the way puts the
// records back and leaves the old file as it was.
#include <charconv>
#include <filesystem>

#include "memos/memo_internal.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

struct MovedReference {
  int32_t record;
  size_t field;
  int32_t oldBlock;
  int32_t newBlock;
};

void PutReference(DbfFile& f, const FieldInfo& field, int32_t block) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, block);
  const size_t n = static_cast<size_t>(result.ptr - digits);
  char* at = f.recordBuffer + field.offset;
  std::memset(at, ' ', field.length);
  if (n <= field.length) std::memcpy(at + field.length - n, digits, n);
}

// Writes the given references into their records; false after a reported failure.
bool WriteReferences(WorkArea& wa, const std::vector<MovedReference>& moves, bool useNew) {
  DbfFile& f = wa.file;
  for (const MovedReference& move : moves) {
    if (const uint16_t code = LoadRecord(f, move.record)) {
      ReportGetDbfRecordFailure(f, move.record, code);
      return false;
    }
    PutReference(f, f.fields[move.field], useNew ? move.newBlock : move.oldBlock);
    PutDbfRecord(f, move.record);
    if (LastError != 0) return false;
  }
  return true;
}

// Copies every named memo to fresh; false after a reported failure.
bool CopyNamedMemos(WorkArea& wa, MemoFileRecord& m, MemoFileRecord& fresh,
                    std::vector<MovedReference>& moves) {
  DbfFile& f = wa.file;
  std::string data;
  for (int32_t r = 1; r <= f.recordCount; ++r) {
    if (const uint16_t code = LoadRecord(f, r)) {
      ReportGetDbfRecordFailure(f, r, code);
      return false;
    }
    for (size_t i = f.fields.size(); i-- > 0;) {
      if (f.fields[i].type != 'M') continue;
      const int32_t block = MemoReferenceIn(FieldBytes(f.recordBuffer, f.fields[i]));
      if (block == 0) continue;
      if (const uint16_t code = ReadMemoData(wa, m, block, data)) {
        SetError(code, m.name + " Memo block # " + std::to_string(block) + " Record # " +
                           std::to_string(r) + " [PackMemo]");
        return false;
      }
      const int32_t copied = StoreMemo(wa, fresh, 0, data, "PackMemo", {0, false});
      if (copied == 0) return false;
      moves.push_back(MovedReference{r, i, block, copied});
    }
  }
  return true;
}

// Renames the packed file over the old one, durably: the table's references already name its
// blocks, so the folder must not bring the old file back after a power loss.
uint16_t RenameOver(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (error) return platform::DosErrorFromErrno(error.value());
  return platform::SyncFolderOf(to);
}

}  // namespace

void PackMemofile() {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport("PackMemofile");
  if (!wa) return;
  MemoFileRecord& m = *MemoOf(*wa);
  if (!wa->exclusive) {
    SetError(ErrorCode::ExclusiveUseRequired, m.name + " [PackMemofile]");
    return;
  }
  const int32_t freeKB = DiskFreeKB(SplitPath(m.name).dir);
  if (freeKB >= 0 && static_cast<uint64_t>(freeKB) < MemoFileSize(m) / 1024) {
    SetError(ErrorCode::NoSpaceToPackMemo, m.name + " [PackMemofile]");
    return;
  }
  SettleReleases(*wa, m);
  const std::string target = m.file.Path();  // the name on disk, whatever case was asked for
  MemoFileRecord fresh;
  fresh.name = target + ".pack";
  fresh.memoType = m.memoType;
  fresh.blockSize = m.blockSize;
  const std::vector<uint8_t> header =
      memo_format::NewHeader(m.memoType, m.blockSize, BaseName(wa->file.path));
  uint16_t code = fresh.file.Create(fresh.name, platform::Share::DenyAll);
  if (code == 0) code = fresh.file.WriteAt(0, header.data(), header.size());
  if (code != 0) {
    SetError(code, "Cannot create memo file " + fresh.name + " [PackMemofile]");
    return;
  }
  const int32_t current = wa->file.currentRecord;
  std::vector<MovedReference> moves;
  bool done = CopyNamedMemos(*wa, m, fresh, moves);
  if (done && (code = fresh.file.Flush()) != 0) {
    ReportMemo(code, fresh, "PackMemofile");
    done = false;
  }
  const bool recordsTouched = done;
  if (done) done = WriteReferences(*wa, moves, true);
  if (done && (code = RenameOver(fresh.name, target)) != 0) {
    ReportMemo(code, m, "PackMemofile");
    done = false;
  }
  if (done) {
    m.file = std::move(fresh.file);  // the descriptor now names the renamed file
    m.knownSize = 0;
  } else {
    const SavedError standing;
    if (recordsTouched) WriteReferences(*wa, moves, false);
    fresh.file.Close();
    platform::DeleteFile(fresh.name);
    standing.Restore();
  }
  if (current >= 1 && current <= wa->file.recordCount && LoadRecord(wa->file, current) == 0)
    RawToTypedIn(*wa);
}

}  // namespace vorel
