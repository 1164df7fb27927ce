// AssignExpr, FreeExpr and CheckExpr; the registry of compiled expressions.
#include <algorithm>
#include <memory>
#include <new>
#include <unordered_set>

#include "expressions/expr_internal.h"
#include "expressions/uyactabl.h"
#include "platform/thread_state.h"
#include "runtime/error_codes.h"
#include "runtime/vrcommon.h"

namespace vorel {
namespace {

constexpr size_t ExcerptBefore = 50;
constexpr size_t ExcerptLength = 51;
constexpr uint8_t DecimalsNotSet = 19;

// The calling thread's expressions. The main thread's is never destroyed: a program may stop the
// units from a static object's destructor, after function-local statics are gone.
std::unordered_set<CompiledExpr*>& Registry() {
  return platform::PerThread<std::unordered_set<CompiledExpr*>>();
}

// The part of the text around the last character the scanner read, bracketed.
std::string Excerpt(std::string_view text, size_t lastRead) {
  const size_t from = lastRead >= ExcerptBefore ? lastRead - ExcerptBefore : 0;
  std::string excerpt = from > 0 ? "[..." : "[";
  const std::string_view shown = text.substr(std::min(from, text.size()), ExcerptLength);
  excerpt += shown;
  excerpt += from + shown.size() < text.size() ? "...]" : "]";
  return excerpt + "\r\n";
}

void ReportCompileError(const CompileState& state, std::string_view message) {
  SetError(ErrorCode::ExpressionError, "Error in expression : " + std::string(message) + "\r\n" +
                                           Excerpt(state.text, state.lastRead) + " [AssignExpr]");
}

// The deepest the working stack gets while the instructions run.
size_t StackDepth(const std::vector<Instruction>& instructions) {
  size_t depth = 0, deepest = 1;
  for (const Instruction& instruction : instructions) {
    if (instruction.opcode == Op::End) break;
    const bool pushes = instruction.opcode == Op::Push ||
                        (instruction.opcode >= Tok::CField && instruction.opcode < Tok::String);
    depth = pushes ? depth + 1 : depth - static_cast<size_t>(instruction.operandCount) + 1;
    deepest = std::max(deepest, depth);
  }
  return deepest;
}

// Result width and decimals from what the scanner saw last.
void SetWidthAndDecimals(CompiledExpr& e, const CompileState& state) {
  e.decimals = 0;
  switch (e.resultType) {
    case 'C':
      e.width = state.poolEstimate == state.lastFieldWidth + 1u ? state.lastFieldWidth : 0;
      break;
    case 'D':
      e.width = 8;
      break;
    case 'N': {
      e.decimals = state.decimals < DecimalsNotSet ? state.decimals : 2;
      const uint16_t fieldWidth = state.lastFieldWidth < e.decimals + 2 ? 0 : state.lastFieldWidth;
      e.width = fieldWidth != 0 ? fieldWidth : static_cast<uint16_t>(e.decimals + 11);
      break;
    }
    case 'L':
      e.width = 1;
      break;
    default:
      e.width = e.poolSize;
  }
}

// Pool and stack: made once here, reused by every evaluation.
void PrepareStorage(CompiledExpr& e, uint32_t poolEstimate) {
  e.poolSize = static_cast<uint16_t>(std::min<uint32_t>(poolEstimate, UINT16_MAX));
  // Never below a double: a caller that reads a text result as a number or logical (a filter
  // that is not logical) reads garbage, not past the pool.
  e.pool = std::make_unique<char[]>(std::max<size_t>(e.poolSize, sizeof(double)));
  e.stack.assign(StackDepth(e.instructions), StackValue{});
  const bool text = e.resultType == 'C' || e.resultType == 'M';
  e.result = text ? static_cast<void*>(e.pool.get()) : static_cast<void*>(&e.stack[0].number);
}

std::unique_ptr<CompiledExpr> Compile(std::string_view text) {
  auto expr = std::make_unique<CompiledExpr>();
  CompileState state;
  state.expr = expr.get();
  state.text = text;
  const int outcome = RunExpressionParser(state);
  if (state.syntaxError) LastUnresolvedName = state.unresolved;
  if (outcome != 0 || state.syntaxError) {
    const std::string message = outcome == 2             ? "Parser_stack_overflow"
                                : !state.failure.empty() ? state.failure
                                                         : "Syntax error";
    ReportCompileError(state, message);
    return nullptr;
  }
  expr->text = std::string(text);
  const uint32_t pool = expr->resultType == 'M' ? MemoPoolSize : state.poolEstimate;
  PrepareStorage(*expr, pool);
  SetWidthAndDecimals(*expr, state);
  return expr;
}

}  // namespace

CompiledExpr* AssignExpr(std::string_view text) {
  if (LastError >= ErrorCode::FirstExpressionError && LastError <= ErrorCode::LastExpressionError)
    LastError = 0;
  LastUnresolvedName.clear();
  std::unique_ptr<CompiledExpr> expr;
  try {
    expr = Compile(text);
  } catch (const std::bad_alloc&) {
    SetError(ErrorCode::InsufficientMemory, " [AssignExpr]");
    return nullptr;
  }
  if (!expr) return nullptr;
  Registry().insert(expr.get());
  return expr.release();
}

void FreeExpr(CompiledExpr*& expr) {
  if (!expr || Registry().erase(expr) == 0) return;
  if (CurrentExpr == expr) CurrentExpr = nullptr;
  delete expr;
  expr = nullptr;
}

void FreeAllExpressions() {
  for (CompiledExpr* expr : Registry()) delete expr;
  Registry().clear();
  CurrentExpr = nullptr;
}

uint16_t CheckExpr(std::string& text, bool isKey) {
  text.erase(text.find_last_not_of(' ') + 1);
  if (text.empty()) return ErrorCode::EmptyExpression;
  if (isKey && text.size() > MaxKeyExpressionLength) return ErrorCode::KeyExpressionTooLong;
  struct Restore {
    uint16_t memoPool = MemoPoolSize;
    QuietErrors quiet;
    ~Restore() {
      MemoPoolSize = memoPool;
      LastError = 0;
    }
  } restore;
  MemoPoolSize = 0;
  CompiledExpr* expr = AssignExpr(text);
  if (!expr) return LastError;
  const char type = expr->resultType;
  FreeExpr(expr);
  if (isKey) return type == 'M' || type == 'L' ? ErrorCode::KeyOfInvalidType : 0;
  return type == 'L' ? 0 : ErrorCode::ConditionNotLogical;
}

}  // namespace vorel
