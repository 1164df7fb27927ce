// The production index: its tags, and adding one.
#include <algorithm>

#include "api/api_internal.h"
#include "indexes/vrndx.h"
#include "platform/codepage.h"
#include "platform/file.h"

namespace vorel {

namespace {

std::string IndexPath(const detail::TableState& state) {
  return ForceExtension(state.Area().file.path, "MDX");
}

std::vector<TagDef> TagsOf(const std::vector<TagDefinition>& definitions) {
  std::vector<TagDef> tags;
  for (const TagDefinition& def : definitions)
    tags.push_back({def.name, def.keyExpression, def.forCondition, def.descending, def.unique});
  return tags;
}

// Opens the production index again, in table order; 0 or the engine's code.
uint16_t ReopenIndex(detail::TableState& state) {
  state.hasIndex = false;
  state.order.clear();
  if (!platform::FileExists(IndexPath(state))) return 0;
  if (!SetIndexTo("")) return LastError != 0 ? LastError : ErrorCode::IndexFileNotOpen;
  Set_Order_To(0);
  state.hasIndex = LastError == 0;
  return LastError;
}

// The tags of the production index. The file is read closed: an exclusive table holds its index
// file alone.
Result<std::vector<TagDefinition>> ReadTags(detail::TableState& state) {
  if (!state.hasIndex) return std::vector<TagDefinition>();
  const std::string order = state.order;
  CloseIndex();
  std::vector<TagDefinition> definitions = ReadTagDefinitions(IndexPath(state));
  VOREL_RETURN_IF_FAILED(ReopenIndex(state));
  VOREL_RETURN_IF_FAILED(state.UseOrder(order));
  return definitions;
}

}  // namespace

Result<std::vector<TagDef>> Table::tags() {
  return detail::Guarded<Result<std::vector<TagDef>>>(
      state_, [](detail::TableState& state) -> Result<std::vector<TagDef>> {
        Result<std::vector<TagDefinition>> definitions = ReadTags(state);
        if (!definitions) return definitions.error();
        return TagsOf(*definitions);
      });
}

Result<void> Table::createTag(const TagDef& tag) {
  return detail::Guarded<Result<void>>(state_, [&](detail::TableState& state) -> Result<void> {
    WorkArea& wa = state.Area();
    if (!wa.exclusive)
      return detail::MakeError(ErrorCode::ExclusiveUseRequired,
                               "creating tag " + tag.name + " of " + state.path);
    Result<std::vector<TagDefinition>> read = ReadTags(state);
    if (!read) return read.error();
    std::vector<TagDefinition> definitions = std::move(read).value();
    const TagDefinition added{platform::AnsiUpperString(tag.name), tag.key, tag.forCondition,
                              tag.descending, tag.unique};
    const auto same =
        std::find_if(definitions.begin(), definitions.end(),
                     [&](const TagDefinition& old) { return old.name == added.name; });
    if (same != definitions.end())
      *same = added;
    else
      definitions.push_back(added);
    if (state.hasIndex) CloseIndex();
    state.hasIndex = false;
    state.order.clear();
    const bool built = MakeIndex(definitions, "");
    const SavedError failure;
    // The index that is there now (the old one when the build failed) is open again.
    (void)ReopenIndex(state);
    failure.Restore();
    if (!built) return detail::LastEngineError();
    // Other xBase programs open a table's production index only when its header says so.
    SetProductionIndexFlagIn(wa, true);
    VOREL_RETURN_IF_FAILED(LastError);
    return {};
  });
}

}  // namespace vorel
