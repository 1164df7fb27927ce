#pragma once
// Which records and fields a command visits: --fields, --deleted and --for, in the work area's
// order.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/field_text.h"
#include "cli/table.h"

namespace vorel::cli {

struct Selection {
  std::string fields;         // "A,B"; empty: every field
  bool deleted = false;       // deleted records too
  std::string forExpression;  // a dBASE condition; empty: every record
  // The query controls of list and export, applied in this order after the condition.
  std::string tag;               // a production-index tag's order; empty: table order
  std::string sort;              // a dBASE expression to sort by; empty: the order above
  bool descending = false;       // the sort from the greatest key down
  int64_t offset = 0;            // records passed over first
  std::optional<int64_t> limit;  // at most this many records
};

void AddSelectionOptions(CLI::App& command, Selection& selection);
// --tag, --sort, --desc, --offset and --limit.
void AddQueryOptions(CLI::App& command, Selection& selection);

// A logical condition (UTF-8) compiled by the expression layer, for a work area's filter; the
// caller frees it with ParserHooks.FreeExpr. ToolError names context when the build has no
// expression layer or the condition is not logical.
CompiledExpr* CompileCondition(const std::string& condition, const std::string& context);

// The fields named by the selection (or all), in the order given.
std::vector<const FieldInfo*> SelectedFields(const TableView& table, const Selection& selection);

// Calls visit on every selected record, current in the work area, with a progress bar labelled
// with label (none when empty). The condition is compiled by the expression layer and applied as
// the work area's filter; ToolError when the build has no expression layer. Then the query
// controls: the tag's order, the sort, the offset and the limit.
void ForEachRecord(const TableView& table, const Selection& selection, const std::string& label,
                   const std::function<void()>& visit);

// A field's value in the current record. A memo field gives its text through the memo layer
// (read whole, byte for byte), or its bytes as Binary when they are not text; without the layer,
// its block number.
FieldValue CurrentValue(const TableView& table, const FieldInfo& field);
// The same into value, keeping its storage.
void CurrentValueInto(const TableView& table, const FieldInfo& field, FieldValue& value);

// A value as list and the shell show it: a binary memo as "<binary memo, type 0, 1234 bytes>".
std::string ShownText(const FieldValue& value);

// The stored bytes of the memo at a block of the current work area's memo file, through the
// memo layer (which reports a block outside the file).
std::string MemoText(int32_t block);

// ToolError when a memo field is among the fields and the memo layer is absent (its text cannot
// be read or written then).
void RequireMemoLayerFor(const std::vector<const FieldInfo*>& fields);

}  // namespace vorel::cli
