// BLOB descriptors: one memo of the current work area read or written as a byte stream.
//
// A write goes to a free run large enough for an announced size, else to the block-aligned end
// of the file, and holds the memo pad until the descriptor is destroyed; then the block header
// (or the dBASE III end marks) is written for the highest position written, the header's next
// free block follows the new end, and the replaced memo's blocks wait for its record to move on.
#include <algorithm>

#include "memos/blob_internal.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

// Longer transfers are split: 100,000 bytes go as three pieces of 32,767 and one of 1,699.
constexpr int32_t LargestTransfer = 32767;

// The buffer is moved out before the descriptor is overwritten, so it can be reused; without
// withBuffer it is freed on return.
void ResetDescriptor(BlobDescriptor& d, bool withBuffer) {
  std::unique_ptr<uint8_t[]> buffer = std::move(d.unitBuffer);
  d = BlobDescriptor{};
  if (withBuffer) d.unitBuffer = buffer ? std::move(buffer) : BlobUnitBuffer();
}

bool HasTransform(const WorkArea& wa) {
  return static_cast<bool>(wa.file.readHook) || static_cast<bool>(wa.file.writeHook);
}

// The current work area's memo file when its descriptor is open in mode; nullptr otherwise.
MemoFileRecord* OpenDescriptor(WorkArea*& wa, uint8_t mode) {
  wa = CurrentWorkArea();
  MemoFileRecord* m = wa ? MemoOf(*wa) : nullptr;
  if (!m || !m->blob.active || (mode != BlobMode::None && m->blob.mode != mode)) return nullptr;
  return m;
}

// A length of -1 marks a memo whose end is still unknown; reading or seeking from the end finds it
// later.
uint16_t OpenForReading(MemoFileRecord& m, int32_t block) {
  MemoExtent extent;
  if (const uint16_t code = LocateMemo(m, block, extent)) return code;
  BlobDescriptor& d = m.blob;
  d.dataStart = static_cast<int64_t>(extent.dataStart);
  d.headerSize = static_cast<int32_t>(extent.headerSize);
  d.length = extent.lengthKnown ? static_cast<int32_t>(extent.length) : -1;
  return 0;
}

// Places the new memo; answers the memo code, or 0 with the descriptor pointing at it.
uint16_t OpenForWriting(WorkArea& wa, MemoFileRecord& m, int32_t oldBlock, int32_t size,
                        bool& reported) {
  BlobDescriptor& d = m.blob;
  if (size > 0) {
    d.length = size;
    const int32_t freeKB = DiskFreeKB(SplitPath(m.name).dir);
    // A negative freeKB skips the check. The size is rounded down to kilobytes and must stay below
    // the free space: 2,048 bytes with 2 KB free is refused.
    if (freeKB >= 0 && size / 1024 >= freeKB) return ErrorCode::DiskFull;
  }
  const int64_t end = LockPadAndSeekEnd(wa, m, "CreateBlobDescriptor");
  if (end < 0) {
    // The code is already in LastError, so the caller must only reset the descriptor and not
    // report again.
    reported = true;
    return LastError;
  }
  SettleReleases(wa, m);
  const bool headerless = KindOf(m) == memo_format::Kind::Dbase3;
  uint32_t block = BlockAtEnd(m, end);
  // Only an announced size can use a free run, since the run must be known to fit before writing
  // starts. It is sized for header and data together, and run stays 0 when none is large enough,
  // which keeps the block at the end.
  if (size > 0 && memo_format::KeepsFreeChain(m.memoType)) {
    uint32_t run = 0;
    const uint64_t bytes = uint64_t(size) + memo_format::BlockHeaderSize;
    if (const uint16_t code = TakeFreeRun(m, memo_format::BlocksFor(bytes, m.blockSize), run))
      return code;
    if (run != 0) block = run;
  }
  d.block = static_cast<int32_t>(block);
  d.headerSize = headerless ? 0 : static_cast<int32_t>(memo_format::BlockHeaderSize);
  d.dataStart = int64_t{block} * m.blockSize + d.headerSize;
  // Block numbers of the dBASE III kind are handed out negative, so the sign is dropped here.
  d.replacedBlock = oldBlock < 0 ? -oldBlock : oldBlock;
  return 0;
}

