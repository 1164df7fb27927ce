// Evaluate: the instruction loop, the stack primitives and the operators.
#include <cmath>

#include "expressions/machine.h"
#include "runtime/error_codes.h"
#include "runtime/vrcommon.h"

namespace vorel {

// ---- Stack primitives ------------------------------------------------------------------------

bool Machine::Reserve(StackValue& value, size_t reserve) {
  // Cleared before the check, so a failed reservation leaves an empty value that is marked as
  // having no pool storage. The cursor then stays where it was.
  value.inPool = false;
  value.length = 0;
  if (cursor_ + reserve > poolSize_) {
    SetError(ErrorCode::WorkingPoolOverflow, "Working pool overflow [PARSER/Allocate]");
    return false;
  }
  value.inPool = true;
  value.offset = static_cast<uint16_t>(cursor_);
  cursor_ += reserve;
  return true;
}

void Machine::PushText(const char* text, size_t length, size_t reserve) {
  length = std::min(length, MaxTextLength);
  StackValue& value = Next(TypeTag::C);
  // One byte more than the text is the least reserved, for the closing NUL; a larger reserve
  // leaves room behind the text.
  if (!Reserve(value, std::max(reserve, length + 1))) return;
  CopyBytes(pool_ + value.offset, text, length);  // the source may lie in the pool
  pool_[value.offset + length] = '\0';
  value.length = static_cast<uint16_t>(length);
}

void Machine::PushRepeated(char c, size_t count, size_t reserve) {
  count = std::min(count, MaxTextLength);
  StackValue& value = Next(TypeTag::C);
  if (!Reserve(value, std::max(reserve, count + 1))) return;
  std::memset(pool_ + value.offset, c, count);
  pool_[value.offset + count] = '\0';
  value.length = static_cast<uint16_t>(count);
}

// Opens a memo at the cursor without claiming space, since its length is not known yet. The writer
// fills the pool from value.offset and then calls CommitMemo, which moves the cursor past the
// text. Nothing else may be reserved in between, or it would share the same bytes.
StackValue& Machine::PushMemo() {
  StackValue& value = Next(TypeTag::M);
  value.inPool = cursor_ < poolSize_;
  value.offset = static_cast<uint16_t>(cursor_);
  value.length = 0;
  if (value.inPool) pool_[cursor_] = '\0';
  return value;
}

// The length must leave room for the NUL within the pool, as it is not checked here. A memo that
// found the pool full is left empty.
void Machine::CommitMemo(StackValue& value, size_t length) {
  if (!value.inPool) return;
  value.length = static_cast<uint16_t>(length);
  pool_[value.offset + length] = '\0';
  cursor_ = value.offset + length + 1;
}

namespace {

constexpr double DivisionByZeroResult = 1e250;

void ReportDivideByZero() {
  SetError(ErrorCode::EvaluationDivideByZero,
           "Error during evaluation: Divide by 0 [Evaluate/Engine]");
}

// ---- Operators -------------------------------------------------------------------------------

double Power(double base, double exponent) {
  // e^(exponent x ln base) in extended precision; a base of 0 or below has no logarithm, so
  // the real power stands in (-2^2 is 4).
  if (base > 0)
    return static_cast<double>(std::exp(exponent * std::log(static_cast<long double>(base))));
  return std::pow(base, exponent);
}

// Left without its trailing blanks, then right, then the blanks.
void PushMovedBlanks(Machine& m, std::string_view left, std::string_view right) {
  // "AB  " moved against "CD" keeps 2 characters, adds 2 and puts the 2 blanks last, giving "ABCD
  // ". When the result would be too long, the right text is cut first and the blanks get what room
  // is left.
  size_t kept = left.size();
  while (kept > 0 && left[kept - 1] == ' ') --kept;
  char* out = m.scratch();
  const size_t rightLength = std::min(right.size(), MaxTextLength - kept);
  CopyBytes(out, left.data(), kept);
  CopyBytes(out + kept, right.data(), rightLength);
  const size_t blanks = std::min(left.size() - kept, MaxTextLength - kept - rightLength);
  std::memset(out + kept + rightLength, ' ', blanks);
  m.PushText(out, kept + rightLength + blanks, kept + rightLength + blanks + 1);
}

void PushJoined(Machine& m, std::string_view left, std::string_view right) {
  char* out = m.scratch();
  // The subtraction is unsigned, so left must not be longer than MaxTextLength. Only the right
  // text is shortened to fit.
  const size_t rightLength = std::min(right.size(), MaxTextLength - left.size());
  CopyBytes(out, left.data(), left.size());
  CopyBytes(out + left.size(), right.data(), rightLength);
  m.PushText(out, left.size() + rightLength, left.size() + rightLength + 1);
}

bool TextComparison(int32_t opcode, std::string_view left, std::string_view right) {
  switch (opcode) {
    case Op::EqC:
      // Equality here is a prefix match: "ABC" = "AB" holds, "AB" = "ABC" does not, and an empty
      // right side matches nothing.
      return !right.empty() && left.starts_with(right);
    case Op::ExactC:
      return left == right;
    case Op::NeC:
      // Compares whole texts, so this is not the opposite of EqC: for "ABC" and "AB" both hold.
      return left != right;
    case Op::ContainsC:
      // The left text is sought inside the right one; an empty left text counts as not found.
      return !left.empty() && right.find(left) != std::string_view::npos;
    case Op::GtC:
      return left > right;
    case Op::LtC:
      return left < right;
    case Op::LeC:
      return left <= right;
    default:  // Op::GeC
      return left >= right;
  }
}

// Dates share these branches with numbers because both travel on the stack as doubles.
bool NumberComparison(int32_t opcode, double left, double right) {
  switch (opcode) {
    case Op::EqN:
    case Op::EqD:
      return left == right;
    case Op::NeN:
    case Op::NeD:
      return left != right;
    case Op::GtN:
    case Op::GtD:
      return left > right;
    case Op::LtN:
    case Op::LtD:
      return left < right;
    case Op::LeN:
    case Op::LeD:
      return left <= right;
    default:  // GeN, GeD
      return left >= right;
  }
}

void PushConstant(Machine& m, const Instruction& instruction) {
  if (instruction.type == TypeTag::C) {
    m.PushText(m.expr().literals[instruction.value.index]);
  } else if (instruction.type == TypeTag::L) {
    m.PushLogical(instruction.value.logical != 0);
  } else if (instruction.type == TypeTag::D) {
    m.PushDate(instruction.value.number);
  } else {
    m.PushNumber(instruction.value.number);
  }
}

void RunArithmetic(Machine& m, int32_t opcode) {
  // The right operand was pushed last and comes off first. For 7 - 3 the first pop gives 3 and the
  // second 7; swapping the two lines would break subtraction, division and powers.
  const double right = m.PopNumber();
  const double left = m.PopNumber();
  double result = 0;
  switch (opcode) {
    case Op::AddNN:
    case Op::AddND:
    case Op::AddDN:
      result = left + right;
      break;
    case Op::SubNN:
    case Op::SubDN:
    case Op::SubDD:
      result = left - right;
      break;
    case Op::Mul:
      result = left * right;
      break;
    case Op::Div:
      if (right == 0) {
        ReportDivideByZero();
        // Evaluation goes on after the error is reported, with this large number standing in for
        // the quotient.
        result = DivisionByZeroResult;
      } else {
        result = left / right;
      }
      break;
    default:  // Op::Pow
      result = Power(left, right);
  }
  // A date moved by a number of days stays a date, while the difference of two dates is a plain
  // number.
  if (opcode == Op::AddND || opcode == Op::AddDN || opcode == Op::SubDN)
    m.PushDate(result);
  else
    m.PushNumber(result);
}

void RunTextOperator(Machine& m, int32_t opcode) {
  const std::string_view right = m.PopText();
  const std::string_view left = m.PopText();
  if (opcode == Op::AddCC) return PushJoined(m, left, right);
  if (opcode == Op::SubCC) return PushMovedBlanks(m, left, right);
  m.PushLogical(TextComparison(opcode, left, right));
}

void RunNumberComparison(Machine& m, int32_t opcode) {
  const double right = m.PopNumber();
  const double left = m.PopNumber();
  m.PushLogical(NumberComparison(opcode, left, right));
}

void RunLogicalOperator(Machine& m, int32_t opcode) {
  // Both operands have already been evaluated and must both be popped, so Or and And do not skip
  // the right side, and an error in it is still reported.
  const bool right = m.PopLogical();
  const bool left = m.PopLogical();
  switch (opcode) {
    case Op::EqL:
      return m.PushLogical(left == right);
    case Op::NeL:
      return m.PushLogical(left != right);
    case Op::Or:
      return m.PushLogical(left || right);
    default:  // Op::And
      return m.PushLogical(left && right);
  }
}

void Execute(Machine& m, const Instruction& instruction) {
  switch (const int32_t opcode = instruction.opcode) {
    case Op::Push:
      return PushConstant(m, instruction);
    case Tok::CField:
    case Tok::NField:
    case Tok::LField:
    case Tok::DField:
    case Tok::MField:
    case Tok::CField + Tok::AliasOffset:
    case Tok::NField + Tok::AliasOffset:
    case Tok::LField + Tok::AliasOffset:
    case Tok::DField + Tok::AliasOffset:
    case Tok::MField + Tok::AliasOffset:
      return PushField(m, instruction);
    case Op::AddNN:
    case Op::AddND:
    case Op::AddDN:
    case Op::SubNN:
    case Op::SubDN:
    case Op::SubDD:
    case Op::Mul:
    case Op::Div:
    case Op::Pow:
      return RunArithmetic(m, opcode);
    case Op::AddCC:
    case Op::SubCC:
    case Op::EqC:
    case Op::ExactC:
    case Op::ContainsC:
    case Op::GtC:
    case Op::LtC:
    case Op::NeC:
    case Op::LeC:
    case Op::GeC:
      return RunTextOperator(m, opcode);
    case Op::EqN:
    case Op::EqD:
    case Op::GtN:
    case Op::GtD:
    case Op::LtN:
    case Op::LtD:
    case Op::NeN:
    case Op::NeD:
    case Op::LeN:
    case Op::LeD:
    case Op::GeN:
    case Op::GeD:
      return RunNumberComparison(m, opcode);
    case Op::EqL:
    case Op::NeL:
    case Op::Or:
    case Op::And:
      return RunLogicalOperator(m, opcode);
    case Op::Not:
      return m.PushLogical(!m.PopLogical());
    case Op::Neg:
      return m.PushNumber(-m.PopNumber());
    default:
      if (!RunTextFunction(m, instruction) && !RunNumericFunction(m, instruction) &&
          !RunDateFunction(m, instruction))
        RunLogicalFunction(m, instruction);
  }
}

}  // namespace

// Runs the instructions in order over the expression's own stack and pool. The returned pointer
// addresses storage inside the expression: the start of the pool for text and memo results, the
// first stack slot for others. It must not be freed by the caller, and its contents hold only
// until the next evaluation or FreeExpr.
void* Evaluate(CompiledExpr* expr) {
  if (!expr) return nullptr;
  Machine m(*expr);
  for (const Instruction& instruction : expr->instructions) {
    if (instruction.opcode == Op::End) break;
    Execute(m, instruction);
  }
  // The result pointer was fixed at the start of the pool when the expression was compiled, so a
  // text result has to be settled before the pointer is handed out.
  if (expr->resultType == 'C' || expr->resultType == 'M') m.SettleTextResult();
  return expr->result;
}

}  // namespace vorel
