#pragma once
// The scope clauses of the dot prompt's record commands: [FOR c] [WHILE c] [NEXT n] [ALL|REST],
// and the walk over the records they select.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorel::cli {

// Command words: ASCII letters upper-cased; blanks and control characters trimmed off both ends.
std::string Upper(std::string_view s);
std::string_view Trim(std::string_view s);
// The first word of text; rest is what follows it, trimmed.
std::string_view NextWord(std::string_view text, std::string_view& rest);

struct Scope {
  std::string head;                // what precedes the clauses (fields, items)
  std::string forCondition;        // records the condition holds for
  std::string whileCondition;      // from the current record, while it holds
  std::optional<int32_t> next;     // from the current record, this many
  bool all = false, rest = false;  // ALL: from the top; REST: from the current record
};

// Splits text at the clause keywords outside quotes and parentheses; ToolError names command
// when a clause lacks its condition or count.
Scope ParseScope(std::string_view text, const std::string& command);

// Calls visit on each record of the scope. Without a clause the scope is the whole table when
// wholeTable, else the current record; FOR alone or ALL starts at the top, WHILE, NEXT and REST
// at the current record. Navigation's own filter, deleted switch and order apply.
void VisitScope(const Scope& scope, bool wholeTable, const std::string& command,
                const std::function<void()>& visit);

}  // namespace vorel::cli
