// Moving the current record: top, bottom, SKIP, GO, in natural or index order.
#include <algorithm>
#include <cmath>

#include "tables/dbf4_internal.h"

namespace vorel {

// ---- Top and bottom --------------------------------------------------------------------------

namespace {

// No visible record in the order: end-of-file with both end flags set, the order's as well.
void GoEOFWithNoRecord(WorkArea& wa, bool ordered) {
  GoEOFIn(wa);
  if (!ordered) return;
  CallHook(wa, IndexHooks.SyncIndex);
  CallHook(wa, IndexHooks.OrderSetStart);
  CallHook(wa, IndexHooks.OrderSetEnd);
  wa.file.atStart = wa.file.atEnd = true;
}

}  // namespace

namespace {

// Reads record, then steps on to the first visible record from it (end-of-file when none).
void VisibleFrom(WorkArea& wa, int32_t record, bool ordered) {
  DbfFile& f = wa.file;
  if (!ReadTyped(wa, record)) return;
  while (!IsVisible(wa) && !f.atEnd) {
    const int32_t current = f.currentRecord;
    const int32_t next = ordered ? CallFind(wa, IndexHooks._FindNextRec, current) : current + 1;
    const bool past =
        ordered ? (CallTest(wa, IndexHooks.OrderAtEnd) || next == current) : next > f.recordCount;
    if (past) {
      GoEOFWithNoRecord(wa, ordered);
    } else if (!ReadTyped(wa, next)) {
      return;
    }
  }
}

}  // namespace

void FirstVisibleIn(WorkArea& wa, bool ordered) {
  DbfFile& f = wa.file;
  int32_t record = 1;
  if (ordered) {
    record = CallFind(wa, IndexHooks._FindFirstRec, f.recordCount + 1);
    if (record == f.recordCount + 1) {
      GoEOFIn(wa);
      return;
    }
  }
  VisibleFrom(wa, record, ordered);
}

// Goes to the first visible record and returns LastError. An empty table returns 0 with position
// and flags untouched. After a failed read neither the order key nor the relation hook is touched,
// and the bracket's destructor gives the semaphore back.
uint16_t GoTopIn(WorkArea& wa) {
  LastError = 0;
  if (wa.file.recordCount < 1) return 0;
  const bool ordered = OrderIsActive(wa);
  SemaphoreBracket bracket(wa, SemaphoreBracket::Kind::Read, ordered);
  FirstVisibleIn(wa, ordered);
  if (LastError != 0) return LastError;
  if (ordered) CallHook(wa, IndexHooks.OrderSetKey);
  // Released before the relation hook, so that the hook's code does not run under this table's
  // read semaphore. The destructor's second Release then does nothing.
  bracket.Release();
  RunRelationHook(wa);
  return LastError;
}

void GoTop() {
  if (WorkArea* wa = CommandArea("GoTop")) GoTopIn(*wa);
}

namespace {

// The last visible record from record on, stepping back; false when there is none.
bool FindVisibleBackwards(WorkArea& wa, bool ordered) {
  // Expects a record to be loaded already and tests that one first. False covers both running off
  // the start and a failed read; GoBottomIn tells them apart by LastError.
  DbfFile& f = wa.file;
  while (!IsVisible(wa)) {
    const int32_t current = f.currentRecord;
    const int32_t prior = ordered ? CallFind(wa, IndexHooks._FindPriorRec, current) : current - 1;
    const bool past =
        ordered ? (CallTest(wa, IndexHooks.OrderAtStart) || prior == current) : prior < 1;
    if (past || !ReadTyped(wa, prior)) return false;
  }
  return true;
}

}  // namespace

uint16_t GoBottomIn(WorkArea& wa) {
  LastError = 0;
  DbfFile& f = wa.file;
  RefreshRecCountIn(wa);
  if (f.recordCount < 1) return 0;
  const bool ordered = OrderIsActive(wa);
  SemaphoreBracket bracket(wa, SemaphoreBracket::Kind::Read, ordered);
  const int32_t record =
      ordered ? CallFind(wa, IndexHooks._FindLastRec, f.recordCount + 1) : f.recordCount;
  if (ordered && record == f.recordCount + 1) {
    GoEOFIn(wa);
    bracket.Release();
    RunRelationHook(wa);
    return LastError;
  }
  if (!ReadTyped(wa, record)) return LastError;
  if (!FindVisibleBackwards(wa, ordered)) {
    if (LastError != 0) return LastError;  // a read failed
    GoEOFWithNoRecord(wa, ordered);
  }
  if (ordered) CallHook(wa, IndexHooks.OrderSetKey);
  bracket.Release();
  RunRelationHook(wa);
  return LastError;
}

void GoBottom() {
  if (WorkArea* wa = CommandArea("GoBottom")) GoBottomIn(*wa);
}

// ---- A share of the order --------------------------------------------------------------------

uint16_t GoOrderPositionIn(WorkArea& wa, double fraction) {
  LastError = 0;
  DbfFile& f = wa.file;
  RefreshRecCountIn(wa);
  if (f.recordCount < 1) return 0;
  const double share = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
  const bool ordered = OrderIsActive(wa) && IndexHooks.FindRecAtPosition;
  {
    SemaphoreBracket bracket(wa, SemaphoreBracket::Kind::Read, ordered);
    const int32_t record =
        ordered
            ? CallFind(
                  wa, [share] { return IndexHooks.FindRecAtPosition(share); }, f.recordCount + 1)
            : 1 + static_cast<int32_t>(std::lround(share * (f.recordCount - 1)));
    if (record <= f.recordCount) VisibleFrom(wa, record, ordered);
    if (LastError != 0) return LastError;
    if (f.currentRecord <= f.recordCount) {
      if (ordered) CallHook(wa, IndexHooks.OrderSetKey);
      bracket.Release();
      RunRelationHook(wa);
      return LastError;
    }
  }
  // Nothing visible from there on: the last visible record lies before it.
  return GoBottomIn(wa);
}

void GoOrderPosition(double fraction) {
  if (WorkArea* wa = CommandArea("GoOrderPosition")) GoOrderPositionIn(*wa, fraction);
}

// ---- SKIP ------------------------------------------------------------------------------------

namespace {

// The outcome of one SKIP, from which SKIPIn chooses the finishing step. With boundary and
// whileFailed both false, the walk ended on its target record.
struct SkipWalk {
  // Signed like n: SKIP(-3) is done when this reaches -3.
  int32_t passed = 0;
  bool boundary = false;
  bool whileFailed = false;
  // Kept up to date on backward walks only; a value beyond recordCount means that no record has
  // qualified yet.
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
        candidate = CallFind(wa, IndexHooks._FindPriorRec, current);
        walk.boundary = candidate == current || candidate > f.recordCount;
      } else {
        candidate = current - 1;
        walk.boundary = candidate < 1;
      }
    } else if (ordered) {
      candidate = CallFind(wa, IndexHooks._FindNextRec, current);
      // Past the count: the order holds no key (a FOR tag none of whose records qualify).
      walk.boundary = candidate == current || candidate > f.recordCount;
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
  // Forward, the area ends on a blank record one past the last, with atEnd set. Backward, it
  // returns to the first visible record and only atStart tells that the start was passed.
  if (n > 0) {
    ClearRecordIn(wa);
    f.currentRecord = f.recordCount + 1;
    f.atEnd = true;
    if (ordered) CallHook(wa, IndexHooks.SyncIndex);
    return;
  }
  FirstVisibleIn(wa, ordered);
  // Set after FirstVisibleIn, because loading a record clears both flags.
  f.atStart = true;
  if (ordered) CallHook(wa, IndexHooks.OrderSetStart);
  if (f.currentRecord > f.recordCount) ClearRecordIn(wa);
}

void FinishAtWhileEnd(WorkArea& wa, int32_t n, bool ordered, int32_t lastGood) {
  DbfFile& f = wa.file;
  // Forward, the record that failed the condition stays current, but atEnd is set, so a further
  // forward SKIP is refused.
  if (n > 0) {
    f.atEnd = true;
    if (ordered) CallHook(wa, IndexHooks.OrderSetEnd);
    return;
  }
  // With 10 records lastGood starts as 11, so this test fails when no record qualified, and the
  // area is left on a blank record.
  if (lastGood >= 1 && lastGood <= f.recordCount) {
    if (!ReadTyped(wa, lastGood)) return;
  } else {
    ClearRecordIn(wa);
    f.currentRecord = f.recordCount + 1;
  }
  f.atStart = true;
  if (ordered) {
    CallHook(wa, IndexHooks.SyncIndex);
    CallHook(wa, IndexHooks.OrderSetStart);
  }
}

}  // namespace

