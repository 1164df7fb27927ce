// Record and append locks as guards, between two handles of one file as between two programs.
#include "tests/api/api_fixture.h"

namespace vorel::test {
namespace {

using LocksTest = ApiTest;

TEST_F(LocksTest, AHeldRecordLockRefusesTheOtherHandleUntilReleased) {
  { Table created = MovieTable(); }
  Table first = Table::open("movie.dbf").value();
  Table second = Table::open("movie.dbf").value();
  {
    RecordLockGuard lock = first.lockRecord(2).value();
    EXPECT_EQ(lock.record(), 2);
    ASSERT_TRUE(first.update(2, {{"YEAR", 1980}}).ok());  // under the lock it holds
    const Result<void> refused = second.update(2, {{"YEAR", 1981}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().name, "LockViolation") << refused.error().message;
    EXPECT_TRUE(second.update(3, {{"YEAR", 1987}}).ok());  // another record is free
    EXPECT_FALSE(second.lockRecord(2).ok());
  }
  ASSERT_TRUE(second.update(2, {{"YEAR", 1979}}).ok());
  EXPECT_EQ(first.record(2).value().get<int64_t>("YEAR").value(), 1979);
  EXPECT_EQ(first.record(3).value().get<int64_t>("YEAR").value(), 1987);
}

TEST_F(LocksTest, AppendsWaitForTheAppendLock) {
  { Table created = MovieTable(); }
  Table first = Table::open("movie.dbf").value();
  Table second = Table::open("movie.dbf").value();
  {
    AppendLockGuard lock = first.lockAppend().value();
    EXPECT_EQ(first.append({{"TITLE", "Solaris"}}).value(), 4);
    EXPECT_EQ(first.append({{"TITLE", "Stalker"}}).value(), 5);
    EXPECT_EQ(second.append({{"TITLE", "Mirror"}}).error().name, "LockViolation");
    EXPECT_FALSE(first.lockRecord(1).ok());  // the append lock and record locks exclude
  }
  // Released, the appends are published: the other handle sees and continues them.
  EXPECT_EQ(second.append({{"TITLE", "Mirror"}}).value(), 6);
  EXPECT_EQ(second.count().value(), 6);
  EXPECT_EQ(first.record(6).value().get<std::string>("TITLE").value(), "Mirror");
  EXPECT_EQ(second.record(5).value().get<std::string>("TITLE").value(), "Stalker");
}

TEST_F(LocksTest, AnExclusiveTableRefusesEveryOtherOpen) {
  OpenOptions exclusive;
  exclusive.exclusive = true;
  Table table = MovieTable(exclusive);
  const Result<Table> other = Table::open("movie.dbf");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().name, "SharingViolation") << other.error().message;
  OpenOptions readOnly;
  readOnly.readOnly = true;
  EXPECT_FALSE(Table::open("movie.dbf", readOnly).ok());
}

}  // namespace
}  // namespace vorel::test
