// The production index file's layouts, encoded byte by byte.
#include "indexes/mdx_format.h"

#include <cstring>

#include "expressions/vrndxlow.h"
#include "runtime/byte_coding.h"

namespace vorel::mdx {

// Starts from all zeros, so every field not set here, the tag count among them, reads as 0. The
// year is kept as one byte counted from 1900: 2024 is stored as 124. The name field takes 16
// bytes, and a name that fills it has no NUL behind it.
void InitHeader(HeaderImage& image, std::string_view tableName, int year, int month, int day) {
  image.fill(0);
  image[header::Version] = 2;
  const uint8_t date[3] = {static_cast<uint8_t>((year - 1900) & 0xFF), static_cast<uint8_t>(month),
                           static_cast<uint8_t>(day)};
  std::memcpy(&image[header::Created], date, 3);
  std::memcpy(&image[header::LastUpdate], date, 3);
  std::memcpy(&image[header::TableName], tableName.data(), std::min<size_t>(tableName.size(), 16));
  PutLE16(&image[header::BlocksPerNode], 2);
  PutLE16(&image[header::BytesPerNode], NodeSize);
  image[header::Production] = 1;
  image[header::SlotCount] = TagSlots;
  PutLE16(&image[header::EntrySize], TagEntrySize);
  SetNextFreeBlock(image, FirstNodeBlock);
}

uint8_t TagCount(const HeaderImage& image) {
  return image[header::TagCount];
}

uint32_t NextFreeBlock(const HeaderImage& image) {
  return GetLE32(&image[header::NextBlock]);
}

void SetNextFreeBlock(HeaderImage& image, uint32_t block) {
  PutLE32(&image[header::NextBlock], block);
}

// Slots count from 1. Entry 0 of the table takes up its 32 bytes but holds no tag, so slot 1 lies
// at byte 544 of the header.
uint32_t TagAnchorBlock(const HeaderImage& image, int slot) {
  return GetLE32(TagEntry(image, slot) + tag::AnchorBlock);
}

std::string TagName(const HeaderImage& image, int slot) {
  const uint8_t* name = TagEntry(image, slot) + tag::Name;
  // Stops after 10 characters even when no NUL follows, so a damaged entry cannot run the name
  // into the link bytes.
  size_t n = 0;
  while (n < tag::NameCapacity - 1 && name[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(name), n);
}

namespace {

// Fills the gap with the last entry, which thereby gets a new slot number. The tree links still
// name the old slots afterwards, so RebuildNameTree must follow.
void RemoveTagEntry(HeaderImage& image, int slot) {
  const int count = TagCount(image);
  if (slot != count) std::memcpy(TagEntry(image, slot), TagEntry(image, count), TagEntrySize);
  std::memset(TagEntry(image, count), 0, TagEntrySize);
  image[header::TagCount] = static_cast<uint8_t>(count - 1);
}

}  // namespace

// Works on the image alone; the caller has to write the header. The name is compared as it stands
// with the stored ones, so it must arrive in upper case and with at most 10 characters.
bool AddTagEntry(HeaderImage& image, std::string_view upperName, uint32_t anchorBlock,
                 char keyType) {
  // Goes downwards because RemoveTagEntry moves the last entry into the freed slot: an entry that
  // moves has already been compared and needs no second look.
  for (int slot = TagCount(image); slot >= 1; --slot)
    if (TagName(image, slot) == upperName) RemoveTagEntry(image, slot);
  const int count = TagCount(image);
  if (count >= MaxTags) return false;
  uint8_t* entry = TagEntry(image, count + 1);
  std::memset(entry, 0, TagEntrySize);
  PutLE32(entry + tag::AnchorBlock, anchorBlock);
  std::memcpy(entry + tag::Name, upperName.data(), std::min<size_t>(upperName.size(), 10));
  entry[tag::Two] = 2;
  entry[tag::KeyType] = static_cast<uint8_t>(keyType);
  image[header::TagCount] = static_cast<uint8_t>(count + 1);
  RebuildNameTree(image);
  return true;
}

// Links the entries into a binary tree ordered by name, with slot 1 as its root and 0 for no link.
// With DATE, CITY and NAME in slots 1 to 3, slot 1 gets Less 2 and Greater 3, and both others get
// Back 1.
void RebuildNameTree(HeaderImage& image) {
  const int count = TagCount(image);
  for (int slot = 0; slot < TagSlots; ++slot) {
    uint8_t* entry = TagEntry(image, slot);
    entry[tag::Less] = entry[tag::Greater] = entry[tag::Back] = 0;
  }
  // Entries are hung in slot order. All links were cleared above, so a descent meets only lower
  // slots already in the tree and ends at a 0.
  for (int i = 2; i <= count; ++i) {
    int current = 1;
    while (true) {
      uint8_t* at = TagEntry(image, current);
      // All 11 bytes are compared, which relies on the zero padding behind shorter names. Equal
      // names go to the Greater side.
      const bool less =
          std::memcmp(TagEntry(image, i) + tag::Name, at + tag::Name, tag::NameCapacity) < 0;
      uint8_t& thread = at[less ? tag::Less : tag::Greater];
      if (thread == 0) {
        thread = static_cast<uint8_t>(i);
        TagEntry(image, i)[tag::Back] = static_cast<uint8_t>(current);
        break;
      }
      current = thread;
    }
  }
}

// The fields of shape are filled even when the result is false, so a caller must not use them
// then. A unique tag is recognised by either of its two marks.
bool ReadKeyShape(const AnchorImage& image, KeyShape& shape) {
  shape.type = static_cast<char>(image[anchor::KeyType]);
  shape.keyLength = GetLE16(&image[anchor::KeyLength]);
  shape.entryLength = GetLE16(&image[anchor::EntryLength]);
  shape.maxKeys = GetLE16(&image[anchor::MaxKeys]);
  shape.descending = (image[anchor::FormatBits] & anchor::DescendingBit) != 0;
  shape.unique = (image[anchor::FormatBits] & anchor::UniqueBit) != 0 || image[anchor::Unique] != 0;
  if (shape.keyLength < 1 || shape.keyLength > MaxKeyLength) return false;
  // Other programs may pad entries differently; what matters is that the stored values keep
  // every entry and the trailing pointer inside the node.
  if (shape.entryLength < shape.keyLength + 4) return false;
  // A numeric key of 12 bytes with entries of 16 allows 63 keys: 8 + 63 * 16 + 4 is 1020, which
  // fits the 1024 bytes of a node. CheckNode depends on this bound.
  if (shape.maxKeys < 2 || NodeEntriesOffset + shape.maxKeys * shape.entryLength + 4u > NodeSize)
    return false;
  return true;
}

// Touches only the shape fields; root, texts and FOR marks stay. Uniqueness goes into both places
// that ReadKeyShape looks at. A descending unique tag gets format bits 0x58.
void WriteKeyShape(AnchorImage& image, const KeyShape& shape) {
  image[anchor::FormatBits] =
      static_cast<uint8_t>(anchor::AlwaysBit | (shape.descending ? anchor::DescendingBit : 0) |
                           (shape.unique ? anchor::UniqueBit : 0));
  image[anchor::KeyType] = static_cast<uint8_t>(shape.type);
  PutLE16(&image[anchor::KeyLength], shape.keyLength);
  PutLE16(&image[anchor::MaxKeys], shape.maxKeys);
  PutLE16(&image[anchor::DateFlag], shape.type == 'D' ? 1 : 0);
  PutLE16(&image[anchor::EntryLength], shape.entryLength);
  image[anchor::Unique] = shape.unique ? 1 : 0;
}

uint32_t AnchorRoot(const AnchorImage& image) {
  return GetLE32(&image[anchor::Root]);
}

void SetAnchorRoot(AnchorImage& image, uint32_t root) {
  PutLE32(&image[anchor::Root], root);
}

// Leaves text unchanged when it returns false. The 221 bytes from offset must lie inside the
// image; the FOR text at 762 ends exactly at its 983 bytes.
bool AnchorText(const AnchorImage& image, size_t offset, std::string& text) {
  for (size_t n = 0; n <= MaxExpressionText; ++n) {
    if (image[offset + n] == 0) {
      text.assign(reinterpret_cast<const char*>(&image[offset]), n);
      return true;
    }
  }
  return false;
}

void SetAnchorText(AnchorImage& image, size_t offset, std::string_view text) {
  // Clearing the whole field removes the rest of a longer former text and guarantees the closing
  // NUL, since at most 220 characters are copied.
  std::memset(&image[offset], 0, MaxExpressionText + 1);
  std::memcpy(&image[offset], text.data(), std::min(text.size(), MaxExpressionText));
}

int CompareKeysOfType(char type, const uint8_t* a, const uint8_t* b, uint16_t length) {
  return WithKeyOrder(type, length, [&](const auto& order) { return order(a, b); });
}

}  // namespace vorel::mdx
