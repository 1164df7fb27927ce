#pragma once
// What the scanner, the grammar's reductions and the evaluator share inside the expression layer.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "expressions/vrparser.h"

namespace vorel {

// Token numbers; a function's opcode is its token number.
namespace Tok {
constexpr int32_t End = 0;
constexpr int32_t Abs = 257, Asc = 259, At = 261, Cdow = 264, Chr = 266, Cmonth = 267, Ctod = 269,
                  Date = 270, Day = 271, Deleted = 272, Dow = 274, Dtoc = 275, Dtos = 277,
                  Iif = 283, Int = 284, Left = 288, Len = 289, Lower = 292, Ltrim = 293, Max = 294,
                  Min = 295, Mod = 296, Month = 297, Recno = 300, Replicate = 301, Right = 302,
                  Round = 303, Rtrim = 305, Soundex = 308, Space = 310, Str = 311, Stuff = 312,
                  Substr = 313, Trim = 316, Upper = 318, Val = 319, Year = 320;
// Functions beyond the classic set, on free token numbers.
constexpr int32_t Empty = 278, Found = 279;
// Fields C, N/F, L, D, M; the same with an alias from AliasOffset on.
constexpr int32_t CField = 321, NField = 322, LField = 323, DField = 324, MField = 325;
constexpr int32_t AliasOffset = 5;
// A date literal takes the number of the date type tag, as strings and numbers take theirs.
constexpr int32_t String = 331, Number = 332, DateLiteral = 334, Unknown = 336, False = 337,
                  True = 338, Not = 339, Or = 340, And = 341, NotEqual = 342, LessEqual = 343,
                  GreaterEqual = 344, ExactEqual = 345, Contains = 346;
}  // namespace Tok

// Opcodes of operators and fields (functions use Tok numbers).
namespace Op {
constexpr int32_t Push = 0, End = -1;
constexpr int32_t AddNN = 347, AddND = 348, AddDN = 349, AddCC = 350, SubNN = 351, SubDN = 352,
                  SubDD = 353, SubCC = 354, Mul = 355, Div = 356, Pow = 357, EqN = 358, EqD = 359,
                  EqC = 360, EqL = 361, ExactC = 362, ContainsC = 363, GtN = 364, GtD = 365,
                  GtC = 366, LtN = 367, LtD = 368, LtC = 369, NeN = 370, NeD = 371, NeC = 372,
                  NeL = 373, LeN = 374, LeD = 375, LeC = 376, GeN = 377, GeD = 378, GeC = 379,
                  Or = 380, And = 381, Not = 382, Neg = 383;
}  // namespace Op

// The semantic value of a grammar symbol: its type tag, and for field, string and number tokens
// what the scanner found.
struct ExprSymbol {
  int32_t tag = 0;
  uint32_t index = 0;  // field binding or literal
  double number = 0;
  uint8_t places = 0;  // number tokens: the digits written after the point
};

// Operators as the type checker names them.
enum class BinaryOp { Add, Sub, Mul, Div, Pow, Eq, ExactEq, Contains, Gt, Lt, Ne, Le, Ge, Or, And };
enum class UnaryOp { Plus, Minus, Not };

// The state of one compilation.
struct CompileState {
  CompiledExpr* expr = nullptr;
  std::string_view text;
  size_t position = 0;
  size_t lastRead = 0;  // index of the last character the scanner consumed
  uint32_t poolEstimate = 0;
  uint8_t lastFieldWidth = 0;
  uint8_t decimals = 19;  // 19: not set
  int32_t resultTag = 0;
  std::string failure;     // the message of a failed reduction
  std::string unresolved;  // what the first name that resolved to nothing was meant to be
  bool syntaxError = false;

  // Reductions; false after setting failure (the parse then stops).
  bool Binary(BinaryOp op, int32_t left, int32_t right, int32_t& result);
  bool Unary(UnaryOp op, int32_t operand, int32_t& result);
  bool Call(int32_t function, std::initializer_list<int32_t> arguments, int32_t& result);
  void Field(int32_t token, const ExprSymbol& symbol, int32_t& result);
  void Constant(int32_t tag, const ExprSymbol& symbol);
  void Logical(bool value);
  void Finish(int32_t tag);
  void Emit(int32_t opcode, int32_t operandCount);
};

// The expression unit's start-up (fills ParserHooks) and shut-down (frees every expression).
void StartExpressions();
void StopExpressions();
void FreeAllExpressions();

// The next token for the parser (0 at the end of the text).
int32_t ScanToken(CompileState& state, ExprSymbol& symbol);

}  // namespace vorel
