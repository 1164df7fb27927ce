// The engine's plug-in layers that this build has. A layer's unit registers its start-up from
// its header, so including the header is what links the layer into the tool.
#include "cli/plugins.h"

#include <charconv>
#include <cstring>

#include "cli/field_text.h"
#include "cli/table.h"
#include "expressions/vrparser.h"
#include "memos/memo.h"
#include "platform/file.h"
#include "runtime/timedate.h"
#include "runtime/vrcommon.h"

namespace vorel::cli {

uint16_t MemoBlockSize(const WorkArea& area) {
  if (const auto* memo = dynamic_cast<const MemoFileRecord*>(area.memoFile.get()))
    return memo->blockSize;
  return 0;
}

std::optional<MemoBytes> ReadMemo(int32_t block) {
  MemoBytes memo;
  memo.bytes = MemoText(block, &memo.type);
  return memo;
}

std::optional<int32_t> AddMemoBytes(std::string_view bytes) {
  return vorel::AddMemoBytes(bytes);
}

std::string UnresolvedNameOfLastExpression() {
  return LastUnresolvedName;
}

char ExpressionType(const CompiledExpr& expression) {
  return expression.resultType;
}

int ExpressionDecimals(const CompiledExpr& expression) {
  return ShownDecimals(expression);
}

uint16_t ExpressionWidth(const CompiledExpr& expression) {
  return expression.width;
}

FieldValue ExpressionResult(const CompiledExpr& expression, const void* result) {
  if (result == nullptr) return {};
  switch (expression.resultType) {
    case 'N': {
      double number = 0;
      std::memcpy(&number, result, sizeof number);
      char digits[400];
      const auto end = std::to_chars(digits, digits + sizeof digits, number,
                                     std::chars_format::fixed, ShownDecimals(expression));
      return {ValueKind::Number, std::string(digits, end.ptr)};
    }
    case 'L': {
      int32_t logical = 0;
      std::memcpy(&logical, result, sizeof logical);
      return {ValueKind::Logical, logical ? "T" : "F"};
    }
    case 'D': {
      double day = 0;
      std::memcpy(&day, result, sizeof day);
      FieldInfo date;
      date.type = 'D';
      date.length = 8;
      return ValueOf(date, DayNumberToDbf(day));
    }
    default:
      return {ValueKind::Text, DecodeText(static_cast<const char*>(result))};
  }
}

std::optional<std::string> ExpressionValue(std::string_view text) {
  CompiledExpr* expression = AssignExpr(text);
  if (expression == nullptr) return std::string();
  struct Release {
    CompiledExpr*& expression;
    ~Release() { FreeExpr(expression); }
  } release{expression};
  const FieldValue value = ExpressionResult(*expression, Evaluate(expression));
  if (value.kind == ValueKind::Logical) return value.text == "T" ? ".T." : ".F.";
  return value.text;
}

}  // namespace vorel::cli
