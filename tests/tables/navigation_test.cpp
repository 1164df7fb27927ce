// Navigation: natural order with deleted records, filters, WHILE scopes, relation hooks, the
// skip hook and the index-order branches.
#include <algorithm>
#include <cstring>

#include "runtime/error_codes.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

// Moves through a six-record table and checks the record number, the end flags and the errors
// after each kind of step. Years equal record numbers and titles are out of alphabetical order, so
// a filter on the year is easy to follow and an index order gives a different sequence from the
// natural one. The first tests use natural order, then narrow it with deleted marks, filter
// methods and WHILE scopes, and follow it with relation hooks. IndexOrderTest replaces the index
// subsystem with a sorted list in memory behind IndexHooks; its tests must clear the hooks before
// they end, since the hooks point into the fixture.
class NavigationTest : public TableTest {
 protected:
  // Six records: titles F, B, D, A, E, C with years 1..6; the deleted marks as given.
  void OpenSix(const std::string& deleted = "      ") {
    CreateMovieTable();
    std::vector<std::vector<std::string>> rows;
    const char* titles = "FBDAEC";
    for (int i = 0; i < 6; ++i)
      rows.push_back({std::string(1, titles[i]), std::to_string(i + 1), "20000101"});
    AppendRaw("movie.dbf", rows);
    Use("movie EXCLUSIVE");
    ASSERT_EQ(LastError, 0);
    for (int i = 0; i < 6; ++i) {
      // A star at position i marks record i + 1: "  *   " deletes record 3.
      if (deleted[i] != '*') continue;
      GO(i + 1);
      DeleteRec();
    }
    GoTop();
  }
  WorkArea& Area() { return *CurrentWorkArea(); }
};

TEST_F(NavigationTest, SkipToTheEndsAndBeyond) {
  OpenSix();
  GO(6);
  // The end of the file is a position of its own, count + 1, with a blank record. Reaching it is
  // no error; skipping on from it is.
  SKIP(1);
  EXPECT_EQ(LastError, 0);
  EXPECT_EQ(RecNo(), 7);
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(TypedText(1), std::string(20, ' '));
  SKIP(1);
  EXPECT_EQ(LastError, 212);
  EXPECT_EQ(LastErrorMsg, "Database \"" + DbfName() + "\" is past EOF. [SKIP]");
  GO(1);
  // The beginning has no such position: the table stays on record 1 with dBOF set, and a repeated
  // step back is not an error.
  SKIP(-1);
  EXPECT_EQ(RecNo(), 1);
  EXPECT_TRUE(dBOF());
  EXPECT_FALSE(dEOF());
  SKIP(-1);
  EXPECT_EQ(LastError, 0);
  EXPECT_EQ(RecNo(), 1);
  SKIP(3);
  EXPECT_EQ(RecNo(), 4);
  SKIP(-2);
  EXPECT_EQ(RecNo(), 2);
  // A skip of 0 reads the current record again.
  SKIP(0);
  EXPECT_EQ(TypedText(1).substr(0, 1), "B");
}

TEST_F(NavigationTest, GoOutsideTheTable) {
  OpenSix();
  // Just below, just above and far below the valid range 1 to 6.
  for (int32_t n : {0, 7, -3}) {
    GO(3);
    GO(n);
    EXPECT_EQ(LastError, 212);
    EXPECT_EQ(LastErrorMsg, "Invalid record number = " + std::to_string(n) + " Database \"" +
                                DbfName() + "\" [GO]");
    EXPECT_TRUE(dEOF());
    EXPECT_EQ(RecNo(), 7);
    EXPECT_EQ(TypedText(1).substr(0, 1), "D");  // the typed record keeps its contents
  }
  // GoIfValid answers with false for a number that GO reports as an error.
  EXPECT_FALSE(GoIfValid(7));
  EXPECT_TRUE(GoIfValid(2));
  EXPECT_EQ(RecNo(), 2);
  // Dbf4RawGo takes a number past the end as the end-of-file position and sets no error.
  Dbf4RawGo(99);
  EXPECT_EQ(LastError, 0);
  EXPECT_EQ(RecNo(), 7);
  EXPECT_TRUE(dEOF());
}