// The bytes closing a written memo: its block header (or the end marks) and the zero padding
// of its last block.
uint16_t FinishWrite(WorkArea& wa, MemoFileRecord& m) {
  BlobDescriptor& d = m.blob;
  // With a write transform the last unit may still be only in memory; it must reach the file
  // before the memo is closed.
  if (const uint16_t code = FlushBlobUnit(wa, m)) return code;
  // The highest position counts, not the current one: 1,000 bytes written, then a seek to 0 and 10
  // more, still make a memo of 1,000.
  const uint32_t length = static_cast<uint32_t>(std::max(d.highestWritten, 0));
  std::string tail;
  if (KindOf(m) == memo_format::Kind::Dbase3) {
    tail = "\x1A\x1A";
  } else {
    uint8_t header[memo_format::BlockHeaderSize];
    memo_format::EncodeBlockHeader(KindOf(m), length, header);
    const uint64_t at = uint64_t(d.block) * m.blockSize;
    if (const uint16_t code = m.file.WriteAt(at, header, sizeof header)) return code;
  }
  // Example with 512-byte blocks, no header, data at 1024 and length 500: the two marks bring
  // dataEnd to 1526, 10 zeros are added, and the 12-byte tail written at 1524 ends at 1536, a
  // block boundary.
  const uint64_t dataEnd = static_cast<uint64_t>(d.dataStart) + length + tail.size();
  if (dataEnd % m.blockSize != 0) tail.append(m.blockSize - dataEnd % m.blockSize, '\0');
  const uint64_t tailAt = dataEnd - (KindOf(m) == memo_format::Kind::Dbase3 ? 2 : 0);
  if (!tail.empty())
    if (const uint16_t code = m.file.WriteAt(tailAt, tail.data(), tail.size())) return code;
  // Comes after the memo's own bytes, so a failure in writing those leaves the header's end
  // untouched.
  if (const uint16_t code = WriteHeaderEnd(wa, m)) return code;
  return m.file.Flush();
}

}  // namespace

std::unique_ptr<uint8_t[]> BlobUnitBuffer() {
  return std::make_unique<uint8_t[]>(BlobTransferUnit);
}

// The order matters: the text needs the block number and the unlock needs the mode, and the reset
// clears both. Afterwards the descriptor is closed, so later stream calls answer 0.
void ReportBlob(WorkArea& wa, MemoFileRecord& m, uint16_t code, std::string_view operation) {
  const std::string text = std::to_string(m.blob.block) + " " + m.name + " Record # " +
                           std::to_string(wa.file.currentRecord) + " [" + std::string(operation) +
                           "]";
  if (m.blob.mode == BlobMode::Write) UnlockPad(wa, m);
  ResetDescriptor(m.blob, false);
  SetError(code, text);
}

// ---- Commands --------------------------------------------------------------------------------

void CreateMemoDescriptor(bool withBuffer) {
  // A work area without a memo file is passed over silently here, while the other commands report
  // it.
  LastError = 0;
  WorkArea* wa = CurrentWorkArea();
  if (MemoFileRecord* m = wa ? MemoOf(*wa) : nullptr) ResetDescriptor(m->blob, withBuffer);
}

// Answers the memo's block, negative for the dBASE III kind, or 0 on failure. A requested
// translation starts as -1, undecided, and the first piece transferred settles it for the whole
// stream.
int32_t CreateBlobDescriptor(bool translate, int32_t block, uint8_t mode, int32_t announcedSize) {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport("CreateBlobDescriptor");
  if (!wa) return 0;
  MemoFileRecord& m = *MemoOf(*wa);
  // An unfinished write is dropped without its closing bytes. Its pad must be unlocked before the
  // reset, which forgets that the descriptor was writing.
  if (m.blob.active && m.blob.mode == BlobMode::Write) UnlockPad(*wa, m);
  ResetDescriptor(m.blob, HasTransform(*wa));
  m.blob.translation = translate ? -1 : 0;
  uint16_t code = 0;
  bool reported = false;
  if (mode == BlobMode::Read) {
    m.blob.block = block < 0 ? -block : block;
    code = OpenForReading(m, m.blob.block);
  } else if (mode == BlobMode::Write) {
    code = OpenForWriting(*wa, m, block, announcedSize, reported);
  } else {
    code = ErrorCode::InvalidMemoOperation;
  }
  if (code != 0) {
    if (reported)
      ResetDescriptor(m.blob, false);
    else
      ReportBlob(*wa, m, code, "CreateBlobDescriptor");
    return 0;
  }
  // Set only after a successful open, so the stream calls never work on a half-filled descriptor.
  m.blob.active = true;
  m.blob.mode = mode;
  return KindOf(m) == memo_format::Kind::Dbase3 ? -m.blob.block : m.blob.block;
}

