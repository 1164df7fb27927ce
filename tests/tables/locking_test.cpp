// Locks within one program: the lock list, the regions at their offsets, and the record commands
// that need them.
#include "platform/file.h"
#include "platform/names.h"
#include "platform/ui.h"
#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

// Checks locks from two sides: the engine's own bookkeeping in the work area, and the byte regions
// of the file as a second descriptor sees them. RegionFree probes a region by trying to lock it,
// RecordRegion computes where a record's region lies, and Locked reads the list of held records.
// The tests go from the layout of the regions to the rules between record and append locks, then
// to the commands that need them, and last to two work areas competing for one record. Record
// locks and the append lock exclude each other, so the tests call Unlock between the two.
class LockingTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    CreateMovieTable();
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 10; ++i)
      rows.push_back({"T" + std::to_string(i), std::to_string(1900 + i), "19000101"});
    AppendRaw("movie.dbf", rows);
  }
  // Whether another descriptor can lock the region (and releases it again).
  static bool RegionFree(uint64_t offset, uint64_t length) {
    // The probe opens its own descriptor, because a lock conflicts between descriptors even within
    // one program.
    platform::PlatformFile probe;
    EXPECT_EQ(probe.Open("movie.dbf", {platform::Access::ReadWrite, platform::Share::DenyNone}), 0);
    if (probe.Lock(offset, length) != 0) return false;
    // A probe that got the lock must give it back, or the engine's next attempt on the region
    // would fail.
    probe.Unlock(offset, length);
    return true;
  }
  // 129 is the header (32 + 3 * 32 + 1) and 33 the record (flag 1 + 20 + 4 + 8). Record 3
  // therefore starts at LockBase + 195.
  static uint64_t RecordRegion(int32_t n) { return LockBase + 129 + uint64_t(n - 1) * 33; }
  std::vector<int32_t> Locked() {
    std::vector<int32_t> records;
    for (const RecordLock& lock : CurrentWorkArea()->recordLocks) records.push_back(lock.record);
    return records;
  }
};

TEST_F(LockingTest, RegionsLieAtTheSharedOffsets) {
  Use("movie");
  GO(3);
  ASSERT_TRUE(RLock());
  EXPECT_FALSE(RegionFree(RecordRegion(3), 33));
  EXPECT_TRUE(RegionFree(RecordRegion(2), 33));
  EXPECT_TRUE(RegionFree(RecordRegion(4), 33));
  // The byte at LockBase + 1 belongs to the append lock and the one at LockBase to the semaphore.
  // Both lie below the first record region, so they cannot collide with a record.
  EXPECT_TRUE(RegionFree(LockBase + 1, 1));
  Unlock();
  EXPECT_TRUE(RegionFree(RecordRegion(3), 33));
  ASSERT_TRUE(ALock());
  EXPECT_FALSE(RegionFree(LockBase + 1, 1));
  EXPECT_TRUE(RegionFree(LockBase, 1));
  EXPECT_TRUE(LockSemaphoreByte());
  EXPECT_TRUE(LockSemaphoreByte());  // nested: the byte is held once
  EXPECT_FALSE(RegionFree(LockBase, 1));
  // Locking was nested twice, so the first release only lowers the depth and the second frees the
  // byte.
  UnlockSemaphoreByte();
  EXPECT_FALSE(RegionFree(LockBase, 1));
  UnlockSemaphoreByte();
  EXPECT_TRUE(RegionFree(LockBase, 1));
  Unlock();
  EXPECT_TRUE(RegionFree(LockBase + 1, 1));
  EXPECT_EQ(CurrentWorkArea()->lockMode, LockMode::None);
}

