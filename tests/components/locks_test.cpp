// Locked writes against another holder of the lock: in this program through a second work area
// (whose locks conflict with the dataset's), and in a second real process.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/vrcommon.h"
#include "tests/components/component_fixture.h"

namespace vorel::test {
namespace {

class LocksTest : public ComponentTest {
 protected:
  void SetUp() override {
    CreateMovies({{"Alien", 1979, "05/25/1979"}, {"Brazil", 1985, "02/20/1985"}});
  }
  // Opens the table in another work area, as another user would, and comes back.
  void OtherUser(const std::function<void()>& action) {
    const uint8_t area = CurrentArea;
    Select(30);
    if (!CurrentWorkArea()) Use("movie.DBF ALIAS OTHER");
    action();
    Select(area);
  }
};

TEST_F(LocksTest, ARefusedLockWithoutHandlerWarnsAndDropsTheWrite) {
  auto dbf = MovieDbf();
  dbf->Open();
  OtherUser([] {
    GO(1);
    ASSERT_TRUE(RLock());
  });
  const std::string before = ReadFileBytes("movie.DBF");
  dbf->Edit();
  dbf->FieldByName("title").SetAsString("Aliens");
  dbf->Post();
  EXPECT_EQ(dbf->State(), vcl::dsBrowse);
  EXPECT_EQ(dbf->FieldByName("title").AsString(), "Alien");
  dbf->Delete();
  dbf->s_RestoreWithLock();
  EXPECT_EQ(TakeMessages(), (std::vector<std::string>{"Lock failed [Post]", "Lock failed [Delete]",
                                                      "Lock failed [Restore]"}));
  EXPECT_EQ(ReadFileBytes("movie.DBF"), before);

  OtherUser([] {
    Unlock();
    ASSERT_TRUE(ALock());
  });
  dbf->Append();
  dbf->FieldByName("title").SetAsString("Cube");
  dbf->Post();
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Lock failed [Insert]"});
  EXPECT_EQ(dbf->RecordCount(), 2);
  OtherUser([] { Unlock(); });
  // With the other user gone the writes go through, and release their locks.
  dbf->First();
  dbf->Delete();
  OtherUser([] {
    GO(1);
    EXPECT_TRUE(RLock());
    Unlock();
  });
  EXPECT_EQ(ReadStoredTable("movie.DBF").records[0].flag, '*');
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(LocksTest, LockFailedEventsDecideAboutRetrying) {
  auto dbf = MovieDbf();
  dbf->Open();
  OtherUser([] { ASSERT_TRUE(ALock()); });
  int insertCalls = 0;
  dbf->OnALockFailedOnInsert = [&](vcl::TComponent& sender, bool& retry) {
    EXPECT_EQ(&sender, dbf.get());
    EXPECT_FALSE(retry);
    // The other user gives way after the second refusal.
    if (++insertCalls == 2) OtherUser([] { Unlock(); });
    retry = true;
  };
  dbf->Append();
  dbf->FieldByName("title").SetAsString("Cube");
  dbf->Post();
  EXPECT_EQ(insertCalls, 2);
  EXPECT_EQ(dbf->RecordCount(), 3);
  EXPECT_TRUE(TakeMessages().empty());

  int deleteCalls = 0;
  OtherUser([] {
    GO(3);
    ASSERT_TRUE(RLock());
  });
  dbf->OnRLockFailedOnDelete = [&](vcl::TComponent&, bool&) { ++deleteCalls; };  // no retry
  dbf->Delete();
  EXPECT_EQ(deleteCalls, 1);
  EXPECT_EQ(dbf->RecordCount(), 3);
  OtherUser([] { Unlock(); });
}

// ---- A second process ----------------------------------------------------------------------

// One byte through a pipe; 0 when nothing came within 20 seconds (the test then fails).
char ReadByte(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 20'000) != 1) return 0;
  char c = 0;
  return read(fd, &c, 1) == 1 ? c : 0;
}

void WriteByte(int fd, char c) {
  ASSERT_EQ(write(fd, &c, 1), 1);
}

// The other program: opens the table after the fork, locks record 1, says 'L'; on 'R' it
// releases the lock and says 'U'.
[[noreturn]] void HoldRecordLock(int in, int out) {
  int status = 1;
  try {
    Select(10);
    Use("movie.DBF ALIAS OTHER");
    GO(1);
    if (RLock()) {
      char c = 'L';
      if (write(out, &c, 1) == 1 && ReadByte(in) == 'R') {
        Unlock();
        c = 'U';
        if (write(out, &c, 1) == 1) status = 0;
      }
    }
    CloseArea();
  } catch (...) {
    status = 2;
  }
  _exit(status);
}

TEST_F(LocksTest, RetryAfterTheOtherProcessReleasedTheRecordPosts) {
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) HoldRecordLock(toChild[0], toParent[1]);

  auto dbf = MovieDbf();
  dbf->Open();
  ASSERT_EQ(ReadByte(toParent[0]), 'L');
  int calls = 0;
  dbf->OnRLockFailedOnPost = [&](vcl::TComponent& sender, bool& retry) {
    EXPECT_EQ(&sender, dbf.get());
    if (++calls > 1) return;  // a second refusal would end the post
    WriteByte(toChild[1], 'R');
    EXPECT_EQ(ReadByte(toParent[0]), 'U');
    retry = true;
  };
  dbf->Edit();
  dbf->FieldByName("title").SetAsString("Alien (1979)");
  dbf->Post();
  EXPECT_EQ(calls, 1);
  dbf->Close();

  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
  EXPECT_EQ(ReadStoredTable("movie.DBF").records[0].fields[0], "Alien (1979)        ");
  EXPECT_TRUE(TakeMessages().empty());
}

}  // namespace
}  // namespace vorel::test
