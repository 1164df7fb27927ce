// The engine's plug-in layers that this build has. A layer's unit registers its start-up from
// its header, so including the header is what links the layer into the tool.
#include "cli/plugins.h"

#include <charconv>
#include <cstring>

#include "cli/field_text.h"
#include "cli/table.h"
#include "platform/file.h"
#include "runtime/timedate.h"
#include "runtime/vrcommon.h"

#if __has_include("memos/memo.h")
#include "memos/memo.h"
#define VOREL_CLI_HAS_MEMOS 1
#endif
#if __has_include("expressions/vrparser.h")
#include "expressions/vrparser.h"
#define VOREL_CLI_HAS_EXPRESSIONS 1
#endif

namespace vorel::cli {

uint16_t MemoBlockSize([[maybe_unused]] const WorkArea& area) {
#ifdef VOREL_CLI_HAS_MEMOS
  if (const auto* memo = dynamic_cast<const MemoFileRecord*>(area.memoFile.get()))
    return memo->blockSize;
#endif
  return 0;
}

// Only the expression layer compiles expressions, so without it there is none to ask about.
char ExpressionType([[maybe_unused]] const CompiledExpr& expression) {
#ifdef VOREL_CLI_HAS_EXPRESSIONS
  return expression.resultType;
#else
  return 0;
#endif
}

int ExpressionDecimals([[maybe_unused]] const CompiledExpr& expression) {
#ifdef VOREL_CLI_HAS_EXPRESSIONS
  return expression.decimals;
#else
  return 0;
#endif
}

std::optional<std::string> ExpressionValue([[maybe_unused]] std::string_view text) {
#ifdef VOREL_CLI_HAS_EXPRESSIONS
  CompiledExpr* expression = AssignExpr(text);
  if (expression == nullptr) return std::string();
  struct Release {
    CompiledExpr*& expression;
    ~Release() { FreeExpr(expression); }
  } release{expression};
  const void* result = Evaluate(expression);
  if (result == nullptr) return std::string();
  switch (expression->resultType) {
    case 'N': {
      double number = 0;
      std::memcpy(&number, result, sizeof number);
      char digits[400];
      const auto end = std::to_chars(digits, digits + sizeof digits, number,
                                     std::chars_format::fixed, expression->decimals);
      return std::string(digits, end.ptr);
    }
    case 'L': {
      int32_t logical = 0;
      std::memcpy(&logical, result, sizeof logical);
      return logical ? ".T." : ".F.";
    }
    case 'D': {
      double day = 0;
      std::memcpy(&day, result, sizeof day);
      FieldInfo date;
      date.type = 'D';
      date.length = 8;
      return ValueOf(date, DayNumberToDbf(day)).text;
    }
    default:
      return DecodeText(static_cast<const char*>(result));
  }
#else
  return std::nullopt;
#endif
}

}  // namespace vorel::cli
