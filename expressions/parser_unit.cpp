// Start-up of the expression units: the parser hooks of the table layer filled and emptied.
#include "expressions/expr_internal.h"
#include "tables/plugin.h"

namespace vorel {

void StartExpressions() {
  ParserHooks.AssignExpr = [](std::string_view text) { return AssignExpr(text); };
  ParserHooks.FreeExpr = [](CompiledExpr*& expr) { FreeExpr(expr); };
  ParserHooks.Evaluate = [](CompiledExpr* expr) { return Evaluate(expr); };
  ParserHooks.MakeString = [](std::string_view text) { return std::string(text); };
  ParserHooks.EvaluateCurrent = [] { return Evaluate(CurrentExpr); };
  MemoPoolSize = 256;
  CurrentExpr = nullptr;
}

// Work areas still open are closed after this unit stops; their conditions go with it.
void StopExpressions() {
  for (int n = 1; n <= WorkAreaSlots; ++n) {
    if (WorkArea* wa = WorkAreaAt(n)) {
      wa->filterExpression = nullptr;
      wa->whileExpression = nullptr;
    }
  }
  FreeAllExpressions();
  ParserHooks.Clear();
}

constexpr Unit ExpressionsUnit = {ExpressionsUnitRank, StartExpressions, StopExpressions};

}  // namespace vorel
