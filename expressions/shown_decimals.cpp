// The decimals a dBASE prompt shows for a numeric result, found by running the instruction list
// over the operands' decimals instead of their values.
#include <algorithm>
#include <vector>

#include "expressions/expr_internal.h"

namespace vorel {
namespace {

// SET DECIMALS of dBASE: what a division or a converted text shows at least.
constexpr int SetDecimals = 2;
// More than a double carries is never shown.
constexpr int MostShown = 15;

bool IsField(int32_t opcode) {
  const int32_t plain =
      opcode >= Tok::CField + Tok::AliasOffset ? opcode - Tok::AliasOffset : opcode;
  return plain >= Tok::CField && plain <= Tok::MField;
}

// The shown decimals of an instruction's result from those of its operands.
int ResultDecimals(const CompiledExpr& expr, const Instruction& instruction,
                   const std::vector<int>& operands) {
  const int first = operands.empty() ? 0 : operands.front();
  const int larger = operands.empty() ? 0 : *std::max_element(operands.begin(), operands.end());
  switch (instruction.opcode) {
    case Op::Push:
      return instruction.places;
    case Op::AddNN:
    case Op::SubNN:
    case Tok::Max:
    case Tok::Min:
    case Tok::Mod:
      return larger;
    case Op::Mul:
      return operands.size() == 2 ? operands[0] + operands[1] : larger;
    case Op::Div:
    case Op::Pow:
      return std::max(SetDecimals, larger);
    case Op::Neg:
    case Tok::Abs:
    case Tok::Round:
      return first;
    case Tok::Val:
      return SetDecimals;
    default:
      if (IsField(instruction.opcode) && instruction.value.index < expr.fields.size())
        return expr.fields[instruction.value.index].field.decimals;
      return 0;  // INT, LEN, AT, ASC, YEAR, MONTH, DAY, DOW, RECNO, day differences; not numbers
  }
}

}  // namespace

uint8_t ShownDecimals(const CompiledExpr& expr) {
  std::vector<int> stack;
  std::vector<int> operands;
  for (const Instruction& instruction : expr.instructions) {
    if (instruction.opcode == Op::End) break;
    const size_t count = std::min(stack.size(), static_cast<size_t>(instruction.operandCount));
    operands.assign(stack.end() - static_cast<std::ptrdiff_t>(count), stack.end());
    stack.resize(stack.size() - count);
    stack.push_back(std::min(MostShown, ResultDecimals(expr, instruction, operands)));
  }
  return static_cast<uint8_t>(stack.empty() ? 0 : stack.back());
}

}  // namespace vorel
