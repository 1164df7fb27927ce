#pragma once
// Unit vrndxlow: the 12-byte packed-decimal form of numeric index keys, circular block lists and
// the byte-string routines shared by the expression and index subsystems.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vorel {

// ---- Numeric keys ----------------------------------------------------------------------------

// Byte 0: 52 + digits before the point (52 - leading fractional zeros below 1); byte 1: sign in
// bit 7, digit count in bits 2..6, bit 0 always set; bytes 2..11: up to 20 digits, two per byte.
using BcdKey = std::array<uint8_t, 12>;
constexpr uint8_t BcdExponentBase = 52;
constexpr int BcdMaxDigits = 20;

// Builds a key from the first length bytes of a number's text.
void TextToBcdKey(BcdKey& key, std::string_view text, size_t length, uint8_t decimals);
// Formats value with the given decimals (fixed point, minimal width), then TextToBcdKey.
void NumberToBcdKey(BcdKey& key, uint8_t decimals, double value);
// Negative, 0 or positive: the order of the two numbers.
int CompareBcdKeys(const uint8_t* a, const uint8_t* b);
inline int CompareBcdKeys(const BcdKey& a, const BcdKey& b) {
  return CompareBcdKeys(a.data(), b.data());
}

// ---- Block lists -----------------------------------------------------------------------------

// One block of a circular doubly linked list. The total size counts a 10-byte header as the
// file-era layout did, so the same 16-bit limit applies.
struct Block {
  Block* next = this;
  Block* previous = this;
  uint16_t totalSize = 0;
  std::unique_ptr<uint8_t[]> data;
};
// A list is the block it points to (its current or first block), or nullptr when empty.
using BlockList = Block*;
constexpr uint16_t BlockHeaderSize = 10;
constexpr size_t MaxBlockData = 65535 - BlockHeaderSize;

// A zero-filled data area of size bytes in a new block inserted after the list's block, which
// becomes the list's block; nullptr when the block cannot be made (size above MaxBlockData).
void* AllocBlock(BlockList& list, size_t size);
// Removes the list's block; the list then points to its previous block, or is empty.
Block* UnlinkBlock(BlockList& list);
// The block after block (after the list's block when block is nullptr); nullptr once block is
// the list's own block. Starting from nullptr, repeated calls visit the list's block last.
Block* NextBlock(BlockList list, Block* block);
// Frees a block that is not linked into a list (any more) and empties the pointer.
void ReleaseBlock(Block*& block);
// Unlinks and frees every block of the list.
void ReleaseBlockList(BlockList& list);

// ---- Byte strings ----------------------------------------------------------------------------

size_t CStrLen(const char* s);
void CStrCopy(char* dest, const char* src);
// The C string's bytes up to its NUL or max bytes.
std::string CStrToText(const char* src, size_t max);
// 0 when the first n bytes are equal, else the difference of the first unequal bytes (a - b).
int CompareBytes(const uint8_t* a, const uint8_t* b, size_t n);
inline int CompareDoubles(double a, double b) {
  return a == b ? 0 : (a > b ? 1 : -1);
}
void TextToCStr(char* dest, std::string_view text);
// The decimal text of n with "0" in front until it has width characters.
std::string ZeroPadded(uint16_t n, size_t width);
void ReverseBytes(uint8_t* p, size_t n);
// Exchanges the adjacent runs p[0..m) and p[m..m+n) in place.
void SwapBlocks(uint8_t* p, size_t m, size_t n);
std::string AsciiUpper(std::string_view text);
inline bool IsUpperLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

}  // namespace vorel