TEST_F(NavigationTest, EmptyTable) {
  CreateMovieTable();
  Use("movie");
  SKIP(1);
  EXPECT_EQ(LastError, 212);
  SKIP(-1);
  EXPECT_EQ(LastError, 212);
  EXPECT_EQ(LastErrorMsg, "Database \"" + DbfName() + "\" is empty. [SKIP]");
  GO(1);
  EXPECT_EQ(LastError, 212);
  // Going to either end of an empty table is allowed and sets both end flags, while SKIP and GO
  // are errors there.
  GoTop();
  GoBottom();
  EXPECT_EQ(LastError, 0);
  EXPECT_TRUE(dEOF() && dBOF());
  EXPECT_EQ(RecNo(), 0);
  // The re-read of an empty table only blanks the record; switching the deleted filter works.
  SKIP(0);
  EXPECT_EQ(LastError, 0);
  EXPECT_FALSE(SetIgnoreDel(true));
  EXPECT_EQ(LastError, 0);
  EXPECT_TRUE(dEOF() && dBOF());
}

TEST_F(NavigationTest, DeletedRecordsIgnored) {
  struct Case {
    std::string deleted;
    int32_t top, bottom;
    std::vector<int32_t> forward;  // records visited by SKIP(1) from the top
  };
  // With "* * * " records 1, 3 and 5 are deleted, so 2, 4 and 6 remain. With all six deleted both
  // ends are position 7, the end of the file.
  const Case cases[] = {
      {"**    ", 3, 6, {3, 4, 5, 6}}, {"  **  ", 1, 6, {1, 2, 5, 6}},
      {"    **", 1, 4, {1, 2, 3, 4}}, {"* * * ", 2, 6, {2, 4, 6}},
      {"******", 7, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deleted);
    OpenSix(c.deleted);
    SetIgnoreDel(true);
    GoTop();
    EXPECT_EQ(RecNo(), c.top);
    std::vector<int32_t> seen;
    while (!dEOF()) {
      seen.push_back(RecNo());
      SKIP(1);
    }
    EXPECT_EQ(seen, c.forward);
    GoBottom();
    EXPECT_EQ(RecNo(), c.bottom);
    if (c.forward.empty()) {
      EXPECT_TRUE(dEOF() && dBOF());
      continue;
    }
    std::vector<int32_t> back;
    // dBOF is set only when a step back finds nothing more, so the first visible record is still
    // collected before the loop ends.
    while (!dBOF()) {
      back.push_back(RecNo());
      SKIP(-1);
    }
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back.front(), c.forward.front());
    EXPECT_EQ(back, c.forward);
    CloseArea();
  }
}

TEST_F(NavigationTest, SetIgnoreDelOnADeletedRecordStaysUntilTheNextMove) {
  OpenSix("  *   ");
  GO(3);
  // SetIgnoreDel returns the previous setting, false here, and does not move off the deleted
  // record.
  EXPECT_FALSE(SetIgnoreDel(true));
  EXPECT_EQ(RecNo(), 3);
  // Address 0 is the deletion flag of the typed record; 1 means deleted.
  EXPECT_EQ(*static_cast<uint8_t*>(FieldAddress(0)), 1);
  SKIP(-1);
  // From record 2 the step forward passes over record 3, which is now hidden.
  SKIP(1);
  EXPECT_EQ(RecNo(), 4);
  EXPECT_TRUE(SetIgnoreDel(false));
}

