// Opening a file while another program holds a kernel lease on it, as a file server does for the
// files its clients cache: the open waits for the holder to let go, for a bounded time; pipes
// and devices are never waited for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/file_lease_wait.h"
#include "platform/file_syscalls.h"
#include "tests/support/temp_dir.h"

namespace vorel::platform {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

volatile sig_atomic_t breakSignalled = 0;
void NoteBreak(int) {
  breakSignalled = 1;
}

// A second program that holds a write lease on path. Once the kernel signals the break it waits
// releaseAfter and lets go (never, when releaseAfter is negative). Its exit status is 0 when it
// saw the break.
class LeaseHolder {
 public:
  LeaseHolder(const std::string& path, milliseconds releaseAfter) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::_exit(Hold(path, releaseAfter, ready[1]));
    }
    ::close(ready[1]);
    char answer = 0;
    leased_ = ::read(ready[0], &answer, 1) == 1 && answer == 'L';
    ::close(ready[0]);
  }
  ~LeaseHolder() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ExitStatus();
    }
  }
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  bool Leased() const { return leased_; }
  int ExitStatus() {
    int status = 0;
    waited_ = ::waitpid(pid_, &status, 0) == pid_;
    return waited_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  static int Hold(const std::string& path, milliseconds releaseAfter, int ready) {
    struct sigaction action {};
    action.sa_handler = NoteBreak;
    ::sigaction(SIGIO, &action, nullptr);
    const int fd = ::open(path.c_str(), O_RDWR);
    const bool leased = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    const char answer = leased ? 'L' : 'n';
    if (::write(ready, &answer, 1) != 1 || !leased) return 2;
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (!breakSignalled && Clock::now() < giveUp) ::usleep(1000);
    if (!breakSignalled) return 3;
    if (releaseAfter.count() < 0) ::pause();
    ::usleep(static_cast<useconds_t>(releaseAfter.count() * 1000));
    return ::fcntl(fd, F_SETLEASE, F_UNLCK) == 0 ? 0 : 4;
  }

  pid_t pid_ = -1;
  bool leased_ = false;
  bool waited_ = false;
};

milliseconds Since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

class LeaseWaitTest : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteFileBytes("table.dbf", "data"); }
  test::TempDir dir_;
};

TEST_F(LeaseWaitTest, AnOpenWaitsUntilTheHolderReleasesTheLease) {
  LeaseHolder holder(dir_.File("table.dbf"), milliseconds{300});
  if (!holder.Leased()) GTEST_SKIP() << "this file system grants no leases";
  const auto start = Clock::now();
  PlatformFile file;
  EXPECT_EQ(file.Open("table.dbf", {Access::ReadWrite, Share::DenyNone}), DosError::None);
  EXPECT_GE(Since(start), milliseconds{250});
  EXPECT_EQ(holder.ExitStatus(), 0);
  char bytes[4] = {};
  EXPECT_EQ(file.ReadAt(0, bytes, 4), DosError::None);
}

TEST_F(LeaseWaitTest, AHolderThatNeverAnswersFailsTheOpenAfterTheLimit) {
  LeaseHolder holder(dir_.File("table.dbf"), milliseconds{-1});
  if (!holder.Leased()) GTEST_SKIP() << "this file system grants no leases";
  ScopedLeaseBreakWaitLimit limit(milliseconds{400});
  const auto start = Clock::now();
  PlatformFile file;
  EXPECT_EQ(file.Open("table.dbf", {Access::Read, Share::DenyNone}), DosError::LockViolation);
  EXPECT_GE(Since(start), milliseconds{400});
  EXPECT_LT(Since(start), milliseconds{5000});
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(LeaseWaitTest, TheWaitIsBoundedByTheKernelsLeaseBreakTime) {
  std::ifstream setting("/proc/sys/fs/lease-break-time");
  long seconds = 0;
  if (!(setting >> seconds)) GTEST_SKIP() << "no lease-break-time setting";
  EXPECT_EQ(LeaseBreakWaitLimit(), milliseconds{seconds * 1000});
  ScopedLeaseBreakWaitLimit limit(milliseconds{7});
  EXPECT_EQ(LeaseBreakWaitLimit(), milliseconds{7});
}

// The kernel answers EWOULDBLOCK only for a lease; injected, it shows which files are waited for.
TEST_F(LeaseWaitTest, OnlyRegularFilesAreWaitedFor) {
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  ScopedLeaseBreakWaitLimit limit(milliseconds{2000});
  const struct {
    const char* path;
    Access access;
    uint32_t calls;
    uint16_t code;
  } cases[] = {{"table.dbf", Access::ReadWrite, 2, DosError::None},
               {"table.dbf", Access::Write, 2, DosError::None},
               {"pipe", Access::Read, 1, DosError::LockViolation},
               {"/dev/null", Access::Read, 1, DosError::LockViolation}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FileCallFailure failure(FileCall::Open, 1, EWOULDBLOCK);
    const auto start = Clock::now();
    PlatformFile file;
    EXPECT_EQ(file.Open(c.path, {c.access, Share::DenyNone}), c.code);
    EXPECT_EQ(failure.Calls(), c.calls);
    EXPECT_LT(Since(start), milliseconds{1000});
  }
  ScopedLeaseBreakWaitLimit shorter(milliseconds{200});
  FileCallFailure persistent(FileCall::Open, 1, EWOULDBLOCK, true);
  PlatformFile file;
  EXPECT_EQ(file.Create("table.dbf"), DosError::LockViolation);
  EXPECT_GT(persistent.Calls(), 2u);
  EXPECT_EQ(test::ReadFileBytes("table.dbf"), "data");
}

}  // namespace
}  // namespace vorel::platform
