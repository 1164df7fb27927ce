// Tag definitions: the index file name a table's tags go to, the definitions an index file holds
// (and their two-line text form), and the 455-byte record form the dataset layer passes.
#include <algorithm>
#include <cstring>

#include "indexes/index_internal.h"
#include "runtime/vrutils.h"

namespace vorel {

// A blank name gives the table's own path with the MDX extension. Otherwise a missing extension
// becomes MDX, and a name without a separator or drive colon goes into the table's directory: for
// C:\DATA\CUST.DBF, "NAMES" gives C:\DATA\NAMES.MDX.
std::string IndexFileName(const WorkArea& wa, std::string_view name) {
  std::string path = TrimBoth(name);
  if (path.empty()) return ForceExtension(wa.file.path, "MDX");
  path = DefaultExtension(path, "MDX");
  if (path.find_first_of("\\/:") == std::string::npos) path = SplitPath(wa.file.path).dir + path;
  return path;
}

// A blank name, no work area and an unreadable file all give an empty list, the same answer as an
// index without tags.
std::vector<TagDefinition> ReadTagDefinitions(std::string_view name) {
  std::vector<TagDefinition> definitions;
  WorkArea* wa = CurrentWorkArea();
  if (TrimBoth(name).empty() || !wa) return definitions;
  const std::string path = IndexFileName(*wa, name);
  platform::PlatformFile file;
  if (file.Open(path, {platform::Access::Read, platform::Share::DenyNone}) != 0) return definitions;
  mdx::HeaderImage header{};
  if (file.ReadAt(0, header.data(), header.size()) != 0) return definitions;
  // The count comes from the file, so it is capped at MaxTags before it drives the loop.
  const int count = std::min<int>(mdx::TagCount(header), mdx::MaxTags);
  for (int i = 1; i <= count; ++i) {
    mdx::AnchorImage anchor{};
    if (file.ReadAt(uint64_t{mdx::TagAnchorBlock(header, i)} * mdx::BlockSize, anchor.data(),
                    anchor.size()) != 0)
      continue;
    std::string key, forText;
    // A tag whose texts cannot be read is skipped alone; the tags after it are still listed.
    if (!mdx::AnchorText(anchor, mdx::anchor::KeyText, key)) continue;
    if (anchor[mdx::anchor::HasFor] && !mdx::AnchorText(anchor, mdx::anchor::ForText, forText))
      continue;
    const std::string tagName = TrimBoth(mdx::TagName(header, i));
    key = TrimBoth(key);
    if (tagName.empty() || key.empty()) continue;
    const bool descending = (anchor[mdx::anchor::FormatBits] & mdx::anchor::DescendingBit) != 0;
    const bool unique = (anchor[mdx::anchor::FormatBits] & mdx::anchor::UniqueBit) != 0;
    definitions.push_back({tagName, key, TrimBoth(forText), descending, unique});
  }
  return definitions;
}

void ReadTagList(vcl::TStrings& list, std::string_view name) {
  list.Clear();
  for (const TagDefinition& def : ReadTagDefinitions(name)) {
    // The flags precede the key because a key expression may itself contain commas: an ascending
    // unique tag gives "NAME,F,T,key".
    list.Add(def.name + (def.descending ? ",T," : ",F,") + (def.unique ? "T," : "F,") +
             def.keyExpression);
    list.Add(def.forCondition);
  }
}

// out must hold 455 bytes. Longer texts are cut without notice: a 12-character name keeps 10.
void EncodeTagDefinition(const TagDefinition& def, uint8_t* out) {
  std::memset(out, 0, TagDefinitionSize);
  const auto counted = [&](size_t at, const std::string& text, size_t capacity) {
    const size_t n = std::min(text.size(), capacity);
    out[at] = static_cast<uint8_t>(n);
    std::memcpy(out + at + 1, text.data(), n);
  };
  counted(0, def.name, 10);
  counted(11, def.keyExpression, 220);
  counted(232, def.forCondition, 220);
  out[453] = def.descending ? 1 : 0;
  out[454] = def.unique ? 1 : 0;
}

// Stored counts are capped by field, so a name count of 200 yields 10 characters and never runs
// into the key at offset 11.
TagDefinition DecodeTagDefinition(const uint8_t* bytes) {
  const auto counted = [&](size_t at, size_t capacity) {
    return std::string(reinterpret_cast<const char*>(bytes + at + 1),
                       std::min<size_t>(bytes[at], capacity));
  };
  return {counted(0, 10), counted(11, 220), counted(232, 220), bytes[453] != 0, bytes[454] != 0};
}

}  // namespace vorel