TEST_F(NavigationTest, FilterMethodAndWhileScope) {
  OpenSix();
  // Only records with an even year are visible.
  Area().filterMethod = [] { return TypedInt(2) % 2 == 0; };
  GoTop();
  EXPECT_EQ(RecNo(), 2);
  // The count covers visible records only: from 2 over 4 to 6.
  SKIP(2);
  EXPECT_EQ(RecNo(), 6);
  GoBottom();
  EXPECT_EQ(RecNo(), 6);
  SKIP(-1);
  EXPECT_EQ(RecNo(), 4);
  Area().filterMethod = nullptr;

  // WHILE year <= 3: SKIP(3) from record 1 stops on record 4, which fails it, with dEOF set.
  Area().whileMethod = [] { return TypedInt(2) <= 3; };
  EXPECT_TRUE(IsWhileOn());
  GO(1);
  SKIP(3);
  EXPECT_EQ(RecNo(), 4);
  EXPECT_TRUE(dEOF());
  SKIP(1);
  EXPECT_EQ(LastError, 212);
  // Backward: WHILE year >= 3 from record 5 ends on the last good record with dBOF set.
  Area().whileMethod = [] { return TypedInt(2) >= 3; };
  GO(5);
  // Record 2 is the first to fail, so the skip goes back to 3. A forward skip, in contrast, stays
  // on the failing record.
  SKIP(-5);
  EXPECT_EQ(RecNo(), 3);
  EXPECT_TRUE(dBOF());
  GoBottomInScope();  // WHILE year >= 3 holds to the end
  EXPECT_EQ(RecNo(), 6);
  Area().whileMethod = [] { return TypedInt(2) >= 2 && TypedInt(2) <= 4; };
  GO(3);
  // Both scope moves start from the current record and walk outward while the method holds, so
  // they must start inside the scope.
  GoTopInScope();
  EXPECT_EQ(RecNo(), 2);
  GO(3);
  GoBottomInScope();
  EXPECT_EQ(RecNo(), 4);
  // The methods run with the current work area restored afterwards.
  Area().whileMethod = [] {
    Select(5);
    return true;
  };
  SKIP(1);
  EXPECT_EQ(CurrentArea, 1);
}

TEST_F(NavigationTest, LeaveHiddenRecordMovesOnAndReleasesLocks) {
  OpenSix();
  SetIgnoreDel(true);
  GO(2);
  // Record 2 is still visible, so there is nothing to leave.
  EXPECT_FALSE(LeaveHiddenRecord());
  ASSERT_TRUE(RLock());
  DeleteRec();
  EXPECT_TRUE(LeaveHiddenRecord());
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(CurrentWorkArea()->lockMode, LockMode::None);
  GO(6);
  DeleteRec();
  EXPECT_TRUE(LeaveHiddenRecord());  // nothing after it: back to the previous visible record
  EXPECT_EQ(RecNo(), 5);
}

TEST_F(NavigationTest, RelationHooksFollowAndCyclesAreReported) {
  OpenSix();
  Select(2);
  Use("movie alias child", nullptr, 0);
  EXPECT_EQ(LastError, 32);  // the exclusive open of area 1 refuses a second one
  Select(1);
  CloseArea();
  Use("movie alias parent");
  Select(2);
  Use("movie alias child");
  ASSERT_EQ(LastError, 0);
  Select(1);
  int calls = 0;
  // The child follows the parent to the record with the mirrored number.
  SetRelationHook([&] {
    ++calls;
    // Numbers are mirrored: the parent on record 3 puts the child on 7 - 3 = 4.
    const int32_t target = 7 - RecNo();
    Select(2);
    GO(target);
  });
  EXPECT_EQ(calls, 1);  // run at once when installed
  // The hook ends in area 2, yet the parent's area must be current again afterwards.
  EXPECT_EQ(CurrentArea, 1);
  GO(2);
  SKIP(1);
  Select(2);
  EXPECT_EQ(RecNo(), 4);
  Select(1);
  // One call on installation, one for GO(2) and one for SKIP(1).
  EXPECT_EQ(calls, 3);
  // A hook that moves its own work area is a cycle.
  SetRelationHook([] { GO(1); });
  EXPECT_EQ(LastError, 224);
  EXPECT_EQ(LastErrorMsg, DbfName());
  // An error set inside the hook keeps its code, but its text is replaced by the table's name.
  SetRelationHook([] { SetError(215, "x"); });
  EXPECT_EQ(LastError, 215);
  EXPECT_EQ(LastErrorMsg, DbfName());
  // SetRelationHook hands back the hook it replaces. Removing the failing one lets GO(3) finish
  // without an error.
  EXPECT_TRUE(static_cast<bool>(SetRelationHook(nullptr)));
  GO(3);
  EXPECT_EQ(LastError, 0);
}

