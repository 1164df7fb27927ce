// Writing memos: the stored form of each kind, placement (free chain or the end of the file),
// and handing a replaced memo's blocks back once its record names the new one.
#include "memos/memo_internal.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

constexpr size_t MaxPendingReleases = 256;

void PadToBlock(std::string& bytes, uint16_t blockSize) {
  // A length that is already a multiple gets no padding; 700 bytes with 512-byte blocks get 324
  // zeros. The block size must not be zero.
  if (bytes.size() % blockSize != 0) bytes.append(blockSize - bytes.size() % blockSize, '\0');
}

// Whether a memo field of the record on disk names block; known is false when the record
// cannot be read (outside the table).
bool RecordNamesBlock(WorkArea& wa, int32_t record, int32_t block, bool& known) {
  DbfFile& f = wa.file;
  known = false;
  if (record < 1 || record > f.recordCount) return false;
  std::string raw(f.recordLength, '\0');
  if (f.file.ReadAt(f.RecordOffset(record), raw.data(), raw.size()) != 0) return false;
  ApplyReadTransform(f, raw.data(), 1);
  known = true;
  for (const FieldInfo& field : f.fields) {
    if (field.type != 'M') continue;
    if (MemoReferenceIn(FieldBytes(raw.data(), field)) == block) return true;
  }
  return false;
}

// The blocks of the used memo at block, 0 when it is not one.
uint32_t UsedBlocksAt(const MemoFileRecord& m, int32_t block) {
  MemoExtent extent;
  // A headerless memo has no stored length to count blocks from, so it gives 0 as a failed lookup
  // does.
  if (LocateMemo(m, block, extent) != 0 || !extent.lengthKnown) return 0;
  return memo_format::BlocksFor(uint64_t{extent.headerSize} + extent.length, m.blockSize);
}

// A negative figure from DiskFreeKB does not hold up the write. The comparison is strict and in
// whole kilobytes: 3000 bytes count as 2, so at least 3 KB must be free.
bool EnoughDiskSpace(const MemoFileRecord& m, uint64_t bytes) {
  const int32_t freeKB = DiskFreeKB(SplitPath(m.name).dir);
  return freeKB < 0 || bytes / 1024 < static_cast<uint64_t>(freeKB);
}

// A memo whose write failed leaves the file as it was: a run taken from the free chain goes back
// to it, a memo at the end is cut off (the trailing 0x1A of a new dBASE III file restored) and the
// header's end follows the file again.
void TakeBackStore(WorkArea& wa, MemoFileRecord& m, int64_t end, uint32_t run, uint32_t blocks) {
  if (run != 0) {
    GiveBackRun(m, run, blocks);
    return;
  }
  uint64_t size = 0;
  if (m.file.Size(size) != 0 || size <= static_cast<uint64_t>(end)) return;
  if (KindOf(m) == memo_format::Kind::Dbase3 && end == memo_format::Dbase3HeaderSize + 1)
    m.file.WriteAt(memo_format::Dbase3HeaderSize, "\x1A", 1);
  if (m.file.Truncate(static_cast<uint64_t>(end)) == 0) WriteHeaderEnd(wa, m);
}

// Whether a headerless memo of these stored bytes (the data, its 0x1A pair, the padding) reads
// back whole: a 0x1A pair in the data, a lone 0x1A followed by zeros to the end of its block, or
// one at the data's end would end it sooner, and dBASE III memos have no other end.
bool HeaderlessReadsBackWhole(const MemoFileRecord& m, std::string_view stored, size_t dataSize) {
  uint64_t end = 0;
  return FindEndOfText(m, 0, stored.size(), end, stored) == 0 && end == dataSize;
}

}  // namespace

// Builds the complete block image in memory, so StoreMemo can write it with one call. The length
// in the header is that of the data alone, without padding.
std::string StoredForm(const WorkArea& wa, const MemoFileRecord& m, std::string_view data) {
  std::string bytes;
  const bool headerless = KindOf(m) == memo_format::Kind::Dbase3;
  bytes.reserve(data.size() + memo_format::BlockHeaderSize + m.blockSize);
  if (!headerless) {
    uint8_t header[memo_format::BlockHeaderSize];
    memo_format::EncodeBlockHeader(KindOf(m), static_cast<uint32_t>(data.size()), header);
    bytes.append(reinterpret_cast<const char*>(header), sizeof header);
  }
  const size_t dataAt = bytes.size();
  bytes.append(data);
  // The header and the end marks stay untransformed, because reading decodes the header and looks
  // for 0x1A before it applies the read hook.
  TransformMemoData(wa.file.writeHook, bytes.data() + dataAt, data.size());
  if (headerless) bytes.append("\x1A\x1A");
  PadToBlock(bytes, m.blockSize);
  return bytes;
}

