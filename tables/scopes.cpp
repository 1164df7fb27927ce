// Moves bounded by the WHILE scope, and leaving records that are no longer visible.
#include "tables/dbf4_internal.h"

namespace vorel {

namespace {

// Walks with step until stop answers true (or an error stands), with the relation hook away.
template <typename Stop>
void WalkToEdge(WorkArea& wa, int32_t step, Stop stop) {
  RelationHookSuspension suspended(wa);
  while (!stop() && LastError == 0) SKIP(step);
}

}  // namespace

void GoTopInScope() {
  LastError = 0;
  if (CheckInUse("GoTopInScope")) return;
  WorkArea& wa = *CurrentWorkArea();
  if (wa.file.recordCount < 1 || !(wa.whileMethod || wa.whileExpression)) {
    GoTop();
    return;
  }
  WalkToEdge(wa, -1, [] { return dBOF(); });
  if (LastError == 0) SKIP(0);
}

void GoBottomInScope() {
  LastError = 0;
  if (CheckInUse("GoBottomInScope")) return;
  WorkArea& wa = *CurrentWorkArea();
  if (wa.file.recordCount < 1 || !(wa.whileMethod || wa.whileExpression)) {
    GoBottom();
    return;
  }
  WalkToEdge(wa, 1, [] { return dEOF(); });
  if (LastError == 0) SKIP(-1);
}

bool GoIfValid(int32_t n) {
  if (n < 1 || n > RecCount()) return false;
  GO(n);
  return true;
}

bool LeaveHiddenRecord() {
  LastError = 0;
  if (CheckInUse("LeaveHiddenRecord")) return false;
  WorkArea& wa = *CurrentWorkArea();
  if (IsVisible(wa) && WhileHolds(wa)) return false;
  Unlock();
  const int32_t remembered = RecNo();
  {
    RelationHookSuspension suspended(wa);
    SKIP(1);
    if (dEOF()) {
      GoIfValid(remembered);
      SKIP(-1);
    }
  }
  return true;
}

}  // namespace vorel
