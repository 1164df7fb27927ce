// COUNT [FOR condition] and SUM expression[, ...] [FOR condition] at the dot prompt: the records
// navigation visits (SET FILTER, SET DELETED and the order in force), from the top; the record
// pointer is left at the end, as dBASE leaves it.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "cli/plugins.h"
#include "cli/records.h"
#include "cli/shell.h"
#include "cli/table.h"
#include "runtime/hooks.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {
namespace {

// An expression compiled for the current table, freed at the end of the scope.
class Compiled {
 public:
  Compiled(const std::string& text, const std::string& command) {
    if (!ParserHooks.AssignExpr || !ParserHooks.Evaluate)
      throw ToolError(command + " needs the expression layer, which this build does not have");
    expression_ = ParserHooks.AssignExpr(EncodeText(text, command));
    if (expression_ == nullptr) throw ToolError(command + ": \"" + text + "\" does not compile");
  }
  ~Compiled() {
    if (expression_ != nullptr) ParserHooks.FreeExpr(expression_);
  }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  char Type() const { return ExpressionType(*expression_); }
  int Decimals() const { return ExpressionDecimals(*expression_); }
  double Number() const {
    double number = 0;
    if (const void* result = ParserHooks.Evaluate(expression_))
      std::memcpy(&number, result, sizeof number);
    return number;
  }
  bool Holds() const {
    int32_t logical = 0;
    if (const void* result = ParserHooks.Evaluate(expression_))
      std::memcpy(&logical, result, sizeof logical);
    return logical != 0;
  }

 private:
  CompiledExpr* expression_ = nullptr;
};

// Splits "items FOR condition" at a FOR outside quotes and parentheses.
std::pair<std::string, std::string> SplitFor(std::string_view text) {
  char quote = 0;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && (i == 0 || text[i - 1] == ' ') && i + 3 <= text.size() &&
               (text.size() == i + 3 || text[i + 3] == ' ')) {
      std::string word(text.substr(i, 3));
      for (char& w : word) w = static_cast<char>(w >= 'a' && w <= 'z' ? w - 'a' + 'A' : w);
      if (word == "FOR") {
        std::string head(text.substr(0, i)), condition(text.substr(i + 3));
        while (!head.empty() && head.back() == ' ') head.pop_back();
        while (!condition.empty() && condition.front() == ' ') condition.erase(condition.begin());
        if (condition.empty()) throw ToolError("FOR needs a condition");
        return {head, condition};
      }
    }
  }
  return {std::string(text), ""};
}

// Calls visit on every record navigation reaches from the top that the condition accepts.
void ForEachVisited(const std::string& condition, const std::string& command,
                    const std::function<void()>& visit) {
  std::unique_ptr<Compiled> accept;
  if (!condition.empty()) {
    accept = std::make_unique<Compiled>(condition, command + " FOR");
    if (accept->Type() != 'L')
      throw ToolError(command + ": FOR " + condition + " is not a condition");
  }
  for (GoTop(); !dEOF(); SKIP(1))
    if (!accept || accept->Holds()) visit();
}

std::string Fixed(double value, int decimals) {
  char digits[400];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  return std::string(digits, end.ptr);
}

}  // namespace

void Shell::Count(std::string_view rest) {
  InUse("COUNT");
  const auto [head, condition] = SplitFor(rest);
  if (!head.empty()) throw ToolError("COUNT [FOR condition]: \"" + head + "\" is not understood");
  int64_t count = 0;
  ForEachVisited(condition, "COUNT", [&count] { ++count; });
  std::printf("%lld record%s\n", static_cast<long long>(count), count == 1 ? "" : "s");
}

void Shell::Sum(std::string_view rest) {
  InUse("SUM");
  const auto [head, condition] = SplitFor(rest);
  if (head.empty()) throw ToolError("SUM expression[, ...] [FOR condition]");
  std::vector<std::unique_ptr<Compiled>> terms;
  for (std::string_view item : ExpressionItems(head)) {
    terms.push_back(std::make_unique<Compiled>(std::string(item), "SUM"));
    if (terms.back()->Type() != 'N')
      throw ToolError("SUM: " + std::string(item) + " is not a number");
  }
  std::vector<double> sums(terms.size(), 0);
  ForEachVisited(condition, "SUM", [&] {
    for (size_t i = 0; i < terms.size(); ++i) sums[i] += terms[i]->Number();
  });
  std::string line;
  for (size_t i = 0; i < terms.size(); ++i)
    line += (i ? " " : "") + Fixed(sums[i], terms[i]->Decimals());
  std::printf("%s\n", line.c_str());
}

}  // namespace vorel::cli
