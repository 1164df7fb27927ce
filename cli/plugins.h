#pragma once
// What the tool asks of the engine's plug-in layers beyond their hooks, answered by whichever
// of them this build has.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf4.h"

namespace vorel::cli {

class TableView;
struct TableOptions;

// The block size of the memo file open with the work area's table; 0 when none is open (or the
// build has no memo layer).
uint16_t MemoBlockSize(const WorkArea& area);

// A memo's stored bytes, read whole through the memo layer, and its block type (FPT: 0 picture,
// 1 text, 2 object; DBT memos are text); nullopt when the build has no memo layer. The layer
// reports a block outside the file.
struct MemoBytes {
  std::string bytes;
  uint32_t type = 1;
};
std::optional<MemoBytes> ReadMemo(int32_t block);
// A new memo in the current work area's memo file holding exactly these bytes; its block, 0
// after the layer reported a failure; nullopt when the build has no memo layer.
std::optional<int32_t> AddMemoBytes(std::string_view bytes);

// The value of an expression (text in the current table's code page) on the current records, as
// the tool shows values: UTF-8, dates YYYY-MM-DD, logicals .T./.F.; nullopt without the
// expression layer. The layer reports an expression that does not compile.
std::optional<std::string> ExpressionValue(std::string_view text);
// After an expression failed to compile: "Unknown field NOSUCH" (or alias, function) when a name
// resolved to nothing, else empty.
std::string UnresolvedNameOfLastExpression();
// A value Evaluate left for a compiled expression, as the tool shows values (a C value keeps its
// blanks); Null for nullptr.
struct FieldValue;
FieldValue ExpressionResult(const CompiledExpr& expression, const void* result);

struct IndexTag {
  std::string name, key, forCondition;
  bool descending = false;
  bool unique = false;
};
struct IndexReport {
  bool checked = false;  // false: no index open (or no index layer in the build)
  std::vector<IndexTag> tags;
  std::vector<std::string> problems;
};
// The production index of the current work area (opened when the file beside the table exists),
// checked by the index layer: every tag's B-tree, and each tag against the table's records.
IndexReport CheckProductionIndex();

// Rebuilds every tag of the production index of the current work area, with a progress bar
// labelled progressLabel on a terminal (none when empty); false when there is none (or no index
// layer).
bool RebuildProductionIndex(const std::string& progressLabel = "");

// Adds a tag to the production index of the current work area (open exclusively), building the
// index file when it is missing and replacing a tag of the same name (tag.name in capitals, as
// index files store names) in its place; answers the number of tags. The key and condition (in the
// table's code page) are compiled before the file is touched. The index is left closed.
size_t AddProductionTag(const IndexTag& tag, const std::string& progressLabel);
// Builds the production index of the current table with exactly these tags (checked first); the
// new index replaces the old file whole, so a failure or a kill leaves the old one in place.
void ReplaceProductionIndex(const std::vector<IndexTag>& tags, const std::string& progressLabel);

// USE: opens the production index of the current work area when its file lies beside the table,
// in natural order, so that changes reach its tags; false when there is none (or no index layer).
bool OpenTableIndex();
// SET INDEX TO: opens an index file of the current work area (the production index for the
// table's own name); an empty name closes it.
void OpenIndexFile(std::string_view name);
// SET ORDER TO: a tag by name or by number; empty or 0 is the natural order.
void SelectOrder(std::string_view tagOrNumber);
// The controlling tag's number in the current work area; 0 in record order.
int ControllingOrder();
// Opens the production index of the current work area and makes the tag the controlling one;
// ToolError when there is no index or no such tag.
void OrderByProductionTag(std::string_view tag);
// The engine reports a failure through LastError; the tool stops with it. A command that caught
// its own exception has taken the message already, so the code's text stands alone then.
[[noreturn]] void RaiseLastError();
// Runs a walk in index order; a damaged index (the engine's corrupted-index code) stops it with
// the engine's message and the command that rebuilds the index.
void AdviseRepairOfDamagedIndex(const std::string& file, const std::function<void()>& run);
// SEEK: moves to the first record whose key of the controlling tag starts with key (the stored
// form: text in the table's code page, numbers as digits); answers whether one was found.
bool SeekKey(std::string_view key);

// For a command that writes records past the index layer (pack, import): false when the table
// in the current work area has no production index; true when it has one that opens and can be
// rebuilt afterwards with RebuildIndexAfterChange. ToolError naming command when the build has
// no index layer or the header's flag names an index file that is missing; an index file that
// does not open stops with the engine's error. Either way before anything is written.
bool IndexToRebuildAfter(const TableView& table, const std::string& command);
// Opens the table exclusively again (it was closed after the change) and rebuilds its
// production index.
void RebuildIndexAfterChange(const TableOptions& options);

// The requests above without the index layer in the build: ToolError naming what was asked.
[[noreturn]] void RefuseWithoutIndexes(const std::string& what);

// The type letter of a compiled expression's value ('C', 'N', 'L', 'D' or 'M').
char ExpressionType(const CompiledExpr& expression);
// The decimals a numeric expression's value is shown with, as a dBASE prompt shows them.
int ExpressionDecimals(const CompiledExpr& expression);
// The width of its values; 0 when not known.
uint16_t ExpressionWidth(const CompiledExpr& expression);

}  // namespace vorel::cli
