#pragma once
// The bytes of a dBASE IV production index file: file header, tag table, anchor nodes and
// B-tree nodes, with the key orders. Pure layout code: nothing here touches a file. Beside the
// index, "NAME.MDX.journal" holds the old images of an update in progress (journal_internal.h);
// the file itself has no field for it.
//
// The file is made of 512-byte blocks; the first four (2,048 bytes) are the file header with the
// tag table, then come each tag's anchor (its header) and the nodes of its B-tree, two blocks
// (1,024 bytes) each. Block numbers count from the start of the file; integers are little-endian.
//
// File header:
//
//   offset  size  content
//   0       1     version, 2
//   1       3     created: year - 1900, month, day
//   4       16    the table's name
//   20      2     blocks per node, 2
//   22      2     bytes per node, 1024
//   24      1     production index, 1
//   25      1     tag slots, 48
//   26      2     tag entry size, 32
//   28      1     tags in use (at most 47)
//   32      4     the next free block (the end of the used part)
//   44      3     last update: year - 1900, month, day
//   512     1536  the tag table: 48 entries of 32 bytes, entry 0 unused
//
// Tag table entry:
//
//   0       4     the tag's anchor block
//   4       11    name, NUL-padded (10 characters used)
//   16      1     entry of the next smaller name (0: none), a binary tree over the names
//   17      1     entry of the next greater name
//   18      1     entry of the parent in that tree
//   19      1     2
//   20      1     key type: C, N (also F) or D
//
// Anchor (the first 983 bytes are used):
//
//   0       4     root node block
//   8       1     format bits: 0x10 always, 0x08 descending, 0x40 unique
//   9       1     key type
//   12      2     key length (1..100)
//   14      2     keys per node
//   16      2     1 for a date key
//   18      2     entry length: 4 + the key length rounded up to a multiple of 4
//   23      1     unique, 1
//   24      221   the key expression, NUL-terminated
//   245     1     1 when the tag has a FOR condition
//   246     1     1 when any record satisfied it at the build
//   762     221   the FOR condition, NUL-terminated
//
// Node (1,024 bytes):
//
//   0       4     entries in use
//   4       4     not used here
//   8       ...   entries of the anchor's entry length: a 4-byte pointer and the key; in a leaf the
//                 pointer is the record number, in a branch the block of the child whose keys go
//                 up to this key. After the last entry stands the trailing pointer: 0 in a leaf,
//                 the last child in a branch.
//
// Keys: C keys are the expression's bytes, blank-padded; N and F keys are the 12-byte BCD form of
// expressions/vrndxlow.h; D keys are the day number as a little-endian double. A descending tag
// keeps the same keys in descending order.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>

#include "expressions/vrndxlow.h"
#include "runtime/byte_coding.h"

