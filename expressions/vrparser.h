#pragma once
// Unit vrparser: compiling dBASE expressions into postfix instruction lists and running them.
//
// AssignExpr resolves field names against the open work areas and type-checks the text; the
// CompiledExpr it returns stays bound to the fields it was compiled against. Evaluate runs the
// instructions against the current records; it reuses the expression's stack and pool and
// allocates nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/hooks.h"
#include "runtime/units.h"
#include "tables/vrdbflow.h"

namespace vorel {

// Type tags of values on the working stack, in instructions and in the parser.
namespace TypeTag {
constexpr int32_t C = 331, N = 332, L = 333, D = 334, M = 335;
}

// One postfix instruction. Opcode 0 pushes a constant, -1 ends the list; fields, operators and
// functions have their own opcodes (function opcodes are their keyword token numbers).
struct Instruction {
  int32_t opcode = 0;
  int32_t operandCount = 0;
  int32_t type = 0;    // pushes: the constant's type tag
  uint8_t places = 0;  // number pushes: the digits written after the point
  union {
    double number;
    int32_t logical;
    uint32_t index;  // C constants: the literal; fields: the field binding
  } value{0.0};
};

// A field as the expression was compiled against it: where it was found and what it was.
struct FieldBinding {
  uint8_t area = 0;  // 0: the current work area at evaluation time
  uint8_t number = 0;
  FieldInfo field;
};

// One entry of the working stack. Character and memo values live in the pool.
struct StackValue {
  union {
    double number = 0;  // N and D (day number)
    int32_t logical;
  };
  int32_t type = 0;
  uint16_t offset = 0;  // C and M: the value's start in the pool
  uint16_t length = 0;  // C and M: bytes before the NUL
  bool inPool = false;  // false after a refused push: the value reads as the empty text
};

struct CompiledExpr {
  std::string text;
  char resultType = 0;  // 'C', 'N', 'L', 'D' or 'M'
  uint16_t width = 0;   // 0 when not known
  uint8_t decimals = 0;
  // Where Evaluate leaves the value: the pool start for C and M, the first stack entry's value
  // for N, L and D.
  void* result = nullptr;
  uint16_t poolSize = 0;

  std::vector<Instruction> instructions;
  std::vector<std::string> literals;
  std::vector<FieldBinding> fields;
  std::vector<StackValue> stack;  // as deep as the instructions need
  std::unique_ptr<char[]> pool;   // poolSize bytes, at least 8
};

// Pool size of an expression whose result is a memo.
inline thread_local uint16_t MemoPoolSize = 256;
// The expression the index subsystem last made current (EvaluateCurrent runs it).
inline thread_local CompiledExpr* CurrentExpr = nullptr;

// Compiles text; nullptr after reporting 351 (syntax, type, parser stack) or 217 (memory).
CompiledExpr* AssignExpr(std::string_view text);
// When the last AssignExpr failed on a name that is no field, alias or function: "Unknown field
// NOSUCH", "Unknown field CUST->NOSUCH", "Unknown alias NOSUCH" or "Unknown function NOSUCH"
// (the engine's message says "Syntax error" and shows the text); empty otherwise.
inline thread_local std::string LastUnresolvedName;
// Releases an expression made by AssignExpr and empties the pointer; others are left alone.
void FreeExpr(CompiledExpr*& expr);
// Trims text on the right and test-compiles it as a key (isKey) or a condition: 0, or 359 empty,
// 360 key longer than 220, 361 key of type M or L, 362 condition not logical, or the code
// AssignExpr reported. Leaves LastError clear.
uint16_t CheckExpr(std::string& text, bool isKey);
// Runs the expression once; the result pointer (see CompiledExpr::result), nullptr for nullptr.
void* Evaluate(CompiledExpr* expr);
// The decimals a dBASE prompt shows for a numeric result (the compiled decimals serve keys and
// keep the engine's rule): a field its own, a literal the places written, + - and MAX/MIN/MOD
// the larger of their operands', * the sum, / and ^ at least SET DECIMALS (2), INT and the
// counting functions none, ABS, - and ROUND their number's.
uint8_t ShownDecimals(const CompiledExpr& expr);

// The four-character phonetic code of the first 100 bytes of s.
std::string SoundexOf(std::string_view s);

constexpr size_t MaxKeyExpressionLength = 220;

// The expression unit's start-up fills ParserHooks; its shut-down frees every expression. (The
// numeric-key and parser-table units before it have nothing to start.)
constexpr UnitRank ExpressionsUnitRank = 110;
extern const Unit ExpressionsUnit;
inline const UnitRegistrar ExpressionsStartUp{ExpressionsUnit};

}  // namespace vorel