int32_t ReadBlobStream(void* buffer, int32_t count) {
  WorkArea* wa = nullptr;
  MemoFileRecord* m = OpenDescriptor(wa, BlobMode::Read);
  if (!m || count < 1) return 0;
  BlobDescriptor& d = m->blob;
  // A headerless memo's end is found first: whether a 0x1A ends it depends on what follows.
  if (d.length < 0) {
    if (const uint16_t code = FindBlobLength(*m)) {
      ReportBlob(*wa, *m, code, "ReadBlobStream");
      return 0;
    }
  }
  const int64_t available = static_cast<int64_t>(MemoFileSize(*m)) - d.dataStart - d.position;
  int64_t wanted = std::min<int64_t>(count, std::max<int64_t>(available, 0));
  if (d.length >= 0) wanted = std::min<int64_t>(wanted, std::max(d.length - d.position, 0));
  char* out = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < wanted) {
    const int32_t piece = static_cast<int32_t>(std::min<int64_t>(wanted - done, LargestTransfer));
    if (const uint16_t code = ReadBlobPiece(*wa, *m, out + done, piece)) {
      ReportBlob(*wa, *m, code, "ReadBlobStream");
      return 0;
    }
    TranslateIncoming(d, out + done, piece);
    done += piece;
    d.position += piece;
  }
  return done;
}

int32_t WriteBlobStream(void* buffer, int32_t count) {
  WorkArea* wa = nullptr;
  MemoFileRecord* m = OpenDescriptor(wa, BlobMode::Write);
  if (!m || count < 1) return 0;
  BlobDescriptor& d = m->blob;
  // An announced size is a ceiling: what goes beyond it is dropped, and the smaller answer tells
  // the caller.
  if (d.length >= 0) count = std::min(count, std::max(d.length - d.position, 0));
  const char* in = static_cast<const char*>(buffer);
  int32_t done = 0;
  std::string piece;
  while (done < count) {
    const int32_t n = std::min(count - done, LargestTransfer);
    // Translation works in place, so it runs on a copy and leaves the caller's buffer unchanged.
    piece.assign(in + done, static_cast<size_t>(n));
    TranslateOutgoing(d, piece.data(), piece.size());
    if (const uint16_t code = WriteBlobPiece(*wa, *m, piece.data(), n)) {
      ReportBlob(*wa, *m, code, "WriteBlobStream");
      return 0;
    }
    done += n;
    d.position += n;
    d.highestWritten = std::max(d.highestWritten, d.position);
  }
  return done;
}

// Origin 0 counts from the start, 1 from the current position and 2 from the end; another value
// leaves the position as it is.
int32_t SeekBlobStream(int32_t offset, uint8_t origin) {
  WorkArea* wa = nullptr;
  MemoFileRecord* m = OpenDescriptor(wa, BlobMode::None);
  if (!m || m->blob.block == 0 || m->blob.mode == BlobMode::None) return 0;
  BlobDescriptor& d = m->blob;
  int64_t target = d.position;
  if (origin == 0) {
    target = offset;
  } else if (origin == 1) {
    target = int64_t{d.position} + offset;
  } else if (origin == 2) {
    // Only a headerless memo opened for reading has to be searched for its end; the length found
    // is kept for later calls.
    if (d.length < 0 && d.mode == BlobMode::Read) {
      if (const uint16_t code = FindBlobLength(*m)) {
        ReportBlob(*wa, *m, code, "SeekBlobStream");
        return 0;
      }
    }
    // A write of unannounced size ends at the highest position written.
    const int32_t end = d.length >= 0 ? d.length : d.highestWritten;
    target = int64_t{offset} + end;
  }
  // The position may lie past the end, where a read gives 0 bytes; -5 from position 3 stops at 0.
  d.position = static_cast<int32_t>(std::clamp<int64_t>(target, 0, INT32_MAX));
  return d.position;
}

void DestroyBlobDescriptor() {
  LastError = 0;
  WorkArea* wa = MemoAreaOrReport("DestroyBlobDescriptor");
  if (!wa) return;
  MemoFileRecord& m = *MemoOf(*wa);
  if (m.blob.active && m.blob.mode == BlobMode::Write) {
    // On failure the pad is unlocked by ReportBlob and the replaced memo is not released, so the
    // old text keeps its blocks.
    if (const uint16_t code = FinishWrite(*wa, m)) {
      ReportBlob(*wa, m, code, "DestroyBlobDescriptor");
      return;
    }
    // The result is kept and reported last, so a failed unlock does not stop the replaced memo
    // from being queued for release.
    const bool unlocked = UnlockPad(*wa, m);
    if (m.blob.replacedBlock != 0) DeferRelease(*wa, m, m.blob.replacedBlock);
    if (!unlocked) SetError(ErrorCode::CannotUnlockMemo, m.name);
  }
  ResetDescriptor(m.blob, false);
}

}  // namespace vorel
