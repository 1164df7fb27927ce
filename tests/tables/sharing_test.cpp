// Two real programs sharing one table: the second one is a forked child that opens its files
// after the fork (a forked child would otherwise share the parent's descriptors and locks). The
// two synchronise through pipes, never by sleeping.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "tests/tables/table_fixture.h"

namespace vorel::test {
namespace {

// One end of the two pipes between the processes.
class Channel {
 public:
  Channel(int readFd, int writeFd) : read_(readFd), write_(writeFd) {}
  void Send(char c) const { EXPECT_EQ(::write(write_, &c, 1), 1); }
  char Receive() const {
    char c = 0;
    return ::read(read_, &c, 1) == 1 ? c : '\0';
  }
  void SendResult(bool ok) const { Send(ok ? '1' : '0'); }
  bool ReceiveResult() const { return Receive() == '1'; }

 private:
  int read_, write_;
};

// The other program: runs body in a child process, which exits with 0 when it returns true.
class Peer {
 public:
  explicit Peer(const std::function<bool(const Channel&)>& body) {
    int toChild[2], toParent[2];
    EXPECT_EQ(::pipe(toChild), 0);
    EXPECT_EQ(::pipe(toParent), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild[1]);
      ::close(toParent[0]);
      const bool ok = body(Channel(toChild[0], toParent[1]));
      CloseAll();
      ::_exit(ok ? 0 : 1);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    channel_ = std::make_unique<Channel>(toParent[0], toChild[1]);
  }
  const Channel& channel() const { return *channel_; }
  // The child's exit status (0 = its checks held).
  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }

 private:
  pid_t pid_ = -1;
  std::unique_ptr<Channel> channel_;
};

class SharingTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    CreateMovieTable();
    AppendRaw("movie.dbf", {{"Casablanca", "1942", "19421126"}, {"Vertigo", "1958", "19580509"}});
  }
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(SharingTest, SecondRecordLockFailsAtOnceAndAfterTheRetries) {
  Peer peer([](const Channel& c) {
    Use("movie");
    GO(2);
    const bool locked = RLock();
    c.Send('L');
    c.Receive();  // until the parent has tried
    Unlock();
    c.Send('U');
    c.Receive();
    return locked && LastError == 0;
  });
  Use("movie");
  GO(2);
  ASSERT_EQ(peer.channel().Receive(), 'L');
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RLock());
  EXPECT_LT(SecondsSince(start), 0.5);
  RetryCount = 2;
  RetryWait = 1;
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RLock());
  const double waited = SecondsSince(start);
  EXPECT_GE(waited, 1.9);
  EXPECT_LT(waited, 5.0);
  GO(1);
  EXPECT_TRUE(RLock());  // another record is free
  peer.channel().Send('D');
  ASSERT_EQ(peer.channel().Receive(), 'U');
  GO(2);
  RetryCount = 0;
  EXPECT_TRUE(RLock());
  peer.channel().Send('E');
  EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(SharingTest, AppendLockAgainstAppendLock) {
  Peer peer([](const Channel& c) {
    Use("movie");
    const bool locked = ALock();
    c.Send('L');
    c.Receive();
    Unlock();
    c.Send('U');
    return locked;
  });
  Use("movie");
  ASSERT_EQ(peer.channel().Receive(), 'L');
  EXPECT_FALSE(ALock());
  peer.channel().Send('D');
  ASSERT_EQ(peer.channel().Receive(), 'U');
  EXPECT_TRUE(ALock());
  EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(SharingTest, RecordsAppendedByTheOtherProgramAppearAtTheEnd) {
  Peer peer([](const Channel& c) {
    Use("movie");
    c.Receive();
    if (!ALock()) return false;
    SetTypedText(1, "Psycho");
    SetTypedInt(2, 1960);
    Append();
    Unlock();
    c.Send('A');
    c.Receive();
    // The parent's change to record 1 is seen here, read fresh from the file.
    GO(1);
    c.SendResult(TypedText(1).rfind("Changed", 0) == 0);
    return LastError == 0;
  });
  Use("movie");
  GO(2);
  peer.channel().Send('G');
  ASSERT_EQ(peer.channel().Receive(), 'A');
  SKIP(1);
  EXPECT_FALSE(dEOF());
  EXPECT_EQ(RecNo(), 3);
  EXPECT_EQ(TypedText(1).substr(0, 6), "Psycho");
  EXPECT_EQ(TypedInt(2), 1960);
  EXPECT_EQ(RecCount(), 3);
  GO(1);
  ASSERT_TRUE(RLock());
  SetTypedText(1, "Changed");
  Replace();
  EXPECT_EQ(LastError, 0);
  peer.channel().Send('R');
  EXPECT_TRUE(peer.channel().ReceiveResult());
  EXPECT_EQ(peer.Wait(), 0);
  CloseArea();
  EXPECT_EQ(ReadFileBytes("movie.dbf")[4], 3);
}

TEST_F(SharingTest, ExclusiveUseIsRefusedWhileTheOtherProgramHasTheTable) {
  Peer peer([](const Channel& c) {
    Use("movie");
    c.Send('O');
    c.Receive();
    CloseArea();
    Use("movie EXCLUSIVE");
    c.SendResult(LastError == 0);
    c.Receive();
    return true;
  });
  ASSERT_EQ(peer.channel().Receive(), 'O');
  Use("movie EXCLUSIVE");
  EXPECT_EQ(LastError, 32);
  EXPECT_EQ(CurrentWorkArea(), nullptr);
  peer.channel().Send('C');
  EXPECT_TRUE(peer.channel().ReceiveResult());
  Use("movie");
  EXPECT_EQ(LastError, 32);  // now the other program holds it exclusively
  peer.channel().Send('E');
  EXPECT_EQ(peer.Wait(), 0);
}

TEST_F(SharingTest, ClosingASecondDescriptorKeepsTheFirstOnesLocks) {
  Peer peer([](const Channel& c) {
    Use("movie");
    c.Receive();
    GO(1);
    c.SendResult(RLock());
    c.Receive();
    return true;
  });
  Use("movie");
  GO(1);
  ASSERT_TRUE(RLock());
  Select(2);
  Use("movie alias again");
  ASSERT_EQ(LastError, 0);
  CloseArea();
  Select(1);
  peer.channel().Send('T');
  EXPECT_FALSE(peer.channel().ReceiveResult());
  peer.channel().Send('E');
  EXPECT_EQ(peer.Wait(), 0);
}

}  // namespace
}  // namespace vorel::test
