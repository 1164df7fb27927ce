// Columns of fields and of expressions, and the compiled expressions behind them.
#include "cli/columns.h"

#include <algorithm>
#include <cctype>

#include "cli/plugins.h"
#include "cli/shell.h"
#include "runtime/hooks.h"

namespace vorel::cli {

Expression::Expression(const std::string& text, const std::string& context) {
  if (!ParserHooks.AssignExpr || !ParserHooks.FreeExpr || !ParserHooks.Evaluate)
    throw ToolError(context + " needs the expression layer, which this build does not have");
  expression_ = ParserHooks.AssignExpr(EncodeText(text, context));
  if (expression_ == nullptr) throw ToolError(context + ": \"" + text + "\" does not compile");
}

Expression::~Expression() {
  ParserHooks.FreeExpr(expression_);
}

char Expression::Type() const {
  return ExpressionType(*expression_);
}

FieldInfo Expression::Shape() const {
  FieldInfo shape;
  shape.type = Type() == 'M' ? 'C' : Type();
  shape.length = ExpressionWidth(*expression_);
  shape.decimals = static_cast<uint8_t>(ExpressionDecimals(*expression_));
  return shape;
}

const void* Expression::Evaluate() const {
  return ParserHooks.Evaluate(expression_);
}

FieldValue Expression::Value() const {
  FieldValue value = ExpressionResult(*expression_, Evaluate());
  if (value.kind == ValueKind::Text)
    while (!value.text.empty() && value.text.back() == ' ') value.text.pop_back();
  return value;
}

namespace {

std::string_view TrimmedView(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// "expression AS name": the expression and the name (empty without AS).
std::pair<std::string, std::string> SplitAs(std::string_view item) {
  const size_t blank = item.find_last_of(' ');
  if (blank == std::string_view::npos) return {std::string(item), ""};
  const std::string_view head = TrimmedView(item.substr(0, blank));
  const size_t before = head.find_last_of(' ');
  if (before == std::string_view::npos) return {std::string(item), ""};
  std::string word(head.substr(before + 1));
  for (char& c : word) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (word != "AS") return {std::string(item), ""};
  return {std::string(TrimmedView(head.substr(0, before))), std::string(item.substr(blank + 1))};
}

bool IsBareName(std::string_view text) {
  for (const char c : text)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
          static_cast<unsigned char>(c) >= 0x80))
      return false;
  return true;
}

}  // namespace

std::vector<SelectedColumn> SelectedColumns(const TableView& table, const Selection& selection) {
  std::vector<SelectedColumn> columns;
  if (selection.fields.empty()) {
    for (const FieldInfo& field : table.Fields())
      columns.push_back({DecodeText(field.name), &field, nullptr, field});
    return columns;
  }
  for (std::string_view item : ExpressionItems(selection.fields)) {
    const auto [text, name] = SplitAs(TrimmedView(item));
    if (text.empty())
      throw ToolError("--fields: an empty field name in \"" + selection.fields + "\"");
    SelectedColumn column;
    if (IsBareName(text)) {  // a name that is no field is reported as such
      column.field = &table.Fields()[static_cast<size_t>(table.FieldIndex(text) - 1)];
      column.shape = *column.field;
      column.name = DecodeText(column.field->name);
    } else {
      column.expression = std::make_shared<Expression>(text, "--fields");
      column.shape = column.expression->Shape();
      column.name = text;
    }
    if (!name.empty()) column.name = name;
    columns.push_back(std::move(column));
  }
  return columns;
}

FieldValue ColumnValue(const TableView& table, const SelectedColumn& column) {
  FieldValue value;
  ColumnValueInto(table, column, value);
  return value;
}

void ColumnValueInto(const TableView& table, const SelectedColumn& column, FieldValue& value) {
  if (column.field != nullptr)
    CurrentValueInto(table, *column.field, value);
  else
    value = column.expression->Value();
}

void RequireMemoLayerFor(const std::vector<SelectedColumn>& columns) {
  std::vector<const FieldInfo*> fields;
  for (const SelectedColumn& column : columns)
    if (column.field != nullptr) fields.push_back(column.field);
  RequireMemoLayerFor(fields);
}

std::vector<std::string> DistinctNames(std::vector<std::string> names, bool ignoreCase) {
  std::vector<std::string> seen;
  const auto taken = [&](const std::string& name) {
    return std::any_of(seen.begin(), seen.end(), [&](const std::string& other) {
      return ignoreCase ? SameFieldName(other, name) : other == name;
    });
  };
  for (std::string& name : names) {
    const std::string original = name;
    for (int n = 2; taken(name); ++n) name = original + "_" + std::to_string(n);
    if (name != original)
      ShowFailure("vorel: ",
                  "field name " + original + " repeats; this one is exported as " + name);
    seen.push_back(name);
  }
  return names;
}

}  // namespace vorel::cli
