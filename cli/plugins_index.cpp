// What the tool asks of the index layer: the production index checked, built tag by tag and
// rebuilt, an index opened and a controlling tag chosen, and key search. Without the layer in
// the build, checking reports no index and the other requests are refused.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "cli/plugins.h"
#include "cli/progress.h"
#include "cli/table.h"
#include "cli/tool.h"
#include "platform/file.h"
#include "runtime/vrcommon.h"

#if __has_include("indexes/vrndx.h")
#include "indexes/vrndx.h"
#define VOREL_CLI_HAS_INDEXES 1
#endif

namespace vorel::cli {

#ifdef VOREL_CLI_HAS_INDEXES
namespace {

// Opens the index file beside the table, named like it (the production index), unless it is
// open; false when there is none.
bool OpenProductionIndex() {
  const WorkArea* area = CurrentWorkArea();
  if (area == nullptr) return false;
  if (!area->productionIndex && platform::FileExists(ForceExtension(area->file.file.Path(), "MDX")))
    SetIndexTo("");
  return static_cast<bool>(area->productionIndex);
}

// The engine reports a failure through LastError; the tool stops with it. A command that caught
// its own exception has taken the message already, so the code's text stands alone then.
void RaiseLastError() {
  const std::string text = LastErrorText();
  RaiseVorelError(text.empty() ? ErrorText(LastError) : text);
}

// The tag is missing: the engine's code with the name asked for.
[[noreturn]] void RaiseMissingTag(std::string_view tag, std::string_view where) {
  if (LastError == ErrorCode::IndexFileNotOpen) RaiseVorelError(ErrorText(LastError));
  throw ToolError(ErrorText(LastError) + ": no tag " + std::string(tag) + " in " +
                  std::string(where));
}

// Shows the index layer's build progress (a fixed number of steps per tag) for its lifetime.
class BuildProgress {
 public:
  static constexpr uint32_t StepsPerTag = 100;
  BuildProgress(const std::string& label, size_t tags)
      : progress_(label, static_cast<int64_t>(tags * StepsPerTag)) {
    SetIndexProgress([this] { progress_.Update(++done_); }, StepsPerTag);
  }
  ~BuildProgress() { SetIndexProgress(nullptr, 0); }
  BuildProgress(const BuildProgress&) = delete;
  BuildProgress& operator=(const BuildProgress&) = delete;

