// Share modes and byte-range locks between two real programs. The second program is a forked
// child that opens its files only after the fork (a child would otherwise share the parent's
// open file descriptions, locks included); the two sides take turns through pipes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

#include "platform/errors.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace vorel::platform {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// The codes sent are 16 bits wide, so this value cannot be mistaken for one of them.
constexpr uint32_t Closed = 0xFFFFFFFF;  // what Receive gives once the other side has gone

// A forked second program and the two pipes between it and the test.
class Child {
 public:
  using Body = std::function<void(Child&)>;

  // Both programs run this constructor from the fork on, but only the parent returns from it. The
  // pipes must exist before the fork so that both sides inherit them. Each side then closes the
  // two ends it does not use: if the child kept the write end of its own input, it would wait for
  // ever instead of seeing the end when the parent closes.
  explicit Child(const Body& body) {
    if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) ADD_FAILURE() << "pipe failed";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild_[1]);
      ::close(toParent_[0]);
      in_ = toChild_[0], out_ = toParent_[1];
      // The child leaves through _exit when body returns. It never gets back into the test, so the
      // parent's copies of objects such as TempDir are not destroyed a second time in the child.
      body(*this);
      ::_exit(0);
    }
    ::close(toChild_[0]);
    ::close(toParent_[1]);
    in_ = toParent_[0], out_ = toChild_[1];
  }

  // The order matters: out_ is closed before the wait, because a child blocked in Receive ends
  // only when its input does. After Join both out_ and pid_ are -1, and the child is not waited
  // for again.
  ~Child() {
    ::close(out_);  // the child sees the end of its input and leaves
    ::close(in_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Four bytes fit into one atomic pipe write, so the other side reads a whole value or none.
  void Send(uint32_t value) {
    if (::write(out_, &value, sizeof value) != sizeof value) value = Closed;
  }
  // Blocks until the other side sends, which is what makes the two programs take turns. At the end
  // of input read gives 0 and the result is Closed.
  uint32_t Receive() {
    uint32_t value = Closed;
    return ::read(in_, &value, sizeof value) == sizeof value ? value : Closed;
  }
  // Parent side: waits for the child to end; its exit status.
  int Join() {
    ::close(out_);
    // Marked as closed so that the destructor cannot close a descriptor that has since been given
    // the same number.
    out_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // -1 stands for a child that was ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // In each pair [0] is the read end and [1] the write end, as pipe() fills them.
  int toChild_[2] = {-1, -1}, toParent_[2] = {-1, -1};
  int in_ = -1, out_ = -1;
  pid_t pid_ = -1;
};

// Child body: opens the file with the mode, reports the code, holds the file until told to
// close it, reports the close.
Child::Body HoldOpen(OpenMode mode) {
  // mode is captured by value because the parameter is gone when the body runs. The file is
  // created inside the body, that is, after the fork.
  return [mode](Child& self) {
    PlatformFile file;
    // Results travel through the pipe because a failed expectation in the child would be recorded
    // in the child's copy of the test state and lost with it. A refused open is reported in the
    // same way, and the child still waits.
    self.Send(file.Open("shared.dbf", mode));
    // The value does not matter: any message, or the end of the input, lets the child go on.
    self.Receive();
    self.Send(file.Close());
  };
}

// expected is 0 for success or 32 for a sharing violation. Take {ReadWrite, DenyWrite} followed by
// {Read, DenyWrite}: the existing open does allow a reader, but the new one denies the writing
// that the existing open already has, so the result is 32.
struct ShareCase {
  Access existingAccess;
  Share existingShare;
  Access newAccess;
  Share newShare;
  uint16_t expected;
};

// Windows' rule: a new open needs every existing open to share what it asks for, and must itself
// share what the existing opens already have.
constexpr ShareCase ShareCases[] = {
    {Access::ReadWrite, Share::DenyNone, Access::ReadWrite, Share::DenyNone, 0},
    {Access::ReadWrite, Share::DenyNone, Access::ReadWrite, Share::DenyAll, 32},
    {Access::ReadWrite, Share::DenyAll, Access::ReadWrite, Share::DenyNone, 32},
    {Access::ReadWrite, Share::DenyAll, Access::Read, Share::DenyNone, 32},
    {Access::Read, Share::DenyWrite, Access::Read, Share::DenyNone, 0},
    {Access::Read, Share::DenyWrite, Access::ReadWrite, Share::DenyNone, 32},
    {Access::Read, Share::DenyWrite, Access::Read, Share::DenyWrite, 0},
    {Access::ReadWrite, Share::DenyWrite, Access::Read, Share::DenyWrite, 32},
    {Access::Read, Share::DenyNone, Access::Read, Share::DenyWrite, 0},
    {Access::Write, Share::DenyRead, Access::Read, Share::DenyNone, 32},
    {Access::Write, Share::DenyRead, Access::Write, Share::DenyNone, 0},
    {Access::Write, Share::DenyNone, Access::Write, Share::DenyRead, 0},
    {Access::Read, Share::DenyNone, Access::Write, Share::DenyRead, 32},
    {Access::Write, Share::DenyRead, Access::Write, Share::DenyRead, 0},
    {Access::Read, Share::DenyRead, Access::Write, Share::DenyNone, 0},
    {Access::Read, Share::DenyRead, Access::ReadWrite, Share::DenyNone, 32},
};

TEST(ShareProcessTest, OpensOfTwoProgramsFollowTheWindowsShareRules) {
  TempDir dir;
  WriteFileBytes("shared.dbf", "data");
  for (const ShareCase& c : ShareCases) {
    SCOPED_TRACE(::testing::Message()
                 << "existing " << int(c.existingAccess) << "/" << int(c.existingShare) << ", new "
                 << int(c.newAccess) << "/" << int(c.newShare));
    Child other(HoldOpen({c.existingAccess, c.existingShare}));
    // Wait for the report before opening here; otherwise the parent could get in first and the
    // roles of existing and new would be swapped.
    ASSERT_EQ(other.Receive(), DosError::None);
    PlatformFile file;
    EXPECT_EQ(file.Open("SHARED.DBF", {c.newAccess, c.newShare}), c.expected);
    file.Close();
    other.Send(0);
    EXPECT_EQ(other.Receive(), DosError::None);
    EXPECT_EQ(other.Join(), 0);
  }
}

TEST(ShareProcessTest, DenyAllAndDenyNoneExcludeEachOtherBothWays) {
  TempDir dir;
  WriteFileBytes("shared.dbf", "data");
  const OpenMode denyAll{Access::ReadWrite, Share::DenyAll};
  const OpenMode denyNone{Access::ReadWrite, Share::DenyNone};

  PlatformFile mine;
  ASSERT_EQ(mine.Open("shared.dbf", denyNone), DosError::None);
  {
    // The child is the second opener here and is refused. The end of the block closes its input
    // and waits for it, so it is gone before the roles change.
    Child other(HoldOpen(denyAll));
    EXPECT_EQ(other.Receive(), DosError::SharingViolation);
  }
  mine.Close();

  Child other(HoldOpen(denyAll));
  ASSERT_EQ(other.Receive(), DosError::None);
  EXPECT_EQ(mine.Open("shared.dbf", denyNone), DosError::SharingViolation);
  other.Send(0);
  ASSERT_EQ(other.Receive(), DosError::None);  // the other program closed the file
  // DenyAll succeeds only if no other open is left, so this also shows that the refused attempt of
  // mine left nothing behind.
  EXPECT_EQ(mine.Open("shared.dbf", denyAll), DosError::None);
}

TEST(ShareProcessTest, AFileHeldByAnotherProgramIsNeitherTruncatedNorDeleted) {
  TempDir dir;
  WriteFileBytes("shared.dbf", "precious");
  Child other(HoldOpen({Access::Read, Share::DenyWrite}));
  ASSERT_EQ(other.Receive(), DosError::None);

  PlatformFile file;
  EXPECT_EQ(file.Create("shared.dbf"), DosError::SharingViolation);
  EXPECT_EQ(DeleteFile("shared.dbf"), DosError::SharingViolation);
  EXPECT_EQ(RenameFile("shared.dbf", "other.dbf"), DosError::SharingViolation);
  // Create has to find out about the sharing violation before it truncates; checking the code
  // alone would not show that the contents survived.
  EXPECT_EQ(ReadFileBytes("shared.dbf"), "precious");

  other.Send(0);
  ASSERT_EQ(other.Receive(), DosError::None);
  EXPECT_EQ(DeleteFile("shared.dbf"), DosError::None);
}

TEST(ShareProcessTest, RecordLocksConflictBetweenProgramsAndEndWithTheProgram) {
  TempDir dir;
  WriteFileBytes("shared.dbf", "data");
  constexpr uint64_t LockBase = 0x40000000;
  // The type is fixed to match what Send and Receive carry.
  enum Step : uint32_t { Unlock = 1, LockAgainAndExit = 2 };

  Child other([](Child& self) {
    PlatformFile file;
    uint16_t code = file.Open("shared.dbf", {Access::ReadWrite, Share::DenyNone});
    if (code == 0) code = file.Lock(LockBase + 100, 10);
    self.Send(code);
    // Any other value ends the child, including Closed, which arrives if a failed ASSERT makes the
    // parent leave the test early.
    if (self.Receive() != Unlock) return;
    self.Send(file.Unlock(LockBase + 100, 10));
    if (self.Receive() != LockAgainAndExit) return;
    self.Send(file.Lock(LockBase + 100, 10));
    self.Receive();
    ::_exit(0);  // ends holding the lock
  });
  ASSERT_EQ(other.Receive(), DosError::None);

  PlatformFile mine, reader;
  ASSERT_EQ(mine.Open("shared.dbf", {Access::ReadWrite, Share::DenyNone}), DosError::None);
  ASSERT_EQ(reader.Open("shared.dbf", {Access::Read, Share::DenyNone}), DosError::None);
  // The child holds 100 to 109, so 109 is its last byte and 110 the first free one.
  EXPECT_EQ(mine.Lock(LockBase + 109, 1), DosError::LockViolation);
  EXPECT_EQ(reader.Lock(LockBase + 100, 1), DosError::LockViolation);
  EXPECT_EQ(mine.Lock(LockBase + 110, 1), DosError::None);

  other.Send(Unlock);
  ASSERT_EQ(other.Receive(), DosError::None);
  ASSERT_EQ(mine.Lock(LockBase + 100, 1), DosError::None);
  // Has to be released before the next step: the child is about to lock 100 to 109 again and would
  // be refused if byte 100 were still held here.
  ASSERT_EQ(mine.Unlock(LockBase + 100, 1), DosError::None);

  other.Send(LockAgainAndExit);
  ASSERT_EQ(other.Receive(), DosError::None);
  EXPECT_EQ(mine.Lock(LockBase + 105, 1), DosError::LockViolation);
  other.Send(0);
  // Join returns after the process has ended, and the system drops its locks with it. Without that
  // wait the last Lock could come too early.
  EXPECT_EQ(other.Join(), 0);
  EXPECT_EQ(mine.Lock(LockBase + 105, 1), DosError::None);
}

TEST(ShareProcessTest, AReadOnlyProgramsLockStillStopsAWriter) {
  TempDir dir;
  WriteFileBytes("shared.dbf", "data");
  Child other([](Child& self) {
    PlatformFile file;
    uint16_t code = file.Open("shared.dbf", {Access::Read, Share::DenyNone});
    // A read-only descriptor can take only a shared lock, yet that is enough to refuse the
    // writer's exclusive one.
    if (code == 0) code = file.Lock(0, 1);
    self.Send(code);
    self.Receive();
  });
  ASSERT_EQ(other.Receive(), DosError::None);
  PlatformFile writer;
  ASSERT_EQ(writer.Open("shared.dbf", {Access::ReadWrite, Share::DenyNone}), DosError::None);
  EXPECT_EQ(writer.Lock(0, 1), DosError::LockViolation);
  other.Send(0);
  EXPECT_EQ(other.Join(), 0);
  EXPECT_EQ(writer.Lock(0, 1), DosError::None);
}

}  // namespace
}  // namespace vorel::platform
