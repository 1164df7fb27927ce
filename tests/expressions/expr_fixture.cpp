/*
 * Turns an expression text into a plain record that tests can compare. Compute clears the pending
 * error, compiles, evaluates on the current record, has DescribeValue render the result as text,
 * and frees the expression; a refused text returns early with only code and message set. SetUp
 * must have opened the people table for its field names to resolve.
 */
#include "tests/expressions/expr_fixture.h"

#include <charconv>
#include <cstring>

#include "runtime/timedate.h"

namespace vorel::test {

std::string DescribeValue(const CompiledExpr& expr, const void* value) {
  switch (expr.resultType) {
    case 'C':
    case 'M':
      return static_cast<const char*>(value);
    case 'L':
      return *static_cast<const int32_t*>(value) ? "T" : "F";
    case 'D':
      return DayNumberToDbf(*static_cast<const double*>(value));
    default: {
      char buffer[64];
      const auto end =
          std::to_chars(buffer, buffer + sizeof buffer, *static_cast<const double*>(value)).ptr;
      return std::string(buffer, end);
    }
  }
}

Outcome Compute(std::string_view text) {
  Outcome outcome;
  LastError = 0;
  LastErrorMsg.clear();
  CompiledExpr* expr = AssignExpr(text);
  outcome.code = LastError;
  outcome.message = LastErrorMsg;
  if (!expr) return outcome;
  outcome.compiled = true;
  outcome.type = expr->resultType;
  outcome.width = expr->width;
  outcome.decimals = expr->decimals;
  // The value is copied into the outcome before FreeExpr runs, since Evaluate hands back only a
  // pointer.
  outcome.value = DescribeValue(*expr, Evaluate(expr));
  outcome.code = LastError;
  outcome.message = LastErrorMsg;
  FreeExpr(expr);
  return outcome;
}

void ExprTest::SetUp() {
  TableTest::SetUp();
  SetDateType(0);
  CenturyOn = 0;
  CreateTable("people.dbf", {{"NAME", 'C', 10},
                             {"PRICE", 'N', 10, 2},
                             {"YR", 'N', 4},
                             {"BORN", 'D', 8},
                             {"OK", 'L', 1},
                             {"DATE", 'C', 8}});
  AppendRaw("people.dbf", {{"ABCDE", "     12.50", "1998", "19981231", "T", "datefld"}});
  Use("people.dbf");
  ASSERT_EQ(LastError, 0) << LastErrorMsg;
}

}  // namespace vorel::test
