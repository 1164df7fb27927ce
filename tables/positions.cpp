// Position queries and per-area switches of navigation.
#include <algorithm>

#include "tables/dbf4_internal.h"

namespace vorel {

// ---- Position queries ------------------------------------------------------------------------

bool dEOFIn(WorkArea& wa) {
  LastError = 0;
  DbfFile& f = wa.file;
  // The count only grows, so it needs asking only when the position lies beyond it.
  if (f.currentRecord > f.recordCount) {
    RefreshRecCountIn(wa);
    if (f.currentRecord > f.recordCount) f.atEnd = true;
  }
  if (!StepsInRecordOrder(wa) && OrderIsActive(wa)) return CallTest(wa, IndexHooks.OrderAtEnd);
  return f.atEnd;
}

bool dEOF() {
  WorkArea* wa = CommandArea("dEOF");
  // Without an open table the answer is true, so a loop that runs until dEOF ends at once.
  return wa ? dEOFIn(*wa) : true;
}

bool dBOFIn(const WorkArea& wa) {
  LastError = 0;
  if (!StepsInRecordOrder(wa) && OrderIsActive(wa)) return CallTest(wa, IndexHooks.OrderAtStart);
  return wa.file.atStart;
}

bool dBOF() {
  const WorkArea* wa = CommandArea("dBOF");
  return wa ? dBOFIn(*wa) : true;
}

// Asks for the count anew on each call, so records appended by other programs are included.
int32_t RecCountIn(WorkArea& wa) {
  LastError = 0;
  RefreshRecCountIn(wa);
  return wa.file.recordCount;
}

int32_t RecCount() {
  WorkArea* wa = CommandArea("RecCount");
  return wa ? RecCountIn(*wa) : 0;
}

// At EOF this can be a number one past the last record.
int32_t RecNoIn(const WorkArea& wa) {
  LastError = 0;
  return wa.file.currentRecord;
}

int32_t RecNo() {
  const WorkArea* wa = CommandArea("RecNo");
  return wa ? RecNoIn(*wa) : 0;
}

double OrderPositionIn(WorkArea& wa) {
  LastError = 0;
  const int32_t count = RecCountIn(wa);
  if (count < 1) return 0;
  if (OrderIsActive(wa) && IndexHooks.OrderPosition) {
    AreaSelection selection(wa);
    const double estimate = IndexHooks.OrderPosition();
    if (estimate >= 0) return std::min(estimate, 1.0);
  }
  if (count == 1) return 0;
  const int32_t record = std::clamp(wa.file.currentRecord, 1, count);
  return static_cast<double>(record - 1) / (count - 1);
}

double OrderPosition() {
  WorkArea* wa = CommandArea("OrderPosition");
  return wa ? OrderPositionIn(*wa) : 0;
}

uint16_t RecSize() {
  const WorkArea* wa = CommandArea("RecSize");
  return wa ? wa->file.recordLength : 0;
}

bool SetIgnoreDelIn(WorkArea& wa, bool ignore) {
  LastError = 0;
  const bool previous = wa.file.ignoreDeleted;
  wa.file.ignoreDeleted = ignore;
  // Reloads the current record and runs the relation hook, but does not move: a record the new
  // setting hides stays current until the next move.
  SKIPIn(wa, 0);
  return previous;
}

bool SetIgnoreDel(bool ignore) {
  WorkArea* wa = CommandArea("SetIgnoreDel");
  return wa ? SetIgnoreDelIn(*wa, ignore) : false;
}

bool IsWhileOn() {
  const WorkArea* wa = CommandArea("IsWhileOn");
  return wa && (wa->whileMethod || wa->whileExpression);
}

std::function<void()> SetRelationHookIn(WorkArea& wa, std::function<void()> hook) {
  LastError = 0;
  std::function<void()> previous = std::move(wa.relationHook);
  wa.relationHook = std::move(hook);
  // A newly set hook runs at once, without waiting for the next move; clearing the hook runs
  // nothing.
  if (wa.relationHook) RunRelationHook(wa);
  return previous;
}

std::function<void()> SetRelationHook(std::function<void()> hook) {
  WorkArea* wa = CommandArea("SetRelationHook");
  return wa ? SetRelationHookIn(*wa, std::move(hook)) : nullptr;
}

}  // namespace vorel
