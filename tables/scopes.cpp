// Moves bounded by the WHILE scope, and leaving records that are no longer visible.
#include "tables/dbf4_internal.h"

namespace vorel {

namespace {

// Walks with step until stop answers true (or an error stands), with the relation hook away.
template <typename Stop>
void WalkToEdge(WorkArea& wa, int32_t step, Stop stop) {
  RelationHookSuspension suspended(wa);
  while (!stop() && LastError == 0) SKIPIn(wa, step);
}

bool HasWhileScope(const WorkArea& wa) {
  return wa.file.recordCount >= 1 && (wa.whileMethod || wa.whileExpression);
}

}  // namespace

uint16_t GoTopInScopeIn(WorkArea& wa) {
  LastError = 0;
  if (!HasWhileScope(wa)) return GoTopIn(wa);
  WalkToEdge(wa, -1, [&wa] { return dBOFIn(wa); });
  if (LastError == 0) SKIPIn(wa, 0);
  return LastError;
}

void GoTopInScope() {
  if (WorkArea* wa = CommandArea("GoTopInScope")) GoTopInScopeIn(*wa);
}

uint16_t GoBottomInScopeIn(WorkArea& wa) {
  LastError = 0;
  if (!HasWhileScope(wa)) return GoBottomIn(wa);
  WalkToEdge(wa, 1, [&wa] { return dEOFIn(wa); });
  if (LastError == 0) SKIPIn(wa, -1);
  return LastError;
}

void GoBottomInScope() {
  if (WorkArea* wa = CommandArea("GoBottomInScope")) GoBottomInScopeIn(*wa);
}

bool GoIfValidIn(WorkArea& wa, int32_t n) {
  if (n < 1 || n > RecCountIn(wa)) return false;
  GOIn(wa, n);
  return true;
}

// A number below 1 is refused at once; otherwise the count is asked (215 without a table).
bool GoIfValid(int32_t n) {
  if (n < 1) return false;
  WorkArea* wa = CommandArea("RecCount");
  return wa && GoIfValidIn(*wa, n);
}

bool LeaveHiddenRecordIn(WorkArea& wa) {
  LastError = 0;
  if (IsVisible(wa) && WhileHolds(wa)) return false;
  UnlockIn(wa);
  const int32_t remembered = wa.file.currentRecord;
  {
    RelationHookSuspension suspended(wa);
    SKIPIn(wa, 1);
    if (dEOFIn(wa)) {
      GoIfValidIn(wa, remembered);
      SKIPIn(wa, -1);
    }
  }
  return true;
}

bool LeaveHiddenRecord() {
  WorkArea* wa = CommandArea("LeaveHiddenRecord");
  return wa && LeaveHiddenRecordIn(*wa);
}

}  // namespace vorel
