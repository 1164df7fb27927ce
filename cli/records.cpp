// Visiting records in order with the work area's own filter and deleted-record switch, so that a
// --for condition and (later) an index order act exactly as they do for the engine's commands.
#include "cli/records.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>

#include "cli/plugins.h"
#include "cli/progress.h"
#include "cli/sorting.h"
#include "runtime/hooks.h"

namespace vorel::cli {
namespace {

// Turns a Selection into fields and records and reads values from the record the work area stands
// on. SelectedFields resolves the names into pointers to the table's own field list, so the table
// must outlive them. ForEachRecord puts the condition and the deleted-record switch in place, then
// moves the record pointer and calls visit, which takes no record and can use CurrentValue to read
// the current one.
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  // The <= gives a trailing comma an empty name of its own, so "A," is refused just as "A,,B" is.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    std::string name = list.substr(start, comma - start);
    while (!name.empty() && name.front() == ' ') name.erase(name.begin());
    while (!name.empty() && name.back() == ' ') name.pop_back();
    if (name.empty()) throw ToolError("--fields: an empty field name in \"" + list + "\"");
    names.push_back(name);
    start = comma + 1;
  }
  return names;
}

// Installs a compiled condition as the work area's filter for its lifetime.
class FilterScope {
 public:
  // With an empty condition expression_ stays null, and both constructor and destructor leave the
  // area's filter alone.
  FilterScope(WorkArea& area, const std::string& condition) : area_(area) {
    if (condition.empty()) return;
    expression_ = CompileCondition(condition, "--for");
    area_.filterExpression = expression_;
  }
  // The filter comes off the area before it is freed, so the area never points at a freed
  // expression.
  ~FilterScope() {
    if (expression_ == nullptr) return;
    area_.filterExpression = nullptr;
    ParserHooks.FreeExpr(expression_);
  }
  FilterScope(const FilterScope&) = delete;
  FilterScope& operator=(const FilterScope&) = delete;

 private:
  WorkArea& area_;
  CompiledExpr* expression_ = nullptr;
};

}  // namespace

CompiledExpr* CompileCondition(const std::string& condition, const std::string& context) {
  if (!ParserHooks.AssignExpr || !ParserHooks.FreeExpr)
    throw ToolError(context + " needs the expression layer, which this build does not have");
  CompiledExpr* expression = nullptr;
  try {
    expression = ParserHooks.AssignExpr(EncodeText(condition, context));
  } catch (const EVorelError& e) {
    // The engine says "Syntax error" for a name it cannot resolve: the name comes first.
    const std::string unresolved = UnresolvedNameOfLastExpression();
    if (unresolved.empty()) throw;
    throw ToolError(context + ": " + DecodeText(unresolved) + "\n" + e.Message());
  }
  if (expression == nullptr) {
    const std::string unresolved = UnresolvedNameOfLastExpression();
    throw ToolError(
        context + ": " +
        (unresolved.empty() ? "the condition does not compile" : DecodeText(unresolved)));
  }
  if (ExpressionType(*expression) != 'L') {
    ParserHooks.FreeExpr(expression);
    throw ToolError(context + ": \"" + condition + "\" is not a logical condition");
  }
  return expression;
}

void AddSelectionOptions(CLI::App& command, Selection& selection) {
  command.add_option("--fields", selection.fields, "Fields to show, in this order: A,B,...");
  command.add_flag("--deleted", selection.deleted, "Include deleted records");
  command.add_option("--for", selection.forExpression,
                     "Only records for which this dBASE condition holds");
}

std::vector<const FieldInfo*> SelectedFields(const TableView& table, const Selection& selection) {
  std::vector<const FieldInfo*> fields;
  if (selection.fields.empty()) {
    for (const FieldInfo& field : table.Fields()) fields.push_back(&field);
    return fields;
  }
  // FieldIndex counts from 1 and the vector from 0, hence the minus 1.
  for (const std::string& name : SplitNames(selection.fields))
    fields.push_back(&table.Fields()[static_cast<size_t>(table.FieldIndex(name) - 1)]);
  return fields;
}

