// Opening, closing and re-creating the memo file of a work area.
#include <array>
#include <charconv>

#include "memos/memo_internal.h"

namespace vorel {

// The cast gives nullptr both for an area without an extension and for one whose extension is of
// another type, so callers need only one test.
MemoFileRecord* MemoOf(WorkArea& wa) {
  return dynamic_cast<MemoFileRecord*>(wa.memoFile.get());
}

// A non-null answer guarantees that MemoOf of the area is non-null too, which is why callers
// dereference MemoOf(*wa) untested. On nullptr the error is already set and the caller only has to
// return.
WorkArea* MemoAreaOrReport(std::string_view context) {
  WorkArea* wa = CurrentWorkArea();
  if (!wa) {
    SetError(ErrorCode::NoDatabaseInUse, " [" + std::string(context) + "]");
    return nullptr;
  }
  if (!MemoOf(*wa)) {
    SetError(ErrorCode::InvalidMemoOperation,
             wa->file.path + " No Memo Field [" + std::string(context) + "]");
    return nullptr;
  }
  return wa;
}

memo_format::Kind KindOf(const MemoFileRecord& m) {
  return memo_format::KindOf(m.memoType);
}

// A failed size query looks like an empty file here. Code that must tell the two apart asks
// m.file.Size itself, as LockPadAndSeekEnd does.
uint64_t MemoFileSize(const MemoFileRecord& m) {
  uint64_t size = 0;
  if (m.file.Size(size) != 0) return 0;
  return size;
}

// The whole trimmed text must be one number: "12" gives 12, while a blank field, "12x" or a value
// too large for int32_t gives 0, no memo. A minus sign is accepted, so the result can be negative.
int32_t MemoReferenceIn(std::string_view fieldBytes) {
  const std::string text = TrimBoth(fieldBytes);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// A partly filled last block counts as a whole one: 1025 bytes in 512-byte blocks give (1025 +
// 511) / 512 = 3. The minimum of 1 keeps block 0, where the file header lies, from being taken for
// the next free block.
uint32_t FileBlocks(const MemoFileRecord& m) {
  const uint64_t size = MemoFileSize(m);
  return std::max<uint32_t>(1, static_cast<uint32_t>((size + m.blockSize - 1) / m.blockSize));
}

void ReportMemo(uint16_t code, const MemoFileRecord& m, std::string_view context) {
  SetError(code, m.name + " [" + std::string(context) + "]");
}

namespace {

// The memo type of a table: its version byte when that names a memo kind, else the default.
uint8_t MemoTypeOf(uint8_t version) {
  switch (version) {
    case 0x83:
    case 0x8B:
    case 0x8C:
    case 0xF5:
      return version;
    default:
      return DefaultMemoType;
  }
}

// 0xFFFF means that no mode is forced. The shared case then uses the same test as SharedPad, so a
// file opened with DenyNone is also one whose pad gets locked.
platform::OpenMode MemoOpenMode(const WorkArea& wa) {
  if (ForcedOpenMode != 0xFFFF)
    return platform::DecodeOpenMode(static_cast<uint8_t>(ForcedOpenMode));
  const bool shared = MultiUser && !wa.exclusive;
  return {platform::Access::ReadWrite,
          shared ? platform::Share::DenyNone : platform::Share::DenyWrite};
}

void OpenMemofileIn(WorkArea& wa, std::string_view tablePathWithoutExtension) {
  const std::string name =
      std::string(tablePathWithoutExtension) + "." + GetMemoExtension(wa.file.header.Version());
  if (wa.memoFile) {
    SetError(ErrorCode::MemoFileAlreadyOpen, name + " [USE]");
    return;
  }
  // The record is built aside and moved into the work area as the last step, so a failed open
  // leaves the area without a memo file.
  auto memo = std::make_unique<MemoFileRecord>();
  memo->name = name;
  memo->memoType = MemoTypeOf(wa.file.header.Version());
  if (const uint16_t code = memo->file.Open(name, MemoOpenMode(wa))) {
    SetError(code, "Memo file not found: " + name + " [USE]");
    return;
  }
  // The zeroed array and the count in got let BlockSizeOf work from a file shorter than the full
  // header.
  std::array<uint8_t, memo_format::FptHeaderSize> header{};
  size_t got = 0;
  memo->file.ReadAt(0, header.data(), header.size(), &got);
  memo->blockSize = memo_format::BlockSizeOf(memo->memoType, header.data(), got);
  wa.memoFile = std::move(memo);
}

// Order matters: settling releases needs the open file and the pad, and the pad is unlocked while
// the file is still open. An area without a memo file is left alone, with no error.
void CloseMemofileIn(WorkArea& wa) {
  MemoFileRecord* m = MemoOf(wa);
  if (!m) return;
  // Releases still waiting are settled under the pad; without it they are left (space lost).
  if (!m->pendingReleases.empty() && LockPad(wa, *m)) SettleReleases(wa, *m);
  UnlockPad(wa, *m);
  // Copied because the reset below destroys the record that m points to, and the error text still
  // needs the name.
  const std::string name = m->name;
  const uint16_t code = m->file.Close();
  // The record goes even when closing failed, so the area can open a memo file again.
  wa.memoFile.reset();
  if (code != 0) SetError(code, name + " [CloseMemofile]");
}

}  // namespace

// The table layer's memo hooks for opening and closing (current work area).
void OpenMemofile(std::string_view tablePathWithoutExtension) {
  LastError = 0;
  if (WorkArea* wa = CurrentWorkArea()) OpenMemofileIn(*wa, tablePathWithoutExtension);
}

void CloseMemofile() {
  LastError = 0;
  if (WorkArea* wa = CurrentWorkArea()) CloseMemofileIn(*wa);
}

// The base path is taken before closing, which destroys the record holding it. A failed close or
// create stops the sequence, leaving the area without a memo file.
void RecreateMemofile() {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport("RecreateMemofile");
  if (!wa) return;
  const std::string base = DropExtension(MemoOf(*wa)->name);
  CloseMemofileIn(*wa);
  if (LastError != 0) return;
  CreateMemofile(base, DefaultMemoType, MemoBlockSize, "RecreateMemofile");
  if (LastError != 0) return;
  OpenMemofileIn(*wa, base);
}

// ---- Unit start-up -------------------------------------------------------------------------

namespace {

void InitMemos() {
  MemoLineLimit = 1024;
  MemoWordWrap = false;
  MemoWidth = 78;
  MemoLines.Clear();
  MemoHooks.AssignMemo = AssignMemo;
  MemoHooks.PackMemofile = PackMemofile;
  MemoHooks.OpenMemofile = OpenMemofile;
  MemoHooks.CloseMemofile = CloseMemofile;
  // The hooks carry no placed flag, so two small wrappers fix it: false here lets the copy go
  // anywhere, true below asks for at least the source's block number.
  MemoHooks.CopyMemoAppend = [](uint8_t area, int32_t block) {
    return CopyMemo(area, block, false);
  };
  MemoHooks.CopyMemoPlaced = [](uint8_t area, int32_t block) {
    return CopyMemo(area, block, true);
  };
  MemoHooks.RecreateMemofile = RecreateMemofile;
  MemoHooks.AddMemo = AddMemo;
}

// The hooks stay filled until the work-area layer's shut-down has closed every memo file.
void DoneMemos() {
  MemoLines.Clear();
}

}  // namespace

// The extern declaration in memo.h gives this constant external linkage, which constexpr alone
// would not, so MemosStartUp can refer to it from other units.
constexpr Unit MemosUnit = {MemosUnitRank, InitMemos, DoneMemos};

}  // namespace vorel
