#pragma once
// The on-disk layouts of memo files, shared by the table layer (which creates them beside new
// tables) and the memo layer (which reads and writes them): the three kinds, their file headers
// and the 8-byte header at the first block of a memo.
//
// A memo file is a sequence of blocks; block 0 holds the file header and a memo is named by its
// first block (the digits in the table's M field). The file headers:
//
//   offset  size  dBASE III (.DBT, 512-byte blocks)   dBASE IV (.DBT)            FPT
//   0       4     next free block (LE)                next free block, the head  next free block
//                                                     of the free chain (LE)     (BE)
//   6       2                                                                    block size (BE)
//   8       8                                         table name
//   18      2                                         02 01
//   20      2                                         block size (LE)
//   32      4                                         counter (types 0x8B, 0x8C)
//
// The rest of block 0 is zero; a new dBASE III file has a 0x1A at 512. The memos:
//
// - dBASE III: no header; the text and two 0x1A bytes (a reader stops at the first), over as many
//   512-byte blocks as it needs.
// - dBASE IV: at the first block FF FF 08 00, then the length of header and text together (LE32),
//   then the text. Free blocks are runs linked in ascending order from the header's first field:
//   the first block of a run holds the next link and the run's length in blocks (LE32 each).
// - FPT: at the first block the type (BE32, 1 = text) and the data length (BE32), then the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/byte_coding.h"

namespace vorel::memo_format {

enum class Kind : uint8_t { Dbase3, Dbase4, Fpt };

constexpr uint8_t Dbase3Type = 0x83;
constexpr uint8_t FptType = 0xF5;
constexpr uint16_t DefaultBlockSize = 512;
constexpr uint16_t Dbase3BlockSize = 512;

// The memo kind a memo type (a table version byte) selects.
constexpr Kind KindOf(uint8_t memoType) {
  return memoType == Dbase3Type ? Kind::Dbase3 : memoType == FptType ? Kind::Fpt : Kind::Dbase4;
}
// Only these dBASE IV types keep a free chain and the counter at bytes 32..35.
constexpr bool KeepsFreeChain(uint8_t memoType) {
  return memoType == 0x8B || memoType == 0x8C;
}

// ---- File headers ----------------------------------------------------------------------------

constexpr size_t Dbase3HeaderSize = 512;  // a new file adds one 0x1A at offset 512
constexpr size_t Dbase4HeaderSize = 24;
constexpr size_t FptHeaderSize = 512;
constexpr size_t NextFreeOffset = 0;          // all kinds; big-endian in FPT files
constexpr size_t Dbase4NameOffset = 8;        // table name, 8 bytes
constexpr size_t Dbase4MarkOffset = 18;       // 02 01
constexpr size_t Dbase4BlockSizeOffset = 20;  // little-endian
constexpr size_t Dbase4CounterOffset = 32;    // little-endian, types 0x8B and 0x8C only
constexpr size_t FptBlockSizeOffset = 6;      // big-endian
constexpr uint8_t EndOfText = 0x1A;

// The header of a new memo file of the kind that memoType selects.
inline std::vector<uint8_t> NewHeader(uint8_t memoType, uint16_t blockSize,
                                      std::string_view tableName) {
  if (blockSize == 0) blockSize = DefaultBlockSize;
  switch (KindOf(memoType)) {
    case Kind::Dbase3: {
      std::vector<uint8_t> bytes(Dbase3HeaderSize + 1, 0);
      PutLE32(&bytes[NextFreeOffset], 1);
      bytes[Dbase3HeaderSize] = EndOfText;
      return bytes;
    }
    case Kind::Fpt: {
      std::vector<uint8_t> bytes(FptHeaderSize, 0);
      PutBE32(&bytes[NextFreeOffset], 511u / blockSize + 1);
      PutBE16(&bytes[FptBlockSizeOffset], blockSize);
      return bytes;
    }
    case Kind::Dbase4:
      break;
  }
  std::vector<uint8_t> bytes(Dbase4HeaderSize, 0);
  PutLE32(&bytes[NextFreeOffset], 1);
  std::memcpy(&bytes[Dbase4NameOffset], tableName.data(), std::min<size_t>(tableName.size(), 8));
  bytes[Dbase4MarkOffset] = 0x02;
  bytes[Dbase4MarkOffset + 1] = 0x01;
  PutLE16(&bytes[Dbase4BlockSizeOffset], blockSize);
  return bytes;
}

// The block size a header states (got = bytes of it that could be read); 0 becomes the default.
inline uint16_t BlockSizeOf(uint8_t memoType, const uint8_t* header, size_t got) {
  uint16_t size = 0;
  switch (KindOf(memoType)) {
    case Kind::Dbase3:
      return Dbase3BlockSize;
    case Kind::Fpt:
      if (got >= FptBlockSizeOffset + 2) size = GetBE16(header + FptBlockSizeOffset);
      break;
    case Kind::Dbase4:
      if (got >= Dbase4BlockSizeOffset + 2) size = GetLE16(header + Dbase4BlockSizeOffset);
      break;
  }
  return size == 0 ? DefaultBlockSize : size;
}

inline uint32_t GetNextFree(Kind kind, const uint8_t* header) {
  return kind == Kind::Fpt ? GetBE32(header + NextFreeOffset) : GetLE32(header + NextFreeOffset);
}
inline void PutNextFree(Kind kind, uint8_t* header, uint32_t block) {
  if (kind == Kind::Fpt)
    PutBE32(header + NextFreeOffset, block);
  else
    PutLE32(header + NextFreeOffset, block);
}

// ---- The header at a memo's first block ------------------------------------------------------

constexpr size_t BlockHeaderSize = 8;
constexpr uint32_t FptTextType = 1;
constexpr uint8_t UsedBlockMark[4] = {0xFF, 0xFF, 0x08, 0x00};

struct BlockHeader {
  bool present = false;     // false: a headerless memo ending at 0x1A
  uint32_t dataLength = 0;  // bytes of data after the header
  // FPT: 0 picture, 1 text, 2 object; DBT memos are text.
  uint32_t recordType = FptTextType;
};

// Reads the 8 bytes at a memo's first block. A dBASE IV total length below 8 is damaged and
// reads as a header with no data.
inline BlockHeader DecodeBlockHeader(Kind kind, const uint8_t* bytes) {
  if (kind == Kind::Fpt) return {true, GetBE32(bytes + 4), GetBE32(bytes)};
  if (std::memcmp(bytes, UsedBlockMark, 4) != 0) return {};
  const uint32_t total = GetLE32(bytes + 4);
  return {true, total < BlockHeaderSize ? 0 : total - static_cast<uint32_t>(BlockHeaderSize),
          FptTextType};
}

inline void EncodeBlockHeader(Kind kind, uint32_t dataLength, uint8_t* out) {
  if (kind == Kind::Fpt) {
    PutBE32(out, FptTextType);
    PutBE32(out + 4, dataLength);
    return;
  }
  std::memcpy(out, UsedBlockMark, 4);
  PutLE32(out + 4, dataLength + static_cast<uint32_t>(BlockHeaderSize));
}

// Blocks that bytes of memo (header included) occupy: a memo of exactly k blocks takes k.
inline uint32_t BlocksFor(uint64_t bytes, uint16_t blockSize) {
  return static_cast<uint32_t>(std::max<uint64_t>(1, (bytes + blockSize - 1) / blockSize));
}

}  // namespace vorel::memo_format