TEST_F(LockingTest, LockListCases) {
  Use("movie");
  for (int32_t n : {5, 7, 9}) {
    GO(n);
    ASSERT_TRUE(RLock());
  }
  EXPECT_EQ(Locked(), (std::vector<int32_t>{9, 7, 5}));  // newest first
  EXPECT_EQ(CurrentWorkArea()->recordLockCount, 3);
  EXPECT_TRUE(RLock());  // 9 again: no new entry
  EXPECT_EQ(CurrentWorkArea()->recordLockCount, 3);
  // An append lock is refused as long as record locks are held.
  EXPECT_FALSE(ALock());
  EXPECT_TRUE(IsLocked(7));
  EXPECT_FALSE(IsLocked(8));
  // Negative arguments choose from the list: -1 releases the oldest lock, -2 the newest, and -3
  // further down releases them all.
  EXPECT_TRUE(UnlockRec(-1));
  EXPECT_EQ(Locked(), (std::vector<int32_t>{9, 7}));
  EXPECT_TRUE(RegionFree(RecordRegion(5), 33));
  EXPECT_TRUE(UnlockRec(-2));
  EXPECT_EQ(Locked(), (std::vector<int32_t>{7}));

  std::vector<std::string> shown;
  // UnlockRec reports its failures through LastError only. Even with immediate handling switched
  // on, the error procedure must not run.
  ErrorProc = [&] { shown.push_back(LastErrorMsg); };
  HandleErrorsAtOnce = true;
  EXPECT_FALSE(UnlockRec(4));
  EXPECT_EQ(LastError, 220);
  EXPECT_EQ(LastErrorMsg, "Record not locked. [UnlockRec(4)]");
  EXPECT_FALSE(UnlockRec(-7));
  EXPECT_EQ(LastErrorMsg, "[UnlockRec(-7)]");
  EXPECT_TRUE(shown.empty());
  HandleErrorsAtOnce = false;
  ErrorProc = nullptr;

  // Releasing the last record lock returns the area to LockMode::None, which lets the following
  // ALock succeed.
  EXPECT_TRUE(UnlockRec(7));
  EXPECT_EQ(CurrentWorkArea()->lockMode, LockMode::None);
  ASSERT_TRUE(ALock());
  EXPECT_TRUE(ALock());
  EXPECT_FALSE(RLock());
  EXPECT_FALSE(IsLocked(RecNo()));  // the append lock alone does not count
  Unlock();
  // With a limit of two the third lock fails with an error, and its region must not stay locked in
  // the file.
  MaxRecordLocks = 2;
  GO(1);
  RLock();
  GO(2);
  RLock();
  GO(3);
  EXPECT_FALSE(RLock());
  EXPECT_EQ(LastError, 212);
  EXPECT_EQ(LastErrorMsg, "Vorel record lock limit exceeded [RLock]");
  EXPECT_TRUE(RegionFree(RecordRegion(3), 33));
  EXPECT_TRUE(UnlockRec(-3));
  EXPECT_TRUE(Locked().empty());
}

TEST_F(LockingTest, ExclusiveAreasKeepTheBookkeepingOnly) {
  Use("movie EXCLUSIVE");
  GO(4);
  EXPECT_TRUE(RLock());
  EXPECT_TRUE(IsLocked(4));
  Unlock();
  // With MultiUser off, an area opened without EXCLUSIVE also accepts appends and the semaphore
  // lock.
  MultiUser = false;
  Use("movie");
  EXPECT_TRUE(ALock());
  Append();
  EXPECT_EQ(LastError, 0);
  EXPECT_TRUE(LockSemaphoreByte());
}