void AddQueryOptions(CLI::App& command, Selection& selection) {
  command.add_option("--tag", selection.tag,
                     "Records in the order of this tag of the production index");
  command.add_option("--sort", selection.sort,
                     "Records sorted by this dBASE expression (ties keep their order)");
  command.add_flag("--desc", selection.descending, "Sort from the greatest value down");
  command.add_option("--offset", selection.offset, "Pass over this many records first")
      ->check(CLI::NonNegativeNumber);
  command.add_option("--limit", selection.limit, "At most this many records")
      ->check(CLI::NonNegativeNumber);
}

void ForEachRecord(const TableView& table, const Selection& selection, const std::string& label,
                   const std::function<void()>& visit) {
  if (selection.descending && selection.sort.empty()) throw ToolError("--desc needs --sort");
  FilterScope filter(table.Area(), selection.forExpression);
  DeletedRecordsShown shown(selection.deleted);
  if (!selection.tag.empty()) OrderByProductionTag(EncodeText(selection.tag, "--tag"));
  const int64_t limit = selection.limit.value_or(INT64_MAX);
  Progress progress(label, RecCount());
  if (!selection.sort.empty()) {
    const std::vector<int32_t> records =
        SortedRecords(selection.sort, selection.descending, progress);
    const auto from = static_cast<size_t>(
        std::min<int64_t>(selection.offset, static_cast<int64_t>(records.size())));
    const size_t to = from + static_cast<size_t>(std::min<int64_t>(
                                 limit, static_cast<int64_t>(records.size() - from)));
    for (size_t i = from; i < to; ++i) {
      GO(records[i]);
      visit();
    }
    return;
  }
  int64_t visited = 0;  // a tag's order visits record numbers out of order
  // A move that failed (a damaged index stops the table at its end) ends the walk with the
  // failure: that end is not the table's. The index layer's report was taken inside the move,
  // so its message is kept with the code here.
  const auto moved = [] {
    if (LastError != 0) RaiseVorelError(ErrorText(LastError) + "\r\n" + LastErrorMsg);
  };
  int64_t taken = 0;
  for (GoTop(), moved(); !dEOF() && taken < limit; SKIP(1), moved()) {
    progress.Update(++visited);
    if (visited <= selection.offset) continue;
    visit();
    ++taken;
  }
}

std::string MemoText(int32_t block) {
  std::optional<MemoBytes> memo = ReadMemo(block);
  return memo ? std::move(memo->bytes) : std::string();
}

namespace {

constexpr uint32_t FptTextType = 1;

// Text is what decodes in the table's page without control characters other than tab, line
// ends and form feed, and NUL bytes at its end (some writers pad a memo so); every byte stays
// as stored, CR LF included.
std::optional<std::string> MemoAsText(const MemoBytes& memo) {
  if (memo.type != FptTextType) return std::nullopt;
  std::string_view text = memo.bytes;
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f')
      return std::nullopt;
  }
  return DecodeTextStrictly(memo.bytes);
}

}  // namespace

FieldValue CurrentValue(const TableView& table, const FieldInfo& field) {
  FieldValue value;
  CurrentValueInto(table, field, value);
  return value;
}

void CurrentValueInto(const TableView& table, const FieldInfo& field, FieldValue& value) {
  ValueInto(field, table.Stored(field), value);
  if (field.type != 'M' || !MemoHooks.Present() || value.kind != ValueKind::Number) return;
  int32_t block = 0;
  std::from_chars(value.text.data(), value.text.data() + value.text.size(), block);
  std::optional<MemoBytes> memo = ReadMemo(block);
  if (!memo) return;
  if (std::optional<std::string> text = MemoAsText(*memo))
    value = {ValueKind::Text, *std::move(text), memo->type};
  else
    value = {ValueKind::Binary, std::move(memo->bytes), memo->type};
}

std::string ShownText(const FieldValue& value) {
  if (value.kind != ValueKind::Binary) return value.text;
  return "<binary memo, type " + std::to_string(value.memoType) + ", " +
         std::to_string(value.text.size()) + " bytes>";
}

void RequireMemoLayerFor(const std::vector<const FieldInfo*>& fields) {
  if (MemoHooks.Present()) return;
  for (const FieldInfo* field : fields)
    if (field->type == 'M')
      throw ToolError("field " + DecodeText(field->name) +
                      " is a memo field, which needs the memo layer (not in this build); "
                      "leave it out with --fields");
}

}  // namespace vorel::cli
