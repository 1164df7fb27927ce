// Scope clauses: found as words at the top level of the text, each running to the next one.
#include "cli/shell_scope.h"

#include <charconv>
#include <memory>
#include <vector>

#include "cli/columns.h"
#include "cli/tool.h"
#include "tables/dbf4.h"

namespace vorel::cli {

std::string Upper(std::string_view s) {
  std::string result(s);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string_view NextWord(std::string_view text, std::string_view& rest) {
  text = Trim(text);
  const size_t end = std::min(text.find(' '), text.size());
  rest = Trim(text.substr(end));
  return text.substr(0, end);
}

namespace {

std::string TrimmedText(std::string_view s) {
  return std::string(Trim(s));
}

constexpr std::string_view Clauses[] = {"FOR", "WHILE", "NEXT", "ALL", "REST"};

// A clause keyword starting at i as a word of its own; empty when there is none.
std::string_view ClauseAt(std::string_view text, size_t i) {
  if (i > 0 && text[i - 1] != ' ') return {};
  for (std::string_view clause : Clauses) {
    if (i + clause.size() > text.size()) continue;
    if (Upper(text.substr(i, clause.size())) != clause) continue;
    if (i + clause.size() == text.size() || text[i + clause.size()] == ' ') return clause;
  }
  return {};
}

struct Piece {
  std::string_view keyword;  // empty for the head
  std::string text;
};

std::vector<Piece> SplitAtClauses(std::string_view text) {
  std::vector<Piece> pieces{{{}, {}}};
  char quote = 0;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      --depth;
    } else if (depth == 0) {
      const std::string_view clause = ClauseAt(text, i);
      if (clause.empty()) continue;
      pieces.back().text = TrimmedText(text.substr(start, i - start));
      pieces.push_back({clause, {}});
      start = i + clause.size();
      i = start - 1;
    }
  }
  pieces.back().text = TrimmedText(text.substr(start));
  return pieces;
}

}  // namespace

Scope ParseScope(std::string_view text, const std::string& command) {
  Scope scope;
  for (const Piece& piece : SplitAtClauses(text)) {
    const bool needsText =
        piece.keyword == "FOR" || piece.keyword == "WHILE" || piece.keyword == "NEXT";
    if (needsText && piece.text.empty())
      throw ToolError(command + ": " + std::string(piece.keyword) + " needs " +
                      (piece.keyword == "NEXT" ? "a number of records" : "a condition"));
    // The scope may come first: what follows ALL, REST or NEXT's count is the head.
    const auto addToHead = [&scope](std::string_view text) {
      if (text.empty()) return;
      scope.head += (scope.head.empty() ? "" : " ") + std::string(text);
    };
    if (piece.keyword.empty() || piece.keyword == "ALL" || piece.keyword == "REST")
      addToHead(piece.text);
    if (piece.keyword.empty()) {
    } else if (piece.keyword == "FOR") {
      scope.forCondition = piece.text;
    } else if (piece.keyword == "WHILE") {
      scope.whileCondition = piece.text;
    } else if (piece.keyword == "NEXT") {
      const std::string count = piece.text.substr(0, piece.text.find(' '));
      int32_t n = 0;
      const char* end = count.data() + count.size();
      if (std::from_chars(count.data(), end, n).ptr != end || n < 1)
        throw ToolError(command + ": NEXT " + count + " is not a number of records");
      scope.next = n;
      if (count.size() < piece.text.size()) addToHead(TrimmedText(piece.text.substr(count.size())));
    } else if (piece.keyword == "ALL") {
      scope.all = true;
    } else {
      scope.rest = true;
    }
  }
  return scope;
}

namespace {

std::unique_ptr<Expression> Condition(const std::string& text, const std::string& context) {
  if (text.empty()) return nullptr;
  auto condition = std::make_unique<Expression>(text, context);
  if (condition->Type() != 'L')
    throw ToolError(context + ": \"" + text + "\" is not a logical condition");
  return condition;
}

bool Holds(const Expression& condition) {
  const FieldValue value = condition.Value();
  return value.kind == ValueKind::Logical && value.text == "T";
}

}  // namespace

void VisitScope(const Scope& scope, bool wholeTable, const std::string& command,
                const std::function<void()>& visit) {
  const auto accept = Condition(scope.forCondition, command + " FOR");
  const auto keepOn = Condition(scope.whileCondition, command + " WHILE");
  const bool fromHere = scope.rest || scope.next || keepOn;
  const bool fromTop = !fromHere && (scope.all || accept || wholeTable);
  if (!fromHere && !fromTop) {  // the current record alone
    if (!dEOF() && RecNo() >= 1 && (!accept || Holds(*accept))) visit();
    return;
  }
  if (fromTop) GoTop();
  for (int32_t done = 0; !dEOF() && (!scope.next || done < *scope.next); ++done) {
    if (keepOn && !Holds(*keepOn)) break;
    if (!accept || Holds(*accept)) visit();
    SKIP(1);
  }
}

}  // namespace vorel::cli