TEST_F(LockingTest, RecordCommandsNeedTheirLocks) {
  Use("movie");
  GO(2);
  const std::string path = DbfName();
  // With no lock held, each command is refused with its own error text; only the append reports 5,
  // the others 1200.
  Replace();
  EXPECT_EQ(LastError, 1200);
  EXPECT_EQ(LastErrorMsg, "Record #2 in " + path + " [REPLACE]");
  DeleteRec();
  EXPECT_EQ(LastError, 1200);
  EXPECT_EQ(LastErrorMsg, path + " Record not locked [DeleteRec]");
  RecallRec();
  EXPECT_EQ(LastErrorMsg, path + " Record not locked [RecallRec]");
  Poke("X", 1, 2);
  EXPECT_EQ(LastError, 1200);
  EXPECT_EQ(LastErrorMsg, "Record not locked [Poke(X,1,2)]");
  Append();
  EXPECT_EQ(LastError, 5);
  EXPECT_EQ(LastErrorMsg, "File must be locked to append: " + path + " [APPEND]");

  ASSERT_TRUE(RLock());
  Append();
  EXPECT_EQ(LastError, 5);  // record locks do not allow appends
  SetTypedText(1, "Changed");
  Replace();
  EXPECT_EQ(LastError, 0);
  DeleteRec();
  EXPECT_EQ(LastError, 0);
  // Field 0 is the deletion flag: an asterisk for a deleted record, a blank for a live one.
  EXPECT_EQ(Peek(0, 2), "*");
  RecallRec();
  EXPECT_EQ(Peek(0, 2), " ");
  // Poke writes as many characters as it is given and keeps the rest of the field, so "Changed"
  // becomes "Yhanged".
  Poke("Y", 1, 2);
  EXPECT_EQ(Peek(1, 2), "Yhanged             ");
  Unlock();

  ASSERT_TRUE(ALock());
  DeleteRec();
  EXPECT_EQ(LastError, 1200);  // the append lock alone is refused
  SetTypedText(1, "New");
  Append();
  EXPECT_EQ(LastError, 0);
  EXPECT_EQ(RecNo(), 11);
  EXPECT_FALSE(dEOF());
  EXPECT_EQ(Peek(1, 11), "New                 ");
  Unlock();
  GO(11);
  ASSERT_TRUE(RLock());
  // The lock is on record 11, but the skip moves to the end of the file, where there is no record
  // to replace.
  SKIP(1);
  Replace();
  EXPECT_EQ(LastError, 212);  // the position is checked before the lock
  Unlock();
}

TEST_F(LockingTest, ReplaceAndRecallAtTheEdges) {
  Use("movie EXCLUSIVE");
  GO(10);
  SKIP(1);
  // At the end of the file the commands differ: Replace and RecallRec fail with different codes,
  // DeleteRec does nothing and reports success.
  Replace();
  EXPECT_EQ(LastError, 212);
  EXPECT_EQ(LastErrorMsg, "Database \"" + DbfName() + "\" is at EOF. [REPLACE]");
  RecallRec();
  EXPECT_EQ(LastError, 1103);
  EXPECT_EQ(LastErrorMsg, DbfName() + " at EOF [RecallRec]");
  DeleteRec();
  EXPECT_EQ(LastError, 0);  // nothing to do at EOF
}

TEST_F(LockingTest, TwoDescriptorsInOneProgramConflictAndKeepTheirOwnLocks) {
  Use("movie");
  GO(6);
  ASSERT_TRUE(RLock());
  Select(2);
  Use("movie alias second");
  GO(6);
  EXPECT_FALSE(RLock());    // another descriptor holds it
  EXPECT_EQ(LastError, 0);  // a refused lock is an answer, not an error
  GO(7);
  EXPECT_TRUE(RLock());
  EXPECT_FALSE(ALock());
  // Classic POSIX record locks would all vanish when any descriptor of the file is closed by the
  // process; here the lock on record 6 must survive.
  CloseArea();  // closing the second descriptor keeps the first one's lock
  EXPECT_FALSE(RegionFree(RecordRegion(6), 33));
  EXPECT_TRUE(RegionFree(RecordRegion(7), 33));
  Select(1);
  EXPECT_TRUE(IsLocked(6));
}

TEST_F(LockingTest, RetriesWaitAndAskTheCallback) {
  Use("movie");
  GO(1);
  ASSERT_TRUE(RLock());
  Select(2);
  Use("movie alias second");
  int asked = 0;
  int pumped = 0;
  platform::Ui.processMessages = [&] { ++pumped; };
  // Returns true for the first and second call and false for the third, which ends the attempts.
  LockFailedCallback = [&] { return ++asked < 3; };
  RetryCount = 1;
  RetryWait = 0;
  EXPECT_FALSE(RLock());
  EXPECT_EQ(asked, 3);  // two more rounds granted, then refused
  EXPECT_GE(pumped, 3);
  // The handler refers to a local counter, so it is removed once the count has been checked.
  platform::Ui.processMessages = nullptr;
  LockFailedCallback = [&] {
    // Frees the record from the area that holds it, then selects area 2 again, where the waiting
    // RLock belongs. The next round then succeeds.
    Select(1);
    Unlock();
    Select(2);
    return true;
  };
  EXPECT_TRUE(RLock());
}

}  // namespace
}  // namespace vorel::test
