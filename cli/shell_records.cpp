// The dot prompt's record commands with scope clauses: LIST and DISPLAY [fields] [FOR c]
// [WHILE c] [NEXT n], REPLACE f WITH expression[, ...] and DELETE / RECALL with the same clauses.
// Changes on a shared table take the record's lock around each record's change.
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/listing.h"
#include "cli/shell.h"
#include "cli/shell_scope.h"
#include "runtime/hooks.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

// Whether a value of the expression's type may be stored in the field.
bool Fits(char fieldType, char valueType) {
  switch (fieldType) {
    case 'N':
    case 'F':
      return valueType == 'N';
    case 'M':
      return valueType == 'C' || valueType == 'M';
    default:
      // A text into a date field is read as a date (YYYY-MM-DD), as the tool reads dates.
      return fieldType == valueType || (fieldType == 'C' && valueType == 'M') ||
             (fieldType == 'D' && valueType == 'C');
  }
}

struct Assignment {
  const FieldInfo* field;
  std::unique_ptr<Expression> value;
};

// The stored form of the value for its field; text longer than a character field is cut, as
// dBASE cuts it; a memo gets a new block in the memo file.
std::string StoredValue(const Assignment& assignment) {
  const FieldInfo& field = *assignment.field;
  const FieldValue value = assignment.value->Value();
  if (value.kind == ValueKind::Null) return std::string(field.length, ' ');
  if (field.type == 'M') {
    const std::string text = EncodeText(value.text, "REPLACE " + DecodeText(field.name));
    return StoredMemoBlock(field, text.empty() ? 0 : MemoHooks.AddMemo(text));
  }
  if (field.type == 'C') {
    std::string stored = EncodeText(value.text, "REPLACE " + DecodeText(field.name));
    stored.resize(field.length, ' ');
    return stored;
  }
  return StoredFormOf(field, value.text);
}

}  // namespace

void Shell::List(std::string_view rest, bool wholeTable) {
  const std::string command = wholeTable ? "LIST" : "DISPLAY";
  const TableView table = InUse(command);
  Output out("");
  if (!wholeTable && Upper(rest).starts_with("STRU")) {
    WriteStructure(table, out);
    out.Finish();
    return;
  }
  const Scope scope = ParseScope(rest, command);
  Selection selection;
  selection.fields = scope.head;
  RecordRows rows(table, SelectedColumns(table, selection), true, out);
  VisitScope(scope, wholeTable, command, [&rows] { rows.Add(); });
  out.Finish();
}

void Shell::ReplaceFields(std::string_view rest) {
  const TableView table = InUse("REPLACE");
  const Scope scope = ParseScope(rest, "REPLACE");
  if (scope.head.empty()) throw ToolError("REPLACE field WITH expression[, ...] [FOR condition]");
  std::vector<Assignment> assignments;
  for (std::string_view item : ExpressionItems(scope.head)) {
    const std::string upper = Upper(item);
    const size_t with = upper.find(" WITH ");
    if (with == std::string::npos)
      throw ToolError("REPLACE: \"" + std::string(item) + "\" is not \"field WITH expression\"");
    const FieldInfo& field = table.Fields()[table.FieldIndex(Trim(item.substr(0, with))) - 1];
    if (field.type == 'M' && !MemoHooks.Present())
      throw ToolError("REPLACE: memo fields need the memo layer, which this build does not have");
    auto value = std::make_unique<Expression>(std::string(Trim(item.substr(with + 6))), "REPLACE");
    if (!Fits(field.type, value->Type()))
      throw ToolError("REPLACE: field " + DecodeText(field.name) + " is of type " +
                      std::string(1, field.type) + ", the value of " +
                      std::string(Trim(item.substr(with + 6))) + " is of type " +
                      std::string(1, value->Type()) + " (data type mismatch)");
    assignments.push_back({&field, std::move(value)});
  }
  if (scope.forCondition.empty() && scope.whileCondition.empty() && !scope.next && !scope.all &&
      !scope.rest && (dEOF() || RecNo() < 1))
    throw ToolError("REPLACE: no current record");
  int64_t count = 0;
  VisitScope(scope, false, "REPLACE", [&] {
    // The lock reads the record afresh; the values are computed from that record.
    UnderLock(false, [&] {
      std::vector<std::string> stored;
      for (const Assignment& assignment : assignments) stored.push_back(StoredValue(assignment));
      for (size_t i = 0; i < assignments.size(); ++i)
        stored[i].copy(table.File().recordBuffer + assignments[i].field->offset,
                       assignments[i].field->length);
      RawToTyped();
      Replace();
    });
    ++count;
  });
  Say(Counted(count, "record") + " replaced\n");
}

void Shell::ChangeDeletion(std::string_view rest, bool deleted) {
  const std::string command = deleted ? "DELETE" : "RECALL";
  const TableView table = InUse(command);
  const Scope scope = ParseScope(rest, command);
  if (!scope.head.empty())
    throw ToolError(command + " [FOR condition]: \"" + scope.head + "\" is not understood");
  int64_t count = 0;
  // Only the records whose mark changes are written and counted.
  VisitScope(scope, false, command, [&] {
    if (table.Deleted() == deleted) return;
    UnderLock(false, [deleted] { deleted ? DeleteRec() : RecallRec(); });
    ++count;
  });
  Say(Counted(count, "record") + (deleted ? " deleted\n" : " recalled\n"));
}

}  // namespace vorel::cli