namespace vorel::mdx {

constexpr uint32_t BlockSize = 512;
constexpr uint32_t NodeSize = 1024;
constexpr uint32_t HeaderSize = 2048;
constexpr uint32_t AnchorKeptSize = 983;  // anchor bytes kept in memory and rewritten
constexpr uint32_t FirstNodeBlock = HeaderSize / BlockSize;
constexpr uint8_t MaxTags = 47;
constexpr uint8_t TagSlots = 48;
constexpr uint32_t TagTableOffset = 512;
constexpr uint32_t TagEntrySize = 32;
constexpr uint16_t MaxKeyLength = 100;
constexpr size_t MaxExpressionText = 220;
constexpr uint32_t NodeEntriesOffset = 8;
constexpr uint32_t MinimumFileSize = 3072;

// Whether the node (two blocks) at block lies in a file of fileBlocks blocks, past the header.
constexpr bool BlockInFile(uint64_t block, uint64_t fileBlocks) {
  return block >= FirstNodeBlock && block + 2 <= fileBlocks;
}
// The first node boundary at or after blocks (nodes are two blocks).
constexpr uint64_t NodeBoundary(uint64_t blocks) {
  return (blocks + 1) / 2 * 2;
}
// Whether a node at block still has a 32-bit byte offset.
constexpr bool NodeAddressable(uint64_t block) {
  return block + 2 <= UINT32_MAX / BlockSize;
}

using NodeImage = std::array<uint8_t, NodeSize>;
using HeaderImage = std::array<uint8_t, HeaderSize>;
using AnchorImage = std::array<uint8_t, AnchorKeptSize>;

// ---- File header ---------------------------------------------------------------------------

namespace header {
constexpr size_t Version = 0, Created = 1, TableName = 4, BlocksPerNode = 20, BytesPerNode = 22,
                 Production = 24, SlotCount = 25, EntrySize = 26, TagCount = 28, NextBlock = 32,
                 LastUpdate = 44;
}
// A fresh header: version 2, today's date, the table's name, tag count 0.
void InitHeader(HeaderImage& image, std::string_view tableName, int year, int month, int day);
uint8_t TagCount(const HeaderImage& image);
uint32_t NextFreeBlock(const HeaderImage& image);
void SetNextFreeBlock(HeaderImage& image, uint32_t block);

// ---- Tag table -----------------------------------------------------------------------------

namespace tag {
constexpr size_t AnchorBlock = 0, Name = 4, Less = 16, Greater = 17, Back = 18, Two = 19,
                 KeyType = 20;
constexpr size_t NameCapacity = 11;
}  // namespace tag
inline uint8_t* TagEntry(HeaderImage& image, int slot) {
  return image.data() + TagTableOffset + TagEntrySize * slot;
}
inline const uint8_t* TagEntry(const HeaderImage& image, int slot) {
  return image.data() + TagTableOffset + TagEntrySize * slot;
}
uint32_t TagAnchorBlock(const HeaderImage& image, int slot);
// The stored name up to its NUL (at most 10 characters).
std::string TagName(const HeaderImage& image, int slot);
// Removes an entry of the same name, appends the new one and rebuilds the name tree. False when
// the table already holds 47 other tags.
bool AddTagEntry(HeaderImage& image, std::string_view upperName, uint32_t anchorBlock,
                 char keyType);
void RebuildNameTree(HeaderImage& image);

// ---- Anchor node ---------------------------------------------------------------------------

namespace anchor {
constexpr size_t Root = 0, FormatBits = 8, KeyType = 9, KeyLength = 12, MaxKeys = 14, DateFlag = 16,
                 EntryLength = 18, Unique = 23, KeyText = 24, HasFor = 245, KeysPresent = 246,
                 ForText = 762;
constexpr uint8_t AlwaysBit = 0x10, DescendingBit = 0x08, UniqueBit = 0x40;
}  // namespace anchor

// The key's shape as an anchor describes it.
struct KeyShape {
  char type = 'C';
  uint16_t keyLength = 0;
  uint16_t entryLength = 0;
  uint16_t maxKeys = 0;
  bool descending = false;
  bool unique = false;
};
inline uint16_t EntryLengthFor(uint16_t keyLength) {
  return static_cast<uint16_t>(4 + (keyLength + 3) / 4 * 4);
}
inline uint16_t MaxKeysFor(uint16_t entryLength) {
  return static_cast<uint16_t>(1012 / entryLength);
}
// Reads the shape; false when the stored values do not fit together (damaged anchor).
bool ReadKeyShape(const AnchorImage& image, KeyShape& shape);
void WriteKeyShape(AnchorImage& image, const KeyShape& shape);
uint32_t AnchorRoot(const AnchorImage& image);
void SetAnchorRoot(AnchorImage& image, uint32_t root);
// The NUL-terminated text at offset; false when no NUL ends it inside its 221 bytes.
bool AnchorText(const AnchorImage& image, size_t offset, std::string& text);
void SetAnchorText(AnchorImage& image, size_t offset, std::string_view text);

// ---- Nodes ---------------------------------------------------------------------------------

// A node image seen through the entry length of its tag.
class NodeView {
 public:
  NodeView(uint8_t* bytes, uint16_t entryLength) : p_(bytes), entryLength_(entryLength) {}
  // Inline: every step of a search reads them.
  uint16_t Count() const { return GetLE16(p_); }
  void SetCount(uint16_t n) { PutLE32(p_, n); }
  uint8_t* Entry(int i) const { return p_ + NodeEntriesOffset + entryLength_ * i; }
  uint8_t* Key(int i) const { return Entry(i) + 4; }
  uint32_t Pointer(int i) const { return GetLE32(Entry(i)); }
  void SetPointer(int i, uint32_t value) { PutLE32(Entry(i), value); }
  // The trailing pointer stands where entry Count() would.
  uint32_t Trailing() const { return Pointer(Count()); }
  void SetTrailing(uint32_t value) { SetPointer(Count(), value); }
  bool IsLeaf() const { return Trailing() == 0; }
  uint16_t EntryLength() const { return entryLength_; }
  uint8_t* Bytes() const { return p_; }

 private:
  uint8_t* p_;
  uint16_t entryLength_;
};

// ---- Key order -----------------------------------------------------------------------------

// The ascending order of the keys of each type, as function objects that loops comparing many
// keys (a sort, a merge) take once: negative, 0 or positive.
struct CharacterKeyOrder {
  uint16_t length;
  int operator()(const uint8_t* a, const uint8_t* b) const { return std::memcmp(a, b, length); }
};
struct NumericKeyOrder {
  // Equal bytes are equal numbers: keys that repeat (a tag of few values) take one memcmp.
  int operator()(const uint8_t* a, const uint8_t* b) const {
    return std::memcmp(a, b, std::tuple_size_v<BcdKey>) == 0 ? 0 : CompareBcdKeys(a, b);
  }
};
struct DateKeyOrder {
  int operator()(const uint8_t* a, const uint8_t* b) const {
    return CompareDoubles(GetDoubleLE(a), GetDoubleLE(b));
  }
};

// Calls use with the order of keys of type over length bytes.
template <class Use>
decltype(auto) WithKeyOrder(char type, uint16_t length, Use&& use) {
  switch (type) {
    case 'N':
    case 'F':
      return use(NumericKeyOrder{});
    case 'D':
      return use(DateKeyOrder{});
    default:
      return use(CharacterKeyOrder{length});
  }
}

// The ascending order of two keys of a type over length bytes: negative, 0 or positive.
int CompareKeysOfType(char type, const uint8_t* a, const uint8_t* b, uint16_t length);

}  // namespace vorel::mdx
