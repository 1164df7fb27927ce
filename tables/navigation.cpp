// Moving the current record: top, bottom, SKIP, GO, in natural or index order.
#include "tables/dbf4_internal.h"

namespace vorel {

// ---- Top and bottom --------------------------------------------------------------------------

void GoTopIn(WorkArea& wa, bool ordered) {
  DbfFile& f = wa.file;
  int32_t record = 1;
  if (ordered) {
    record = CallFind(IndexHooks._FindFirstRec, f.recordCount + 1);
    if (record == f.recordCount + 1) {
      GoEOFIn(wa);
      return;
    }
  }
  if (!ReadTyped(wa, record)) return;
  while (!IsVisible(wa) && !f.atEnd) {
    const int32_t current = f.currentRecord;
    const int32_t next = ordered ? CallFind(IndexHooks._FindNextRec, current) : current + 1;
    const bool past =
        ordered ? (CallTest(IndexHooks.OrderAtEnd) || next == current) : next > f.recordCount;
    if (past) {
      GoEOFIn(wa);
      if (ordered) CallHook(IndexHooks.SyncIndex);
    } else if (!ReadTyped(wa, next)) {
      return;
    }
  }
}

void GoTop() {
  LastError = 0;
  if (CheckInUse("GoTop")) return;
  WorkArea& wa = *CurrentWorkArea();
  if (wa.file.recordCount < 1) return;
  const bool ordered = OrderIsActive();
  SemaphoreBracket bracket(SemaphoreBracket::Kind::Read, ordered);
  GoTopIn(wa, ordered);
  if (LastError != 0) return;
  if (ordered) CallHook(IndexHooks.OrderSetKey);
  bracket.Release();
  RunRelationHook(wa);
}

namespace {

// The last visible record from record on, stepping back; false when there is none.
bool FindVisibleBackwards(WorkArea& wa, bool ordered) {
  DbfFile& f = wa.file;
  while (!IsVisible(wa)) {
    const int32_t current = f.currentRecord;
    const int32_t prior = ordered ? CallFind(IndexHooks._FindPriorRec, current) : current - 1;
    const bool past = ordered ? (CallTest(IndexHooks.OrderAtStart) || prior == current) : prior < 1;
    if (past || !ReadTyped(wa, prior)) return false;
  }
  return true;
}

}  // namespace

void GoBottom() {
  LastError = 0;
  if (CheckInUse("GoBottom")) return;
  WorkArea& wa = *CurrentWorkArea();
  DbfFile& f = wa.file;
  RefreshRecCountIn(wa);
  if (f.recordCount < 1) return;
  const bool ordered = OrderIsActive();
  SemaphoreBracket bracket(SemaphoreBracket::Kind::Read, ordered);
  const int32_t record =
      ordered ? CallFind(IndexHooks._FindLastRec, f.recordCount + 1) : f.recordCount;
  if (ordered && record == f.recordCount + 1) {
    GoEOFIn(wa);
    bracket.Release();
    RunRelationHook(wa);
    return;
  }
  if (!ReadTyped(wa, record)) return;
  if (!FindVisibleBackwards(wa, ordered)) {
    if (LastError != 0) return;  // a read failed
    GoEOFIn(wa);
    if (ordered) {
      CallHook(IndexHooks.SyncIndex);
      CallHook(IndexHooks.OrderSetStart);
      CallHook(IndexHooks.OrderSetEnd);
    }
  }
  if (ordered) CallHook(IndexHooks.OrderSetKey);
  bracket.Release();
  RunRelationHook(wa);
}

// ---- SKIP ------------------------------------------------------------------------------------

namespace {

struct SkipWalk {
  int32_t passed = 0;
  bool boundary = false;
  bool whileFailed = false;
  int32_t lastGood = 0;
};

// Steps record by record until n visible records are passed, a boundary is hit or the WHILE
// condition fails; false after a read error.
bool WalkRecords(WorkArea& wa, int32_t n, bool ordered, SkipWalk& walk) {
  DbfFile& f = wa.file;
  while (true) {
    const int32_t current = f.currentRecord;
    int32_t candidate;
    if (n < 0) {
      if (IsVisible(wa) && WhileHolds(wa)) walk.lastGood = current;
      if (ordered) {
        candidate = CallFind(IndexHooks._FindPriorRec, current);
        walk.boundary = candidate == current;
      } else {
        candidate = current - 1;
        walk.boundary = candidate < 1;
      }
    } else if (ordered) {
      candidate = CallFind(IndexHooks._FindNextRec, current);
      walk.boundary = candidate == current;
    } else {
      // Another program's appends become visible once the walk reaches the known end.
      if (current + 1 > f.recordCount) RefreshRecCountIn(wa);
      candidate = current + 1;
      walk.boundary = candidate > f.recordCount;
    }
    if (walk.boundary) return true;
    if (!ReadTyped(wa, candidate)) return false;
    if (IsVisible(wa)) walk.passed += n < 0 ? -1 : 1;
    if (!WhileHolds(wa)) {
      walk.whileFailed = true;
      return true;
    }
    if (walk.passed == n) return true;
  }
}

void FinishAtBoundary(WorkArea& wa, int32_t n, bool ordered) {
  DbfFile& f = wa.file;
  if (n > 0) {
    ClearRecordIn(wa);
    f.currentRecord = f.recordCount + 1;
    f.atEnd = true;
    if (ordered) CallHook(IndexHooks.SyncIndex);
    return;
  }
  GoTopIn(wa, ordered);
  f.atStart = true;
  if (ordered) CallHook(IndexHooks.OrderSetStart);
  if (f.currentRecord > f.recordCount) ClearRecordIn(wa);
}

void FinishAtWhileEnd(WorkArea& wa, int32_t n, bool ordered, int32_t lastGood) {
  DbfFile& f = wa.file;
  if (n > 0) {
    f.atEnd = true;
    if (ordered) CallHook(IndexHooks.OrderSetEnd);
    return;
  }
  if (lastGood >= 1 && lastGood <= f.recordCount) {
    if (!ReadTyped(wa, lastGood)) return;
  } else {
    ClearRecordIn(wa);
    f.currentRecord = f.recordCount + 1;
  }
  f.atStart = true;
  if (ordered) {
    CallHook(IndexHooks.SyncIndex);
    CallHook(IndexHooks.OrderSetStart);
  }
}

}  // namespace

namespace {
void ReportSkipRefused(const DbfFile& f, const char* state) {
  SetError(ErrorCode::RequestBeyondRange, "Database " + Quoted(f.path) + state + " [SKIP]");
}
}  // namespace

void SKIP(int32_t n) {
  LastError = 0;
  if (CheckInUse("SKIP()")) return;
  WorkArea& wa = *CurrentWorkArea();
  DbfFile& f = wa.file;
  if (n > 0 && f.atEnd) {
    ReportSkipRefused(f, " is past EOF.");
    return;
  }
  // An empty table refuses a move, but SKIP(0) (the re-read that SetIgnoreDel and the dataset's
  // refresh rely on) just blanks the record.
  if (f.recordCount < 1) {
    f.atEnd = f.atStart = true;
    if (n != 0) {
      ReportSkipRefused(f, " is empty.");
      return;
    }
  }
  if (n < 0 && f.atStart) return;
  if (n == 0) {
    if (f.recordCount < 1 || f.currentRecord < 1 || f.currentRecord > f.recordCount) {
      ClearRecordIn(wa);
    } else if (!ReadTyped(wa, f.currentRecord)) {
      return;
    }
    RunRelationHook(wa);
    return;
  }

  f.atEnd = f.atStart = false;
  const bool ordered = OrderIsActive();
  SemaphoreBracket bracket(SemaphoreBracket::Kind::Read, ordered);
  SkipWalk walk;
  walk.lastGood = f.recordCount + 1;
  bool ok = true;
  if (SkipHook) {
    int32_t count = n;
    const int32_t target = SkipHook(count, walk.boundary);
    if (!walk.boundary) ok = ReadTyped(wa, target);
  } else {
    ok = WalkRecords(wa, n, ordered, walk);
  }
  if (!ok) return;
  if (walk.boundary)
    FinishAtBoundary(wa, n, ordered);
  else if (walk.whileFailed)
    FinishAtWhileEnd(wa, n, ordered, walk.lastGood);
  bracket.Release();
  if (ordered) CallHook(IndexHooks.OrderSetKey);
  RunRelationHook(wa);
}

// ---- GO and raw positioning ------------------------------------------------------------------

void GO(int32_t n) {
  LastError = 0;
  if (CheckInUse("GO()")) return;
  WorkArea& wa = *CurrentWorkArea();
  DbfFile& f = wa.file;
  if (n > f.recordCount) RefreshRecCountIn(wa);
  auto invalid = [&] {
    SetError(ErrorCode::RequestBeyondRange, "Invalid record number = " + std::to_string(n) + " " +
                                                "Database " + Quoted(f.path) + " [GO]");
  };
  if (f.recordCount < 1) {
    f.atEnd = f.atStart = true;
    ClearRecordIn(wa);
    invalid();
    return;
  }
  f.atEnd = f.atStart = false;
  if (n < 1 || n > f.recordCount) {
    f.currentRecord = f.recordCount + 1;
    f.atEnd = true;
    invalid();
    return;
  }
  const bool ordered = OrderIsActive();
  SemaphoreBracket bracket(SemaphoreBracket::Kind::Read, ordered);
  if (!ReadTyped(wa, n)) return;
  if (ordered) {
    CallHook(IndexHooks.SyncIndex);
    CallHook(IndexHooks.OrderSetKey);
  }
  bracket.Release();
  RunRelationHook(wa);
}

void Dbf4RawGo(int32_t n) {
  LastError = 0;
  WorkArea* wa = CurrentWorkArea();
  if (!wa) return;
  DbfFile& f = wa->file;
  if (n > f.recordCount) {
    GoEOFIn(*wa);
    return;
  }
  const uint16_t code = LoadRecord(f, n);
  if (code != 0) {
    SetError(code, "File:  " + f.path + " [Dbf4RawGo]");
    return;
  }
  RawToTypedIn(*wa);
}

void Dbf4RawGoRelated(int32_t n) {
  Dbf4RawGo(n);
  if (WorkArea* wa = CurrentWorkArea(); wa && LastError == 0) RunRelationHook(*wa);
}

}  // namespace vorel
