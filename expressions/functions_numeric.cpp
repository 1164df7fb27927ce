// The numeric functions, STR, and the two that read the current work area (RECNO, DELETED).
#include "expressions/expr_numbers.h"
#include "expressions/machine.h"
#include "runtime/error_codes.h"
#include "runtime/vrcommon.h"
#include "tables/plugin.h"

namespace vorel {
namespace {

// Digits beyond about 300 places cannot change a double's fraction; more multiplications by 10
// would only overflow it.
constexpr int32_t MaxRoundDecimals = 300;
constexpr int32_t DefaultStrWidth = 10;

// n cut (not rounded) to d decimals toward zero, by repeated multiplication as the language
// defines it (so binary fractions may come out one unit lower: ROUND(1.005, 2) is 1).
double Round(double n, double d) {
  const double whole = std::trunc(n);
  double fraction = n - whole;
  const int32_t k = std::min(WholePart(d), MaxRoundDecimals);
  for (int32_t i = 0; i < k; ++i) fraction *= 10;
  fraction = std::trunc(fraction);
  for (int32_t i = 0; i < k; ++i) fraction *= 0.1;
  return k <= 0 ? whole : whole + fraction;
}

double Modulo(double a, double b) {
  const int32_t dividend = WholePart(a), divisor = WholePart(b);
  if (divisor == 0) {
    SetError(ErrorCode::EvaluationDivideByZero,
             "Error during evaluation: Divide by 0 [Evaluate/Engine]");
    return 0;
  }
  if (divisor == -1) return 0;  // INT32_MIN % -1 overflows
  return dividend % divisor;
}

// STR: fixed point with d decimals right-aligned in w characters; asterisks when it is wider.
void PushStr(Machine& m, int32_t arguments) {
  int32_t decimals = 0, width = DefaultStrWidth;
  if (arguments == 3) decimals = WholePart(m.PopNumber());
  if (arguments >= 2) width = WholePart(m.PopNumber());
  const double n = m.PopNumber();
  if (width <= 0) return m.PushText(std::string_view());
  width = std::min<int32_t>(width, static_cast<int32_t>(MaxTextLength));
  decimals = std::max(decimals, 0);
  std::array<char, FixedTextCapacity> buffer;
  std::string_view text;
  if (decimals == 0 || decimals <= width - 2) text = FixedText(n, decimals, buffer);
  // A negative number that rounds to zero shows no sign.
  if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string_view::npos)
    text.remove_prefix(1);
  const size_t w = static_cast<size_t>(width);
  if (text.empty() || text.size() > w) return m.PushRepeated('*', w, w + 1);
  char* out = m.scratch();
  std::memset(out, ' ', w - text.size());
  CopyBytes(out + (w - text.size()), text.data(), text.size());
  m.PushText(out, w, w + 1);
}

}  // namespace

bool RunNumericFunction(Machine& m, const Instruction& instruction) {
  switch (instruction.opcode) {
    case Tok::Abs:
      m.PushNumber(std::fabs(m.PopNumber()));
      return true;
    case Tok::Int:
      m.PushNumber(std::trunc(m.PopNumber()));
      return true;
    case Tok::Max:
    case Tok::Min: {
      const double b = m.PopNumber();
      const double a = m.PopNumber();
      const bool first = instruction.opcode == Tok::Max ? a > b : a < b;
      m.PushNumber(first ? a : b);
      return true;
    }
    case Tok::Mod: {
      const double b = m.PopNumber();
      m.PushNumber(Modulo(m.PopNumber(), b));
      return true;
    }
    case Tok::Round: {
      const double d = m.PopNumber();
      m.PushNumber(Round(m.PopNumber(), d));
      return true;
    }
    case Tok::Str:
      PushStr(m, instruction.operandCount);
      return true;
    case Tok::Recno: {
      const WorkArea* wa = CurrentWorkArea();
      m.PushNumber(wa ? wa->file.currentRecord : 0);
      return true;
    }
    case Tok::Deleted: {
      const WorkArea* wa = CurrentWorkArea();
      m.PushLogical(wa && wa->file.recordBuffer && wa->file.recordBuffer[0] == '*');
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vorel
