// A tag's definition checked and compiled, its anchor and tag entry once it is built (the build
// itself is in build_tags.cpp; MakeIndex, which creates the file and replaces the old one, in
// make_index.cpp); Reindex rebuilds the open index.
#include <algorithm>
#include <cstring>

#include "indexes/build_tags.h"
#include "platform/names.h"
#include "platform/system.h"
#include "runtime/vrutils.h"

namespace vorel {

namespace {

constexpr size_t MaxTagName = mdx::tag::NameCapacity - 1;

[[noreturn]] void TagFailure(uint16_t code, const std::string& message) {
  RaiseIndexError(code, message + " [AddIndexTag()]");
}

// Compiles a tag's key expression; a text that does not compile is refused with the compiler's
// own code and message and the tag's name.
CompiledExpr* CompileKey(const std::string& name, const std::string& text) {
  CompiledExpr* expr = nullptr;
  {
    const QuietErrors quiet;
    expr = AssignExpr(text);
  }
  if (expr) return expr;
  const uint16_t code = LastError != 0 ? LastError : ErrorCode::ExpressionError;
  TagFailure(code, "Invalid key expression for " + name + ": " + TakeErrorMsg());
}

}  // namespace

void TagBuild::FailWithLastError() {
  failure = LastError != 0 ? LastError : ErrorCode::InternalError;
  message = LastErrorMsg;
}

std::unique_ptr<TagDescriptor> PrepareTag(const IndexState& index, const TagDefinition& def,
                                          const std::vector<TagBuild>& earlier) {
  LastError = 0;
  const std::string name = AnsiUpper(TrimBoth(def.name));
  // The tag table keeps 10 characters: a longer name would be cut into another one.
  if (name.size() > MaxTagName)
    TagFailure(ErrorCode::InvalidParameter,
               "Tag name longer than " + std::to_string(MaxTagName) + " characters: " + name);
  // The tag table as it will be once the earlier definitions are entered.
  std::vector<std::string> names;
  for (int i = 1; i <= mdx::TagCount(index.header); ++i)
    names.push_back(mdx::TagName(index.header, i));
  for (const TagBuild& build : earlier)
    if (build.tag && std::find(names.begin(), names.end(), build.tag->name) == names.end())
      names.push_back(build.tag->name);
  const bool replaces = std::find(names.begin(), names.end(), name) != names.end();
  if (!replaces && names.size() >= mdx::MaxTags)
    TagFailure(ErrorCode::InvalidParameter, "Too many tags (47) for tag " + name);
  std::string forText = TrimBoth(def.forCondition);
  if (!forText.empty())
    if (const uint16_t code = CheckExpr(forText, false))
      TagFailure(code, "Invalid FOR expression for " + name);
  auto tag = std::make_unique<TagDescriptor>();
  tag->name = name;
  tag->keyExpr = CompileKey(name, def.keyExpression);
  const char type = tag->keyExpr->resultType;
  if (type != 'C' && type != 'N' && type != 'D')
    TagFailure(ErrorCode::InternalError, "Wrong parser return type");
  const size_t length = type == 'C' ? CharacterValueLength(index, *tag) : type == 'N' ? 12 : 8;
  if (length < 1 || length > mdx::MaxKeyLength)
    TagFailure(ErrorCode::InvalidSize, "Incorrect key length: Must be 1 to 100.");
  tag->shape.type = type;
  tag->shape.keyLength = static_cast<uint16_t>(length);
  tag->shape.entryLength = mdx::EntryLengthFor(tag->shape.keyLength);
  tag->shape.maxKeys = mdx::MaxKeysFor(tag->shape.entryLength);
  tag->shape.descending = def.descending;
  tag->shape.unique = def.unique;
  tag->keyText = def.keyExpression;
  if (!forText.empty()) {
    tag->forExpr = AssignExpr(forText);
    if (!tag->forExpr) throw EVorelError(ErrorText(LastError));
    tag->hasFor = true;
    tag->forText = forText;
  }
  return tag;
}

void EnterTag(IndexState& index, TagBuild& build) {
  const TagDescriptor& tag = *build.tag;
  mdx::AnchorImage kept{};
  mdx::SetAnchorRoot(kept, build.root);
  mdx::WriteKeyShape(kept, tag.shape);
  mdx::SetAnchorText(kept, mdx::anchor::KeyText, tag.keyText);
  if (tag.hasFor) {
    kept[mdx::anchor::HasFor] = 1;
    kept[mdx::anchor::KeysPresent] = build.anyQualified ? 1 : 0;
    mdx::SetAnchorText(kept, mdx::anchor::ForText, tag.forText);
  }
  mdx::NodeImage anchor{};
  std::memcpy(anchor.data(), kept.data(), kept.size());
  if (const uint16_t code = index.file.WriteAt(uint64_t{build.anchorBlock} * mdx::BlockSize,
                                               anchor.data(), anchor.size()))
    RaiseIndexError(code, " [MakeIndex]");
  mdx::AddTagEntry(index.header, tag.name, build.anchorBlock, tag.shape.type);
  index.headerChanged = true;
}

// Creates the file with an empty header.
uint16_t CreateMdxHeader(IndexState& index, const WorkArea& wa) {
  if (const uint16_t code = index.file.Create(index.path, platform::Share::DenyAll)) return code;
  const platform::CalendarDate today = platform::Today();
  mdx::InitHeader(index.header, BaseName(wa.file.path), today.year, today.month, today.day);
  const uint16_t code = index.file.WriteAt(0, index.header.data(), index.header.size());
  index.fileBlocks = mdx::FirstNodeBlock;
  index.headerChanged = false;
  return code;
}

void Reindex() {
  LastError = 0;
  if (CheckInUse("Reindex")) return;
  WorkArea& wa = *CurrentWorkArea();
  IndexState* index = IndexOf(wa);
  if (!index || !index->Slot(1)) {
    SetError(ErrorCode::IndexFileNotOpen, "Index not open. (DBF=" + wa.file.path + ") [Reindex]");
    return;
  }
  const std::string path = index->path;
  const std::string controlling = index->Slot(1)->name;
  std::vector<TagDefinition> list;
  for (int i = 1; i <= mdx::TagCount(index->header); ++i) {
    const TagDescriptor* tag = nullptr;
    for (int slot = 1; slot <= mdx::MaxTags; ++slot)
      if (index->Slot(slot) && index->Slot(slot)->tagNumber == i) tag = index->Slot(slot);
    if (!tag) continue;
    list.push_back(
        {tag->name, tag->keyText, tag->forText, tag->shape.descending, tag->shape.unique});
  }
  if (MakeIndex(list, path) && SetIndexTo(path)) SetOrderToTag(controlling);
}

}  // namespace vorel