TEST_F(NavigationTest, SkipHookReplacesTheStepping) {
  OpenSix();
  // The hook names the target record and tells through boundary whether the move ran off the end.
  // From record 1, SKIP(2) gives 1 + 2 * 2 = 5; SKIP(20) is cut to 6 but sets boundary, so the
  // table goes to the end of the file.
  SkipHook = [](int32_t& count, bool& boundary) {
    boundary = count > 10;
    return std::min<int32_t>(6, RecNo() + 2 * count);
  };
  GO(1);
  SKIP(2);
  EXPECT_EQ(RecNo(), 5);
  SKIP(20);
  EXPECT_TRUE(dEOF());
  EXPECT_EQ(RecNo(), 7);
}

// The index-order branches, driven through IndexHooks by an order kept in memory (records
// sorted by title), with the semaphore bracket checked for balance.
class IndexOrderTest : public NavigationTest {
 protected:
  void InstallOrder() {
    std::vector<std::pair<std::string, int32_t>> keys;
    // Pairs sort by title and then by record number; the six titles give the order 4, 2, 6, 3, 5,
    // 1.
    for (int32_t n = 1; n <= RecCount(); ++n) keys.push_back({Peek(1, n), n});
    std::sort(keys.begin(), keys.end());
    for (const auto& key : keys) order_.push_back(key.second);
    IndexSubsystemPresent = true;
    IndexHooks.OrderActive = [] { return true; };
    IndexHooks._FindFirstRec = [this] { return Move(0); };
    IndexHooks._FindLastRec = [this] { return Move(static_cast<int>(order_.size()) - 1); };
    IndexHooks._FindNextRec = [this] {
      // At the last entry the position stays and only the end flag is raised, so the caller has to
      // ask OrderAtEnd whether it moved. The step back works the same way with OrderAtStart.
      if (pos_ + 1 >= static_cast<int>(order_.size())) {
        atEnd_ = true;
        return At(pos_);
      }
      return Move(pos_ + 1);
    };
    IndexHooks._FindPriorRec = [this] {
      if (pos_ == 0) {
        atStart_ = true;
        return At(pos_);
      }
      return Move(pos_ - 1);
    };
    IndexHooks.OrderAtEnd = [this] { return atEnd_; };
    IndexHooks.OrderAtStart = [this] { return atStart_; };
    IndexHooks.SyncIndex = [this] {
      // Finds the order position of the table's current record after a direct GO. A record not in
      // the order leaves the position as it was.
      const auto it = std::find(order_.begin(), order_.end(), RecNo());
      if (it != order_.end()) Move(static_cast<int>(it - order_.begin()));
    };
    IndexHooks.OrderSetKey = [this] { ++keysSet_; };
    IndexHooks.OrderSetStart = [this] { atStart_ = true; };
    IndexHooks.OrderSetEnd = [this] { atEnd_ = true; };
    // Counts brackets opened and closed; 0 after a command means each one was closed.
    IndexHooks.SetReadSemaphoreProc = [this](bool on) { depth_ += on ? 1 : -1; };
  }
  int32_t Move(int i) {
    pos_ = i;
    // A real move clears both end flags, otherwise an earlier end would still be reported.
    atEnd_ = atStart_ = false;
    return At(i);
  }
  int32_t At(int i) { return order_.empty() ? RecCount() + 1 : order_[static_cast<size_t>(i)]; }

  std::vector<int32_t> order_;
  int pos_ = 0;
  bool atEnd_ = false, atStart_ = false;
  int depth_ = 0;
  int keysSet_ = 0;
};

TEST_F(IndexOrderTest, NavigationFollowsTheOrder) {
  OpenSix("   *  ");  // record 4 (title A) deleted
  InstallOrder();
  SetIgnoreDel(true);
  GoTop();
  std::string titles;
  while (!dEOF()) {
    titles += TypedText(1)[0];
    SKIP(1);
  }
  EXPECT_EQ(titles, "BCDEF");
  GoBottom();
  EXPECT_EQ(TypedText(1)[0], 'F');
  SKIP(-2);
  EXPECT_EQ(TypedText(1)[0], 'D');
  // Fewer than ten records lie before D, so the skip stops on B: title A comes first in the order
  // but is deleted.
  SKIP(-10);
  EXPECT_TRUE(dBOF());
  EXPECT_EQ(TypedText(1)[0], 'B');
  GO(5);
  // GO(5) went by record number, so the order must first be synchronized to title E for the step
  // to reach F.
  SKIP(1);
  EXPECT_EQ(TypedText(1)[0], 'F');
  EXPECT_EQ(depth_, 0);
  EXPECT_GT(keysSet_, 0);
  IndexSubsystemPresent = false;
  ClearHookTables();
}

