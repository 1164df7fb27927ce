#pragma once
// The columns list and export write: fields of the table, or dBASE expressions evaluated on each
// record, each under a name ("TITLE, YEAR(PREMIERE) AS Y").
#include <memory>
#include <string>
#include <vector>

#include "cli/records.h"

namespace vorel::cli {

// A compiled dBASE expression (UTF-8 text) of the current table, freed with the object.
// ToolError names context when the build has no expression layer or the text does not compile.
class Expression {
 public:
  Expression(const std::string& text, const std::string& context);
  ~Expression();
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  char Type() const;
  // The value's shape: its type, width (0 when not known) and decimals.
  FieldInfo Shape() const;
  // Runs it on the current records; nullptr when the engine reports a failure without raising.
  const void* Evaluate() const;
  // The value as the tool shows it (C without its trailing blanks).
  FieldValue Value() const;

 private:
  CompiledExpr* expression_ = nullptr;
};

struct SelectedColumn {
  std::string name;                        // UTF-8, as written above the column
  const FieldInfo* field = nullptr;        // a field of the table, or else
  std::shared_ptr<Expression> expression;  // an expression
  FieldInfo shape;                         // the field, or the shape of the expression's values
};

// The columns the selection's --fields names (every field when empty), in the order given: a
// field name, or an expression, each optionally followed by AS name.
std::vector<SelectedColumn> SelectedColumns(const TableView& table, const Selection& selection);

// The column's value in the current record.
FieldValue ColumnValue(const TableView& table, const SelectedColumn& column);
// The same into value, keeping its storage (a field's value; an expression's is made anew).
void ColumnValueInto(const TableView& table, const SelectedColumn& column, FieldValue& value);

// ToolError when a memo field is among the columns and the memo layer is absent.
void RequireMemoLayerFor(const std::vector<SelectedColumn>& columns);

// Names made distinct for a format that needs them so (JSON members, SQL columns): a repeated name
// gets _2, _3, ... (a name no column has), and standard error says so. ignoreCase: names that
// differ in the case of ASCII letters alone count as the same (SQL).
std::vector<std::string> DistinctNames(std::vector<std::string> names, bool ignoreCase = false);

}  // namespace vorel::cli
