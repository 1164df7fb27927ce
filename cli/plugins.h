#pragma once
// What the tool asks of the engine's plug-in layers beyond their hooks, answered by whichever
// of them this build has.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf4.h"

namespace vorel::cli {

// The block size of the memo file open with the work area's table; 0 when none is open (or the
// build has no memo layer).
uint16_t MemoBlockSize(const WorkArea& area);

// The value of an expression (text in the current table's code page) on the current records, as
// the tool shows values: UTF-8, dates YYYY-MM-DD, logicals .T./.F.; nullopt without the
// expression layer. The layer reports an expression that does not compile.
std::optional<std::string> ExpressionValue(std::string_view text);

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

// Rebuilds every tag of the production index; false when there is none (or no index layer).
bool RebuildProductionIndex();

// The type letter of a compiled expression's value ('C', 'N', 'L', 'D' or 'M').
char ExpressionType(const CompiledExpr& expression);

}  // namespace vorel::cli