TEST_F(IndexOrderTest, AnErrorRaisedMidwayLeavesBracketsAndAreaRestored) {
  OpenSix();
  InstallOrder();
  // With both switches on, SetError throws from inside the WHILE method. The exception passes
  // through SKIP, which must still close the semaphore bracket and restore the area that the
  // method changed.
  RaiseOnError = true;
  HandleErrorsAtOnce = true;
  CurrentWorkArea()->whileMethod = [] {
    Select(4);
    SetError(220, "raised from a WHILE method");
    return true;
  };
  EXPECT_THROW(SKIP(2), EVorelError);
  EXPECT_EQ(depth_, 0);
  EXPECT_EQ(CurrentArea, 1);
  // Switched off before the cleanup, so that a later error is recorded and not thrown.
  RaiseOnError = false;
  HandleErrorsAtOnce = false;
  CurrentWorkArea()->whileMethod = nullptr;
  IndexSubsystemPresent = false;
  ClearHookTables();
}

TEST_F(IndexOrderTest, RecordChangesMaintainTheKeysThroughTheHooks) {
  OpenSix();
  InstallOrder();
  std::vector<std::string> calls;
  IndexHooks.SetLockSemaphoreProc = [&](bool on) { calls.push_back(on ? "lock" : "unlock"); };
  // Records which title the typed record shows at the time of the call: the stored D before the
  // write, the new Z when the keys are compared.
  IndexHooks.OrderBeforeReplace = [&] { calls.push_back("before " + TypedText(1).substr(0, 1)); };
  IndexHooks.CompareKeys = [&] { calls.push_back("compare " + TypedText(1).substr(0, 1)); };
  IndexHooks.AppendNewKey = [&] { calls.push_back("new " + TypedText(1).substr(0, 1)); };
  GO(3);
  SetTypedText(1, "Z");
  Replace();  // the old value is in the typed record while the keys are remembered
  // The next Replace then writes the record without calling the hooks, so "Y" does not appear in
  // the list though it is stored. Append adds its key regardless of this setting.
  ReplaceUpdatesIndex = false;
  SetTypedText(1, "Y");
  Replace();
  SetTypedText(1, "X");
  Append();
  EXPECT_EQ(calls, (std::vector<std::string>{"lock", "before D", "compare Z", "unlock", "lock",
                                             "new X", "unlock"}));
  EXPECT_EQ(Peek(1, 3)[0], 'Y');
  IndexSubsystemPresent = false;
  ClearHookTables();
}

TEST_F(IndexOrderTest, NoRecordChangesWithoutTheIndexWriteLock) {
  OpenSix();
  InstallOrder();
  const std::string before = ReadResolved("movie.dbf");
  std::vector<std::string> calls;
  IndexHooks.SetLockSemaphoreProc = [&](bool on) {
    calls.push_back(on ? "lock" : "unlock");
    // Refuses the write lock by leaving an error behind, which the record command has to check
    // before it touches the keys or the table.
    if (on) SetError(ErrorCode::SemaphoreFileError, "write lock refused");
  };
  IndexHooks.OrderBeforeReplace = [&] { calls.push_back("before"); };
  IndexHooks.CompareKeys = [&] { calls.push_back("compare"); };
  IndexHooks.AppendNewKey = [&] { calls.push_back("new"); };
  GO(3);
  SetTypedText(1, "Z");
  Replace();
  EXPECT_EQ(LastError, ErrorCode::SemaphoreFileError);
  Append();
  EXPECT_EQ(LastError, ErrorCode::SemaphoreFileError);
  EXPECT_EQ(calls, (std::vector<std::string>{"lock", "lock"}));  // nothing held, nothing released
  EXPECT_EQ(RecCount(), 6);
  // The bytes are compared after closing, so anything written at close would show as well.
  CloseArea();
  EXPECT_EQ(ReadResolved("movie.dbf"), before);
  IndexSubsystemPresent = false;
  ClearHookTables();
}

}  // namespace
}  // namespace vorel::test