 private:
  Progress progress_;
  int64_t done_ = 0;
};

// The tags the production index file holds.
std::vector<TagDefinition> ProductionTags() {
  return ReadTagDefinitions(ForceExtension(CurrentWorkArea()->file.file.Path(), "MDX"));
}

// The type letter of an expression (in the table's code page); ToolError naming option when it
// does not compile.
char TypeOfExpression(const std::string& text, const std::string& option) {
  if (!ParserHooks.AssignExpr || !ParserHooks.FreeExpr)
    throw ToolError("an index needs the expression layer, which this build does not have");
  CompiledExpr* expression = ParserHooks.AssignExpr(text);
  if (expression == nullptr) throw ToolError(option + ": the expression does not compile");
  const char type = ExpressionType(*expression);
  ParserHooks.FreeExpr(expression);
  return type;
}

// Compiles a tag's key and condition before the index file is touched, so that a mistake does
// not cost the tags already built.
void CheckTagExpressions(const IndexTag& tag) {
  const char type = TypeOfExpression(tag.key, "--on");
  if (type != 'C' && type != 'N' && type != 'D')
    throw ToolError("--on: a key is text, a number or a date");
  if (!tag.forCondition.empty() && TypeOfExpression(tag.forCondition, "--for") != 'L')
    throw ToolError("--for: the condition is not logical");
}

}  // namespace
#endif

[[noreturn]] void RefuseWithoutIndexes(const std::string& what) {
  throw ToolError(what + " needs the index layer, which this build does not have");
}

IndexReport CheckProductionIndex() {
  IndexReport report;
#ifdef VOREL_CLI_HAS_INDEXES
  if (!OpenProductionIndex()) return report;
  const IndexCheck check = CheckIndex();
  report.checked = true;
  report.problems = check.problems;
  for (const CheckedTag& tag : check.tags)
    report.tags.push_back(
        {tag.name, tag.keyExpression, tag.forCondition, tag.descending, tag.unique});
#endif
  return report;
}

bool RebuildProductionIndex([[maybe_unused]] const std::string& progressLabel) {
#ifdef VOREL_CLI_HAS_INDEXES
  if (!OpenProductionIndex()) return false;
  BuildProgress progress(progressLabel, ProductionTags().size());
  Reindex();
  if (LastError != 0) RaiseLastError();
  return true;
#else
  return false;
#endif
}

size_t AddProductionTag([[maybe_unused]] const IndexTag& tag,
                        [[maybe_unused]] const std::string& progressLabel) {
#ifdef VOREL_CLI_HAS_INDEXES
  CheckTagExpressions(tag);
  const TagDefinition added{tag.name, tag.key, tag.forCondition, tag.descending, tag.unique};
  std::vector<TagDefinition> tags = ProductionTags();
  const auto same = std::find_if(tags.begin(), tags.end(),
                                 [&](const TagDefinition& old) { return old.name == tag.name; });
  if (same != tags.end())
    *same = added;
  else
    tags.push_back(added);
  CloseIndex();
  BuildProgress progress(progressLabel, tags.size());
  if (!MakeIndex(tags, "")) RaiseLastError();
  // Other xBase programs open a table's production index only when its header says it has one.
  SetProductionIndexFlag(true);
  return tags.size();
#else
  RefuseWithoutIndexes("vorel index");
#endif
}

bool OpenTableIndex() {
#ifdef VOREL_CLI_HAS_INDEXES
  if (!OpenProductionIndex()) return false;
  Set_Order_To(0);
  return true;
#else
  return false;
#endif
}

void OpenIndexFile([[maybe_unused]] std::string_view name) {
#ifdef VOREL_CLI_HAS_INDEXES
  if (name.empty()) {
    CloseIndex();
    return;
  }
  if (!SetIndexTo(name)) RaiseLastError();
#else
  RefuseWithoutIndexes("SET INDEX TO");
#endif
}

void SelectOrder([[maybe_unused]] std::string_view tagOrNumber) {
#ifdef VOREL_CLI_HAS_INDEXES
  int number = -1;
  const char* end = tagOrNumber.data() + tagOrNumber.size();
  if (tagOrNumber.empty()) {
    Set_Order_To(0);
  } else if (std::from_chars(tagOrNumber.data(), end, number).ptr == end) {
    Set_Order_To(number);
  } else if (!SetOrderToTag(tagOrNumber)) {
    RaiseMissingTag(tagOrNumber, "the open index");
  }
  if (LastError != 0) RaiseLastError();
#else
  RefuseWithoutIndexes("SET ORDER TO");
#endif
}

void OrderByProductionTag([[maybe_unused]] std::string_view tag) {
#ifdef VOREL_CLI_HAS_INDEXES
  if (!OpenProductionIndex()) throw ToolError("the table has no production index");
  if (!SetOrderToTag(tag)) RaiseMissingTag(tag, "the production index");
#else
  RefuseWithoutIndexes("--tag");
#endif
}

bool SeekKey([[maybe_unused]] std::string_view key) {
#ifdef VOREL_CLI_HAS_INDEXES
  Find(key);
  if (LastError != 0) RaiseLastError();
  return IndexFound;
#else
  RefuseWithoutIndexes("SEEK");
#endif
}

bool IndexToRebuildAfter(const TableView& table, const std::string& command) {
  if (!table.HasProductionIndex()) return false;
  const std::string refused = table.File().path + " has a production index; " + command;
#ifdef VOREL_CLI_HAS_INDEXES
  if (!OpenProductionIndex())
    throw ToolError(refused +
                    " needs its index file, which is missing (its header says there is one)");
  return true;
#else
  throw ToolError(refused + " needs the index layer, which this build does not have");
#endif
}

void RebuildIndexAfterChange(const TableOptions& options) {
  OpenTable table(options, TableAccess::Exclusive);
  RebuildProductionIndex("reindex");
  table.Close();
}

}  // namespace vorel::cli
