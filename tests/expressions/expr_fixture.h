#pragma once
// Expression tests: a small table open in work area 1 and helpers that compile, evaluate and
// describe the result of one expression text.
#include <string>
#include <string_view>

#include "expressions/vrparser.h"
#include "runtime/timedate.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {

// What one expression text compiled to and evaluated as.
struct Outcome {
  bool compiled = false;
  char type = 0;
  uint16_t width = 0;
  uint8_t decimals = 0;
  std::string value;  // C/M text; N shortest decimal; D as YYYYMMDD; L "T" or "F"
  uint16_t code = 0;  // LastError after compiling or evaluating
  std::string message;
};

// The value an evaluation left, as Outcome::value describes it.
std::string DescribeValue(const CompiledExpr& expr, const void* value);
// Compiles, evaluates once and frees.
Outcome Compute(std::string_view text);

// Table PEOPLE: NAME C 10, PRICE N 10.2, YR N 4, BORN D, OK L, DATE C 8; one record.
class ExprTest : public TableTest {
 protected:
  void SetUp() override;
};

}  // namespace vorel::test
