// The grammar's reductions: operand and argument types checked, postfix instructions emitted.
#include <array>
#include <span>

#include "expressions/expr_internal.h"
#include "expressions/keywords.h"

namespace vorel {
namespace {

using namespace TypeTag;

// One accepted operand combination of an operator and the opcode it emits.
struct OperatorForm {
  BinaryOp op;
  int32_t left, right, opcode, result;
};

// Both tags must match a row exactly, since no operand is converted. D - D gives an N, while D + D
// has no row and is refused.
constexpr OperatorForm OperatorForms[] = {
    {BinaryOp::Add, N, N, Op::AddNN, N},
    {BinaryOp::Add, N, D, Op::AddND, D},
    {BinaryOp::Add, D, N, Op::AddDN, D},
    {BinaryOp::Add, C, C, Op::AddCC, C},
    {BinaryOp::Sub, N, N, Op::SubNN, N},
    {BinaryOp::Sub, D, N, Op::SubDN, D},
    {BinaryOp::Sub, D, D, Op::SubDD, N},
    {BinaryOp::Sub, C, C, Op::SubCC, C},
    {BinaryOp::Mul, N, N, Op::Mul, N},
    {BinaryOp::Div, N, N, Op::Div, N},
    {BinaryOp::Pow, N, N, Op::Pow, N},
    {BinaryOp::Eq, N, N, Op::EqN, L},
    {BinaryOp::Eq, D, D, Op::EqD, L},
    {BinaryOp::Eq, C, C, Op::EqC, L},
    {BinaryOp::Eq, L, L, Op::EqL, L},
    {BinaryOp::ExactEq, C, C, Op::ExactC, L},
    {BinaryOp::Contains, C, C, Op::ContainsC, L},
    {BinaryOp::Gt, N, N, Op::GtN, L},
    {BinaryOp::Gt, D, D, Op::GtD, L},
    {BinaryOp::Gt, C, C, Op::GtC, L},
    {BinaryOp::Lt, N, N, Op::LtN, L},
    {BinaryOp::Lt, D, D, Op::LtD, L},
    {BinaryOp::Lt, C, C, Op::LtC, L},
    {BinaryOp::Ne, N, N, Op::NeN, L},
    {BinaryOp::Ne, D, D, Op::NeD, L},
    {BinaryOp::Ne, C, C, Op::NeC, L},
    {BinaryOp::Ne, L, L, Op::NeL, L},
    {BinaryOp::Le, N, N, Op::LeN, L},
    {BinaryOp::Le, D, D, Op::LeD, L},
    {BinaryOp::Le, C, C, Op::LeC, L},
    {BinaryOp::Ge, N, N, Op::GeN, L},
    {BinaryOp::Ge, D, D, Op::GeD, L},
    {BinaryOp::Ge, C, C, Op::GeC, L},
    {BinaryOp::Or, L, L, Op::Or, L},
    {BinaryOp::And, L, L, Op::And, L},
};

std::string_view OperatorName(BinaryOp op) {
  // Indexed by the operator's value, so the order here has to follow the enumerators of BinaryOp;
  // a new operator needs its name at the same place.
  constexpr std::array<std::string_view, 15> names{
      "+", "-", "*", "/", "** or ^", "=", "==", "$", ">", "<", "<>", "<=", ">=", ".OR.", ".AND."};
  return names[static_cast<size_t>(op)];
}

// The argument types a function accepts (one row per accepted form) and its result.
struct FunctionForm {
  int32_t function;
  // Unused places stay 0, which ends the list for ArgumentsMatch.
  std::array<int32_t, 4> arguments;
  int32_t result;
};

constexpr FunctionForm FunctionForms[] = {
    {Tok::Abs, {N}, N},
    {Tok::Asc, {C}, N},
    {Tok::At, {C, C}, N},
    {Tok::Cdow, {D}, C},
    {Tok::Chr, {N}, C},
    {Tok::Cmonth, {D}, C},
    {Tok::Ctod, {C}, D},
    {Tok::Date, {}, D},
    {Tok::Day, {D}, N},
    {Tok::Deleted, {}, L},
    {Tok::Dow, {D}, N},
    {Tok::Dtoc, {D}, C},
    {Tok::Dtos, {D}, C},
    {Tok::Iif, {L, C, C}, C},
    {Tok::Int, {N}, N},
    {Tok::Left, {C, N}, C},
    {Tok::Len, {C}, N},
    {Tok::Lower, {C}, C},
    {Tok::Ltrim, {C}, C},
    {Tok::Max, {N, N}, N},
    {Tok::Max, {D, D}, D},
    {Tok::Min, {N, N}, N},
    {Tok::Min, {D, D}, D},
    {Tok::Mod, {N, N}, N},
    {Tok::Month, {D}, N},
    {Tok::Recno, {}, N},
    {Tok::Replicate, {C, N}, C},
    {Tok::Right, {C, N}, C},
    {Tok::Round, {N, N}, N},
    {Tok::Rtrim, {C}, C},
    {Tok::Soundex, {C}, C},
    {Tok::Space, {N}, C},
    {Tok::Str, {N}, C},
    {Tok::Str, {N, N}, C},
    {Tok::Str, {N, N, N}, C},
    {Tok::Stuff, {C, N, N, C}, C},
    {Tok::Substr, {C, N, N}, C},
    {Tok::Trim, {C}, C},
    {Tok::Upper, {C}, C},
    {Tok::Val, {C}, N},
    {Tok::Year, {D}, N},
    // Beyond the classic set: EMPTY of any value but a memo, FOUND() of the last key search.
    {Tok::Empty, {C}, L},
    {Tok::Empty, {N}, L},
    {Tok::Empty, {D}, L},
    {Tok::Empty, {L}, L},
    {Tok::Found, {}, L},
};

// The counts must agree as well as the tags. One N against the form {N, N} stops with i = 1 on a
// tag that is not 0, so it fails; a fifth argument fails on the size check before the array is
// read.
bool ArgumentsMatch(const FunctionForm& form, std::initializer_list<int32_t> arguments) {
  size_t i = 0;
  for (int32_t tag : arguments)
    if (i >= form.arguments.size() || form.arguments[i++] != tag) return false;
  return i == form.arguments.size() || form.arguments[i] == 0;
}

std::string Mismatch(std::string_view kind, std::string_view name) {
  return "PARSER:Type mismatch in " + std::string(kind) + " \"" + std::string(name) + "\"";
}

// Tags other than the four listed, M among them, give 'M'.
char TypeLetter(int32_t tag) {
  switch (tag) {
    case C:
      return 'C';
    case N:
      return 'N';
    case L:
      return 'L';
    case D:
      return 'D';
    default:
      return 'M';
  }
}

int32_t TagOfFieldToken(int32_t token) {
  static_assert(Tok::CField + 1 == Tok::NField && Tok::NField + 1 == Tok::LField);
  // A field reached through an alias has its token raised by AliasOffset. Taking that off first
  // lets both kinds share one table, whose order C, N, L, D, M must be that of the consecutive
  // field tokens.
  const int32_t base = token >= Tok::CField + Tok::AliasOffset ? token - Tok::AliasOffset : token;
  constexpr std::array<int32_t, 5> tags{C, N, L, D, M};
  return tags[static_cast<size_t>(base - Tok::CField)];
}

}  // namespace

// Appends at the end of the list. The operands' instructions must already be there, which is what
// makes the list postfix.
void CompileState::Emit(int32_t opcode, int32_t operandCount) {
  Instruction instruction;
  instruction.opcode = opcode;
  instruction.operandCount = operandCount;
  expr->instructions.push_back(instruction);
}

// On a match the instruction is added and result set. On failure only the failure text is set:
// result and the instruction list stay as they were.
bool CompileState::Binary(BinaryOp op, int32_t left, int32_t right, int32_t& result) {
  for (const OperatorForm& form : OperatorForms) {
    if (form.op != op || form.left != left || form.right != right) continue;
    Emit(form.opcode, 2);
    result = form.result;
    return true;
  }
  failure = Mismatch("expression", OperatorName(op));
  return false;
}

bool CompileState::Unary(UnaryOp op, int32_t operand, int32_t& result) {
  // .NOT. takes only L and both signs take only N, so a minus before a date is refused.
  const bool accepted = op == UnaryOp::Not ? operand == L : operand == N;
  if (!accepted) {
    constexpr std::array<std::string_view, 3> names{"Unary +", "Unary -", ".NOT."};
    failure = Mismatch("expression", names[static_cast<size_t>(op)]);
    return false;
  }
  // Unary plus passes the type check but emits nothing, because it leaves the number as it is.
  if (op == UnaryOp::Minus) Emit(Op::Neg, 1);
  if (op == UnaryOp::Not) Emit(Op::Not, 1);
  result = operand;
  return true;
}

bool CompileState::Call(int32_t function, std::initializer_list<int32_t> arguments,
                        int32_t& result) {
  for (const FunctionForm& form : FunctionForms) {
    if (form.function != function || !ArgumentsMatch(form, arguments)) continue;
    // The function's token serves as the opcode. The three forms of Str therefore share one opcode
    // and differ only in the operand count, while Max over numbers and Max over dates emit
    // identical instructions.
    Emit(function, static_cast<int32_t>(arguments.size()));
    result = form.result;
    return true;
  }
  failure = Mismatch("function", FunctionName(function));
  return false;
}

void CompileState::Field(int32_t token, const ExprSymbol& symbol, int32_t& result) {
  Instruction instruction;
  // The token is stored with any alias offset still in it, so the opcode also tells whether the
  // field was named through an alias. The index is that of the binding the scanner added to the
  // expression's fields.
  instruction.opcode = token;
  instruction.value.index = symbol.index;
  expr->instructions.push_back(instruction);
  result = TagOfFieldToken(token);
}

void CompileState::Constant(int32_t tag, const ExprSymbol& symbol) {
  Instruction instruction;
  instruction.type = tag;
  if (tag == C)
    instruction.value.index = symbol.index;
  else
    instruction.value.number = symbol.number;
  instruction.places = symbol.places;
  expr->instructions.push_back(instruction);
}

void CompileState::Logical(bool value) {
  Instruction instruction;
  instruction.type = L;
  instruction.value.logical = value ? 1 : 0;
  expr->instructions.push_back(instruction);
}

void CompileState::Finish(int32_t tag) {
  // The end marker has to be the last instruction, so nothing may be emitted after this call.
  Emit(Op::End, 0);
  resultTag = tag;
  expr->resultType = TypeLetter(tag);
}

}  // namespace vorel