namespace {
void ReportSkipRefused(const DbfFile& f, const char* state) {
  SetError(ErrorCode::RequestBeyondRange, "Database " + Quoted(f.path) + state + " [SKIP]");
}
}  // namespace

uint16_t SKIPIn(WorkArea& wa, int32_t n) {
  LastError = 0;
  DbfFile& f = wa.file;
  if (n > 0 && f.atEnd) {
    ReportSkipRefused(f, " is past EOF.");
    return LastError;
  }
  // An empty table refuses a move, but SKIP(0) (the re-read that SetIgnoreDel and the dataset's
  // refresh rely on) just blanks the record.
  if (f.recordCount < 1) {
    f.atEnd = f.atStart = true;
    if (n != 0) {
      ReportSkipRefused(f, " is empty.");
      return LastError;
    }
  }
  if (n < 0 && f.atStart) return 0;
  if (n == 0) {
    if (f.recordCount < 1 || f.currentRecord < 1 || f.currentRecord > f.recordCount) {
      ClearRecordIn(wa);
    } else if (!ReadTyped(wa, f.currentRecord)) {
      return LastError;
    }
    RunRelationHook(wa);
    return LastError;
  }

  f.atEnd = f.atStart = false;
  // In record order with the index open the steps are the table's own and call no index hook;
  // the index still hears of a boundary or WHILE end (rare) as in any order it controls.
  const bool recordOrder = !SkipHook && StepsInRecordOrder(wa);
  const bool ordered = !recordOrder && OrderIsActive(wa);
  // The index layer guards each step of the walk itself (a step within the leaf in hand reads no
  // node, and natural order none at all), so that a walk does not raise and lower the reader
  // count at every record; a skip hook's steps and the end of the walk run inside the bracket.
  SemaphoreBracket bracket(wa, SemaphoreBracket::Kind::Read, ordered && SkipHook);
  SkipWalk walk;
  walk.lastGood = f.recordCount + 1;
  bool ok = true;
  if (SkipHook) {
    int32_t count = n;
    const int32_t target = SkipHook(count, walk.boundary);
    if (!walk.boundary) ok = ReadTyped(wa, target);
  } else {
    if (recordOrder) ClearIndexFound();
    ok = WalkRecords(wa, n, ordered, walk);
  }
  if (!ok) return LastError;
  const bool ended = walk.boundary || walk.whileFailed;
  const bool orderedEnd = ended && (ordered || (recordOrder && OrderIsActive(wa)));
  SemaphoreBracket finish(wa, SemaphoreBracket::Kind::Read, orderedEnd && !SkipHook);
  if (walk.boundary)
    FinishAtBoundary(wa, n, orderedEnd);
  else if (walk.whileFailed)
    FinishAtWhileEnd(wa, n, orderedEnd, walk.lastGood);
  finish.Release();
  bracket.Release();
  // In record order the index keeps no key of the current record.
  if (ordered) CallHook(wa, IndexHooks.OrderSetKey);
  RunRelationHook(wa);
  return LastError;
}

