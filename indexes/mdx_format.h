#pragma once
// The bytes of a dBASE IV production index file: file header, tag table, anchor nodes and
// B-tree nodes, with the key orders. Pure layout code: nothing here touches a file. Beside the
// index, "NAME.MDX.journal" holds the old images of an update in progress (journal_internal.h);
// the file itself has no field for it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
  uint16_t Count() const;
  void SetCount(uint16_t n);
  uint8_t* Entry(int i) const { return p_ + NodeEntriesOffset + entryLength_ * i; }
  uint8_t* Key(int i) const { return Entry(i) + 4; }
  uint32_t Pointer(int i) const;
  void SetPointer(int i, uint32_t value);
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

// The ascending order of two keys of a type over length bytes: negative, 0 or positive.
int CompareKeysOfType(char type, const uint8_t* a, const uint8_t* b, uint16_t length);

}  // namespace vorel::mdx