int32_t StoreMemo(WorkArea& wa, MemoFileRecord& m, int32_t oldBlock, std::string_view data,
                  std::string_view context, StoreOptions options) {
  const std::string bytes = StoredForm(wa, m, data);
  if (KindOf(m) == memo_format::Kind::Dbase3 && !HeaderlessReadsBackWhole(m, bytes, data.size())) {
    SetError(ErrorCode::MemoWriteError, m.name +
                                            ": a dBASE III memo cannot hold these bytes (its "
                                            "0x1A bytes would end it) [" +
                                            std::string(context) + "]");
    return 0;
  }
  const int64_t end = LockPadAndSeekEnd(wa, m, context);
  if (end < 0) return 0;
  SettleReleases(wa, m);
  uint32_t block = BlockAtEnd(m, end);
  uint16_t code = 0;
  uint32_t run = 0;
  const uint32_t blocks = memo_format::BlocksFor(bytes.size(), m.blockSize);
  if (options.placedBlock > block) {
    block = options.placedBlock;
  } else if (memo_format::KeepsFreeChain(m.memoType)) {
    code = TakeFreeRun(m, blocks, run);
    if (run != 0) block = run;
  }
  if (code == 0) code = m.file.WriteAt(uint64_t{block} * m.blockSize, bytes.data(), bytes.size());
  if (code == 0) code = WriteHeaderEnd(wa, m);
  // Against a program crash the write itself is enough; against a power loss the memo is flushed
  // as the table's records are.
  if (code == 0 && options.flush && FlushAfterWrite) code = m.file.Flush();
  if (code != 0) TakeBackStore(wa, m, end, run, blocks);
  const bool unlocked = UnlockPad(wa, m);
  if (code != 0) {
    SetError(code, m.name + "\n [" + std::string(context) + "]");
    return 0;
  }
  if (!unlocked) {
    SetError(ErrorCode::CannotUnlockMemo, m.name);
    return 0;
  }
  if (oldBlock != 0) DeferRelease(wa, m, oldBlock);
  return static_cast<int32_t>(block);
}

// Queues the old block together with the current record, which SettleReleases reads later to see
// whether the block is still named. Kinds without a free chain have nothing to give back to and
// are skipped.
void DeferRelease(WorkArea& wa, MemoFileRecord& m, int32_t oldBlock) {
  const int32_t record = wa.file.currentRecord;
  if (!memo_format::KeepsFreeChain(m.memoType) || oldBlock <= 0 || record < 1) return;
  if (m.pendingReleases.size() == MaxPendingReleases)
    m.pendingReleases.erase(m.pendingReleases.begin());  // forgotten: its blocks stay used
  m.pendingReleases.push_back(PendingRelease{record, oldBlock});
}

// An entry leaves the queue only when its record could be read from disk and no longer names the
// block. If the block holds no measurable memo, the entry is dropped and nothing is given back.
void SettleReleases(WorkArea& wa, MemoFileRecord& m) {
  auto& pending = m.pendingReleases;
  for (size_t i = 0; i < pending.size();) {
    bool known = false;
    if (RecordNamesBlock(wa, pending[i].record, pending[i].block, known) || !known) {
      ++i;
      continue;
    }
    if (const uint32_t blocks = UsedBlocksAt(m, pending[i].block))
      GiveBackRun(m, static_cast<uint32_t>(pending[i].block), blocks);
    // The next entry moves into position i, so i is not advanced.
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// ---- Commands --------------------------------------------------------------------------------

int32_t AddMemo(std::string_view text) {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport("AddMemo");
  if (!wa) return 0;
  return StoreMemo(*wa, *MemoOf(*wa), 0, TrimEnd(text), "AddMemo");
}

int32_t AddMemoBytes(std::string_view bytes) {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport("AddMemo");
  if (!wa) return 0;
  return StoreMemo(*wa, *MemoOf(*wa), 0, bytes, "AddMemo");
}

// Builds the text from MemoLines and stores it as a new memo. With no lines the old memo is queued
// for release and 0 is returned, so 0 is not by itself an error; LastError tells.
int32_t EditMemo(int32_t oldBlock) {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport("EditMemo/CloseMemo");
  if (!wa) return 0;
  MemoFileRecord& m = *MemoOf(*wa);
  if (MemoLines.lines.empty()) {
    if (oldBlock != 0) DeferRelease(*wa, m, oldBlock);
    return 0;
  }
  std::string text;
  for (size_t i = 0; i < MemoLines.lines.size(); ++i) {
    // The break kept with line i - 1 goes between it and line i, and the last line's break is not
    // written. SplitIntoLines reads the break byte and line feed back as one break.
    if (i > 0) {
      text.push_back(static_cast<char>(MemoLines.breaks[i - 1]));
      text.push_back('\n');
    }
    text += MemoLines.lines[i];
  }
  if (!EnoughDiskSpace(m, text.size())) {
    ReportMemo(ErrorCode::DiskFull, m, "EditMemo/CloseMemo");
    return 0;
  }
  return StoreMemo(*wa, m, oldBlock, text, "EditMemo/CloseMemo");
}

int32_t CloseMemo(int32_t oldBlock) {
  return EditMemo(oldBlock);
}

}  // namespace vorel