void SKIP(int32_t n) {
  if (WorkArea* wa = CommandArea("SKIP()")) SKIPIn(*wa, n);
}

// ---- GO and raw positioning ------------------------------------------------------------------

uint16_t GOIn(WorkArea& wa, int32_t n) {
  LastError = 0;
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
    return LastError;
  }
  f.atEnd = f.atStart = false;
  const bool ordered = OrderIsActive(wa);
  if (n < 1 || n > f.recordCount) {
    f.currentRecord = f.recordCount + 1;
    f.atEnd = true;
    // The order goes past its last key too, so that a step back gives the last record in it.
    if (ordered) {
      SemaphoreBracket bracket(wa, SemaphoreBracket::Kind::Read, true);
      CallHook(wa, IndexHooks.SyncIndex);
    }
    invalid();
    return LastError;
  }
  SemaphoreBracket bracket(wa, SemaphoreBracket::Kind::Read, ordered);
  if (!ReadTyped(wa, n)) return LastError;
  if (ordered) {
    CallHook(wa, IndexHooks.SyncIndex);
    CallHook(wa, IndexHooks.OrderSetKey);
  }
  bracket.Release();
  RunRelationHook(wa);
  return LastError;
}

void GO(int32_t n) {
  if (WorkArea* wa = CommandArea("GO()")) GOIn(*wa, n);
}

// Loads record n without touching index, semaphore or relation hook. A number past the end is no
// error here: it goes to EOF and returns 0, while a number below 1 fails in LoadRecord.
uint16_t Dbf4RawGoIn(WorkArea& wa, int32_t n) {
  LastError = 0;
  DbfFile& f = wa.file;
  if (n > f.recordCount) {
    GoEOFIn(wa);
    return 0;
  }
  const uint16_t code = LoadRecord(f, n);
  if (code != 0) {
    SetError(code, "File:  " + f.path + " [Dbf4RawGo]");
    return code;
  }
  RawToTypedIn(wa);
  return 0;
}

// Related areas follow only a successful move, which includes a move to EOF.
uint16_t Dbf4RawGoRelatedIn(WorkArea& wa, int32_t n) {
  Dbf4RawGoIn(wa, n);
  if (LastError == 0) RunRelationHook(wa);
  return LastError;
}

// The raw moves report nothing when no table is open.
void Dbf4RawGo(int32_t n) {
  LastError = 0;
  if (WorkArea* wa = CurrentWorkArea()) Dbf4RawGoIn(*wa, n);
}

void Dbf4RawGoRelated(int32_t n) {
  LastError = 0;
  if (WorkArea* wa = CurrentWorkArea()) Dbf4RawGoRelatedIn(*wa, n);
}

}  // namespace vorel
