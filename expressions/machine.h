#pragma once
// The stack machine that runs one evaluation of a compiled expression: the working stack and
// pool of the expression, used strictly as stacks, and a scratch buffer for character results.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "expressions/expr_internal.h"

namespace vorel {

// Character values are at most this long.
constexpr size_t MaxTextLength = 255;

// memmove that accepts the empty source of an empty text (a null pointer with length 0).
inline void CopyBytes(char* to, const char* from, size_t n) {
  if (n != 0) std::memmove(to, from, n);
}

// A count, position or code: the whole part toward zero, saturated to the 32-bit range.
inline int32_t WholePart(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

class Machine {
 public:
  explicit Machine(CompiledExpr& e) : e_(e), pool_(e.pool.get()), poolSize_(e.poolSize) {}

  CompiledExpr& expr() { return e_; }
  char* scratch() { return scratch_; }

  void PushNumber(double value) { Next(TypeTag::N).number = value; }
  void PushDate(double value) { Next(TypeTag::D).number = value; }
  void PushLogical(bool value) { Next(TypeTag::L).logical = value ? 1 : 0; }
  // Copies length bytes (cut to 255) and a NUL into the pool; reserve is the pool space the
  // value takes (at least length + 1). A value that does not fit reports 354 and reads empty.
  void PushText(const char* text, size_t length, size_t reserve);
  void PushText(std::string_view text) { PushText(text.data(), text.size(), text.size() + 1); }
  // count copies of c, taking reserve bytes of the pool.
  void PushRepeated(char c, size_t count, size_t reserve);
  // The rest of the pool for a memo text, filled by the caller through the returned entry.
  StackValue& PushMemo();
  char* PoolAt(uint16_t offset) { return pool_ + offset; }
  size_t PoolLeft() const { return poolSize_ - cursor_; }
  void CommitMemo(StackValue& value, size_t length);

  // The type tag of the top value (TypeTag).
  int32_t TopType() const { return e_.stack[top_ - 1].type; }
  double PopNumber() { return e_.stack[--top_].number; }
  bool PopLogical() { return e_.stack[--top_].logical != 0; }
  std::string_view PopText() {
    const StackValue& value = e_.stack[--top_];
    if (!value.inPool) return std::string_view();
    cursor_ = value.offset;
    return std::string_view(pool_ + value.offset, value.length);
  }

  // The top character value, changed in place (never made longer).
  std::string_view TopText() const {
    const StackValue& value = e_.stack[top_ - 1];
    return value.inPool ? std::string_view(pool_ + value.offset, value.length) : std::string_view();
  }
  char* TopChars() { return pool_ + e_.stack[top_ - 1].offset; }
  void SetTopLength(size_t length) {
    StackValue& value = e_.stack[top_ - 1];
    if (!value.inPool) return;
    value.length = static_cast<uint16_t>(length);
    pool_[value.offset + length] = '\0';
  }

  // After the run: C and M results must start at the pool start.
  void SettleTextResult() {
    if (top_ == 0 || !e_.stack[0].inPool || e_.stack[0].offset != 0) pool_[0] = '\0';
  }

 private:
  StackValue& Next(int32_t type) {
    StackValue& value = e_.stack[top_++];
    value.type = type;
    return value;
  }
  bool Reserve(StackValue& value, size_t reserve);

  CompiledExpr& e_;
  char* pool_;
  size_t poolSize_;
  size_t top_ = 0;
  size_t cursor_ = 0;
  char scratch_[MaxTextLength + 1];
};

// The four code characters of SOUNDEX(s) written to out.
void SoundexInto(char* out, std::string_view s);

// Reads a compiled field and pushes its value (a blank value after reporting a lost field).
void PushField(Machine& m, const Instruction& instruction);
// The built-in functions by topic; false when the opcode is not one of theirs.
bool RunTextFunction(Machine& m, const Instruction& instruction);
bool RunNumericFunction(Machine& m, const Instruction& instruction);
bool RunDateFunction(Machine& m, const Instruction& instruction);
bool RunLogicalFunction(Machine& m, const Instruction& instruction);

}  // namespace vorel
