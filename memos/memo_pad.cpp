// The memo pad (byte 10 of the memo file, held by a writer) and the header every writer updates.
#include "memos/memo_internal.h"

namespace vorel {

namespace {
constexpr uint64_t PadOffset = 10;
// Another writer holds the pad for one memo and its header; a writer waits that long, with the
// patience of a closing program waiting for the append lock, whatever RetryCount says.
constexpr uint32_t PadPatienceMs = 2000;
// A dBASE III file as it is created: the header and one 0x1A, nothing else.
bool IsNewDbase3File(const MemoFileRecord& m, uint64_t size) {
  if (KindOf(m) != memo_format::Kind::Dbase3 || size != memo_format::Dbase3HeaderSize + 1)
    return false;
  uint8_t last = 0;
  return m.file.ReadAt(memo_format::Dbase3HeaderSize, &last, 1) == 0 &&
         last == memo_format::EndOfText;
}

}  // namespace

// When this is false, LockPad and UnlockPad succeed without touching the file.
bool SharedPad(const WorkArea& wa) {
  return MultiUser && !wa.exclusive;
}

bool LockPad(WorkArea& wa, MemoFileRecord& m) {
  if (!SharedPad(wa) || m.padLocked) return true;
  m.padLocked = m.file.LockWaiting(PadOffset, 1, PadPatienceMs) == 0;
  return m.padLocked;
}

bool UnlockPad(WorkArea& wa, MemoFileRecord& m) {
  if (!SharedPad(wa) || !m.padLocked) return true;
  // Cleared before the result is known, so a failed unlock is answered once and later calls treat
  // the pad as free.
  m.padLocked = false;
  return m.file.Unlock(PadOffset, 1) == 0;
}

// On success a shared file's pad stays locked, and the caller must release it after writing the
// data and the header. Releasing it earlier would let another writer pick the same end for its
// memo.
int64_t LockPadAndSeekEnd(WorkArea& wa, MemoFileRecord& m, std::string_view context) {
  if (!LockPad(wa, m)) {
    ReportMemo(ErrorCode::CannotLockMemo, m, context);
    return -1;
  }
  uint64_t size = 0;
  uint16_t code = m.file.Size(size);
  if (code == 0 && IsNewDbase3File(m, size))
    return static_cast<int64_t>(size);  // block 1 replaces the trailing 0x1A
  // Memos start on block boundaries, so a ragged end is filled with zeros. With 512-byte blocks, a
  // size of 1300 leaves 276 bytes over; 236 zeros bring it to 1536, where block 3 starts.
  if (code == 0 && size % m.blockSize != 0) {
    const std::string zeros(m.blockSize - size % m.blockSize, '\0');
    code = m.file.WriteAt(size, zeros.data(), zeros.size());
    size += zeros.size();
  }
  if (code != 0) {
    UnlockPad(wa, m);
    ReportMemo(code, m, "LockMemoPadAndSeekEOF");
    return -1;
  }
  return static_cast<int64_t>(size);
}

// Expects the end just as LockPadAndSeekEnd answered it. The new dBASE III file is the case
// returned without padding, and it is recognised here by that size; taking off the 0x1A gives back
// the header's length.
uint32_t BlockAtEnd(const MemoFileRecord& m, int64_t end) {
  const bool newDbase3 =
      KindOf(m) == memo_format::Kind::Dbase3 && end == memo_format::Dbase3HeaderSize + 1;
  return static_cast<uint32_t>((newDbase3 ? end - 1 : end) / m.blockSize);
}

// The end comes from the file's present size, so the memo's data must be written before this call.
// The pad should be held, since the counter is read, raised and written back.
uint16_t WriteHeaderEnd(WorkArea& wa, MemoFileRecord& m) {
  (void)wa;
  const uint32_t end = FileBlocks(m);
  if (memo_format::KeepsFreeChain(m.memoType)) {
    if (const uint16_t code = SetChainEnd(m, end)) return code;
    // The counter lies in block 0 only when blocks are larger than the header's 36 bytes.
    if (m.blocksLastRead != 0 && m.blockSize > memo_format::Dbase4CounterOffset + 4 &&
        MemoFileSize(m) >= memo_format::Dbase4CounterOffset + 4) {
      uint8_t counter[4];
      if (m.file.ReadAt(memo_format::Dbase4CounterOffset, counter, 4) == 0) {
        PutLE32(counter, GetLE32(counter) + m.blocksLastRead);
        if (const uint16_t code = m.file.WriteAt(memo_format::Dbase4CounterOffset, counter, 4))
          return code;
      }
      // Cleared so that one read is not added twice. A failed counter write returns before this
      // point, and the count then waits for the next call.
      m.blocksLastRead = 0;
    }
    return 0;
  }
  uint8_t field[4];
  memo_format::PutNextFree(KindOf(m), field, end);
  return m.file.WriteAt(memo_format::NextFreeOffset, field, 4);
}

// ---- Commands --------------------------------------------------------------------------------

bool LockMemoPad() {
  // Without a work area or memo file there is nothing to lock, which counts as success; false
  // means that the pad stayed busy through all attempts.
  WorkArea* wa = CurrentWorkArea();
  MemoFileRecord* m = wa ? MemoOf(*wa) : nullptr;
  return m ? LockPad(*wa, *m) : true;
}

bool UnlockMemoPad() {
  WorkArea* wa = CurrentWorkArea();
  MemoFileRecord* m = wa ? MemoOf(*wa) : nullptr;
  return m ? UnlockPad(*wa, *m) : true;
}

int64_t LockMemoPadAndSeekEOF(std::string_view context) {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport(context);
  if (!wa) return 0;
  const int64_t end = LockPadAndSeekEnd(*wa, *MemoOf(*wa), context);
  return end < 0 ? 0 : end;
}

// Writes the given number as it stands: nothing is computed from the file size and no pad is
// taken, so the caller sees to both.
void MainHeaderWrite(uint32_t nextFree) {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport("MainHeaderWrite()");
  if (!wa) return;
  MemoFileRecord& m = *MemoOf(*wa);
  uint8_t field[4];
  memo_format::PutNextFree(KindOf(m), field, nextFree);
  if (m.file.WriteAt(memo_format::NextFreeOffset, field, 4) != 0)
    ReportMemo(MemoCode::WriteFault, m, "MainHeaderWrite()");
}

void UpdateMemoHeader() {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport("UpdateMemoHeader()");
  if (!wa) return;
  MemoFileRecord& m = *MemoOf(*wa);
  const uint16_t code = WriteHeaderEnd(*wa, m);
  // The pad is released whether or not the header was written, so a failure does not keep other
  // writers out. If both steps fail, the write fault is the one reported.
  const bool unlocked = UnlockPad(*wa, m);
  if (code != 0)
    ReportMemo(MemoCode::WriteFault, m, "UpdateMemoHeader()");
  else if (!unlocked)
    SetError(ErrorCode::CannotUnlockMemo, m.name);
}

// Answers how many blocks the memo takes, not its length. The header counts too, so 510 data bytes
// need two blocks of 512.
uint32_t ReadGroupHeader(int32_t block) {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport("ReadGroupHeader()");
  if (!wa) return 0;
  MemoFileRecord& m = *MemoOf(*wa);
  uint8_t bytes[memo_format::BlockHeaderSize];
  // Block 0 holds the file header and is refused. Widening block before multiplying keeps offsets
  // beyond 2 GB from overflowing.
  if (block <= 0 || m.file.ReadAt(uint64_t(block) * m.blockSize, bytes, sizeof bytes) != 0) {
    ReportMemo(MemoCode::ReadFault, m, "ReadGroupHeader()");
    return 0;
  }
  const memo_format::BlockHeader header = memo_format::DecodeBlockHeader(KindOf(m), bytes);
  return memo_format::BlocksFor(uint64_t{header.dataLength} + memo_format::BlockHeaderSize,
                                m.blockSize);
}

// Unlike ReadGroupHeader, this takes a byte position, not a block number. Position 0 is refused
// because the file header lies there.
void WriteGroupHeader(int64_t position, uint32_t dataLength) {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport("WriteGroupHeader()");
  if (!wa) return;
  MemoFileRecord& m = *MemoOf(*wa);
  uint8_t bytes[memo_format::BlockHeaderSize];
  memo_format::EncodeBlockHeader(KindOf(m), dataLength, bytes);
  if (position <= 0 || m.file.WriteAt(static_cast<uint64_t>(position), bytes, sizeof bytes) != 0)
    ReportMemo(MemoCode::WriteFault, m, "WriteGroupHeader()");
}

}  // namespace vorel
