// Position queries and per-area switches of navigation.
#include "tables/dbf4_internal.h"

namespace vorel {

// ---- Position queries ------------------------------------------------------------------------

bool dEOF() {
  LastError = 0;
  if (CheckInUse("dEOF")) return true;
  WorkArea& wa = *CurrentWorkArea();
  DbfFile& f = wa.file;
  // The count only grows, so it needs asking only when the position lies beyond it.
  if (f.currentRecord > f.recordCount) {
    RefreshRecCountIn(wa);
    if (f.currentRecord > f.recordCount) f.atEnd = true;
  }
  if (OrderIsActive()) return CallTest(IndexHooks.OrderAtEnd);
  return f.atEnd;
}

bool dBOF() {
  LastError = 0;
  if (CheckInUse("dBOF")) return true;
  if (OrderIsActive()) return CallTest(IndexHooks.OrderAtStart);
  return CurrentWorkArea()->file.atStart;
}

int32_t RecCount() {
  LastError = 0;
  if (CheckInUse("RecCount")) return 0;
  WorkArea& wa = *CurrentWorkArea();
  RefreshRecCountIn(wa);
  return wa.file.recordCount;
}

int32_t RecNo() {
  LastError = 0;
  if (CheckInUse("RecNo")) return 0;
  return CurrentWorkArea()->file.currentRecord;
}

uint16_t RecSize() {
  LastError = 0;
  if (CheckInUse("RecSize")) return 0;
  return CurrentWorkArea()->file.recordLength;
}

bool SetIgnoreDel(bool ignore) {
  LastError = 0;
  if (CheckInUse("SetIgnoreDel")) return false;
  DbfFile& f = CurrentWorkArea()->file;
  const bool previous = f.ignoreDeleted;
  f.ignoreDeleted = ignore;
  SKIP(0);
  return previous;
}

bool IsWhileOn() {
  LastError = 0;
  if (CheckInUse("IsWhileOn")) return false;
  const WorkArea& wa = *CurrentWorkArea();
  return wa.whileMethod || wa.whileExpression;
}

std::function<void()> SetRelationHook(std::function<void()> hook) {
  LastError = 0;
  if (CheckInUse("SetRelationHook")) return nullptr;
  WorkArea& wa = *CurrentWorkArea();
  std::function<void()> previous = std::move(wa.relationHook);
  wa.relationHook = std::move(hook);
  if (wa.relationHook) RunRelationHook(wa);
  return previous;
}

}  // namespace vorel
