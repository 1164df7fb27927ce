// What the tool asks of the index layer: the production index checked, built tag by tag and
// rebuilt, an index opened and a controlling tag chosen, and key search.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "cli/plugins.h"
#include "cli/progress.h"
#include "cli/table.h"
#include "cli/tool.h"
#include "indexes/vrndx.h"
#include "platform/file.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {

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

}  // namespace

void RaiseLastError() {
  const std::string text = LastErrorText();
  RaiseVorelError(text.empty() ? ErrorText(LastError) : text);
}

namespace {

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

[[noreturn]] void RefuseWithoutIndexes(const std::string& what) {
  throw ToolError(what + " needs the index layer, which this build does not have");
}

namespace {

std::string ProductionIndexPath() {
  return ForceExtension(CurrentWorkArea()->file.file.Path(), "MDX");
}

// Opens the production index; the engine's code and text when it refuses (empty when it opened).
std::string OpenFailure() {
  std::string failure;
  try {
    OpenProductionIndex();
    if (LastError != 0) failure = LastErrorText();
  } catch (const EVorelError& e) {
    failure = e.Message();
  }
  LastError = 0;
  return OneLine(failure);
}

}  // namespace

IndexReport CheckProductionIndex() {
  IndexReport report;
  const WorkArea* area = CurrentWorkArea();
  if (area == nullptr) return report;
  if (!area->productionIndex && !platform::FileExists(ProductionIndexPath())) return report;
  report.checked = true;
  const std::string failure = OpenFailure();
  if (!failure.empty()) report.problems.push_back("the engine cannot open the index: " + failure);
  // An index the engine refused is walked from the file's bytes alone.
  const IndexCheck check =
      CurrentWorkArea()->productionIndex ? CheckIndex() : CheckIndexFile(ProductionIndexPath());
  report.problems.insert(report.problems.end(), check.problems.begin(), check.problems.end());
  for (const CheckedTag& tag : check.tags)
    report.tags.push_back(
        {tag.name, tag.keyExpression, tag.forCondition, tag.descending, tag.unique});
  return report;
}

bool RebuildProductionIndex(const std::string& progressLabel) {
  const std::string path = ProductionIndexPath();
  if (!platform::FileExists(path)) throw ToolError(path + ": no production index file");
  // The tags the file defines, read from its header and anchors: a damaged tree (which the
  // engine may refuse to open) is rebuilt as well.
  const std::vector<TagDefinition> tags = ProductionTags();
  if (tags.empty()) throw ToolError(path + ": no tag definition can be read");
  CloseIndex();
  LastError = 0;
  BuildProgress progress(progressLabel, tags.size());
  if (!MakeIndex(tags, "")) RaiseLastError();
  return true;
}

namespace {

TagDefinition DefinitionOf(const IndexTag& tag) {
  return {tag.name, tag.key, tag.forCondition, tag.descending, tag.unique};
}

// Builds the production index of exactly these tags; the new file replaces the old one whole.
void BuildProductionIndexOf(const std::vector<TagDefinition>& tags,
                            const std::string& progressLabel) {
  CloseIndex();
  BuildProgress progress(progressLabel, tags.size());
  if (!MakeIndex(tags, "")) RaiseLastError();
  // Other xBase programs open a table's production index only when its header says it has one.
  SetProductionIndexFlag(true);
}

}  // namespace

size_t AddProductionTag(const IndexTag& tag, const std::string& progressLabel) {
  CheckTagExpressions(tag);
  const TagDefinition added = DefinitionOf(tag);
  std::vector<TagDefinition> tags = ProductionTags();
  const auto same = std::find_if(tags.begin(), tags.end(),
                                 [&](const TagDefinition& old) { return old.name == tag.name; });
  if (same != tags.end())
    *same = added;
  else
    tags.push_back(added);
  BuildProductionIndexOf(tags, progressLabel);
  return tags.size();
}

void ReplaceProductionIndex(const std::vector<IndexTag>& tags, const std::string& progressLabel) {
  std::vector<TagDefinition> definitions;
  for (const IndexTag& tag : tags) {
    CheckTagExpressions(tag);
    definitions.push_back(DefinitionOf(tag));
  }
  BuildProductionIndexOf(definitions, progressLabel);
}

bool OpenTableIndex() {
  if (!OpenProductionIndex()) return false;
  Set_Order_To(0);
  return true;
}

void OpenIndexFile(std::string_view name) {
  if (name.empty()) {
    CloseIndex();
    return;
  }
  if (!SetIndexTo(name)) RaiseLastError();
}

void SelectOrder(std::string_view tagOrNumber) {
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
}

int ControllingOrder() {
  return CurrentWorkArea() == nullptr ? 0 : CurrentOrder();
}

void OrderByProductionTag(std::string_view tag) {
  if (!OpenProductionIndex()) {
    // An index file that is there but does not open says why.
    if (LastError != 0) RaiseLastError();
    throw ToolError("the table has no production index");
  }
  if (!SetOrderToTag(tag)) RaiseMissingTag(tag, "the production index");
}

void AdviseRepairOfDamagedIndex(const std::string& file, const std::function<void()>& run) {
  try {
    run();
  } catch (const EVorelError& e) {
    // The code is read from the text: the walk's clean-up may have cleared LastError.
    if (!e.Message().starts_with(ErrorText(ErrorCode::CorruptedIndexFile))) throw;
    throw ToolError(OneLine(e.Message()) + "\nrun `vorel check --repair " + file +
                    "` to rebuild the index");
  }
}

bool SeekKey(std::string_view key) {
  Find(key);
  if (LastError != 0) RaiseLastError();
  return IndexFound;
}

bool IndexToRebuildAfter(const TableView& table, const std::string& command) {
  if (!table.HasProductionIndex()) return false;
  const std::string refused = table.File().path + " has a production index; " + command;
  if (!OpenProductionIndex())
    throw ToolError(refused +
                    " needs its index file, which is missing (its header says there is one)");
  return true;
}

void RebuildIndexAfterChange(const TableOptions& options) {
  OpenTable table(options, TableAccess::Exclusive);
  RebuildProductionIndex("reindex");
  table.Close();
}

}  // namespace vorel::cli
