// COUNT and SUM expression[, ...] at the dot prompt, with the scope clauses (FOR, WHILE, NEXT):
// the records navigation visits (SET FILTER, SET DELETED and the order in force), from the top
// by default; the record pointer is left at the end, as dBASE leaves it.
#include <charconv>
#include <cstdio>
#include <memory>
#include <vector>

#include "cli/columns.h"
#include "cli/shell.h"
#include "cli/shell_scope.h"

namespace vorel::cli {
namespace {

std::string Fixed(double value, int decimals) {
  char digits[400];
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  return std::string(digits, end.ptr);
}

double NumberOf(const Expression& expression) {
  const FieldValue value = expression.Value();
  double number = 0;
  std::from_chars(value.text.data(), value.text.data() + value.text.size(), number);
  return number;
}

}  // namespace

void Shell::Count(std::string_view rest) {
  InUse("COUNT");
  const Scope scope = ParseScope(rest, "COUNT");
  if (!scope.head.empty())
    throw ToolError("COUNT [FOR condition]: \"" + scope.head + "\" is not understood");
  int64_t count = 0;
  VisitScope(scope, true, "COUNT", [&count] { ++count; });
  std::printf("%s\n", Counted(count, "record").c_str());
}

void Shell::Sum(std::string_view rest) {
  InUse("SUM");
  const Scope scope = ParseScope(rest, "SUM");
  if (scope.head.empty()) throw ToolError("SUM expression[, ...] [FOR condition]");
  std::vector<std::unique_ptr<Expression>> terms;
  for (std::string_view item : ExpressionItems(scope.head)) {
    terms.push_back(std::make_unique<Expression>(std::string(item), "SUM"));
    if (terms.back()->Type() != 'N')
      throw ToolError("SUM: " + std::string(item) + " is not a number");
  }
  std::vector<double> sums(terms.size(), 0);
  VisitScope(scope, true, "SUM", [&] {
    for (size_t i = 0; i < terms.size(); ++i) sums[i] += NumberOf(*terms[i]);
  });
  std::string line;
  for (size_t i = 0; i < terms.size(); ++i)
    line += (i ? " " : "") + Fixed(sums[i], terms[i]->Shape().decimals);
  std::printf("%s\n", line.c_str());
}

}  // namespace vorel::cli
