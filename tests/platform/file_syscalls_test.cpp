// The table of file system calls: an armed failure hits exactly the call it names.
#include "platform/file_syscalls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace vorel::platform {
namespace {

TEST(FileSyscallsTest, TheNthCallFailsAndTheRealCallsReturnAfterwards) {
  vorel::test::TempDir dir;
  PlatformFile file;
  ASSERT_EQ(file.Create("data.bin"), 0);
  {
    // Only writes are counted: "a" is the first, "b" the second and fails, "c" the third. The
    // flush in between does not move the count.
    FileCallFailure failure(FileCall::Write, 2, ENOSPC);
    EXPECT_EQ(file.WriteAt(0, "a", 1), 0);
    EXPECT_EQ(file.Flush(), 0);  // another entry passes through
    EXPECT_EQ(file.WriteAt(1, "b", 1), DosError::ShortWrite);
    // Writes to the offset where "b" failed, so the file ends as "acd" with no gap.
    EXPECT_EQ(file.WriteAt(1, "c", 1), 0);
    EXPECT_EQ(failure.Calls(), 3u);
    EXPECT_EQ(failure.Failures(), 1u);
  }
  EXPECT_EQ(file.WriteAt(2, "d", 1), 0);
  char bytes[3] = {};
  EXPECT_EQ(file.ReadAt(0, bytes, 3), 0);
  EXPECT_EQ(std::string(bytes, 3), "acd");
}

TEST(FileSyscallsTest, PersistentFailureAndOneArmedFailureAtATime) {
  vorel::test::TempDir dir;
  PlatformFile file;
  ASSERT_EQ(file.Create("data.bin"), 0);
  // The last argument makes the failure persist: the second lock and those after it fail, not just
  // the second. Each call locks a different byte, so none of the errors can come from an overlap.
  FileCallFailure failure(FileCall::Lock, 2, EIO, true);
  EXPECT_EQ(file.Lock(0, 1), 0);
  EXPECT_EQ(file.Lock(1, 1), DosError::GeneralFailure);
  EXPECT_EQ(file.Lock(2, 1), DosError::GeneralFailure);
  EXPECT_EQ(failure.Failures(), 2u);
  // The constructor throws while another failure is armed, and the refused attempt must not disarm
  // or replace the one in place.
  EXPECT_THROW(FileCallFailure(FileCall::Read, 1, EIO), std::logic_error);
  EXPECT_EQ(file.Lock(3, 1), DosError::GeneralFailure);  // the first stays armed
}

TEST(FileSyscallsTest, FailedOpenReportsTheMappedCode) {
  vorel::test::TempDir dir;
  PlatformFile file;
  ASSERT_EQ(file.Create("data.bin"), 0);
  ASSERT_EQ(file.Close(), 0);
  // Opening a file also asks for its size and takes a lock, so it can fail after the descriptor
  // exists. Each row breaks one of these steps.
  const struct {
    FileCall call;
    int errnoValue;
    uint16_t code;
  } cases[] = {{FileCall::Open, EMFILE, DosError::TooManyOpenFiles},
               {FileCall::Size, EIO, DosError::GeneralFailure},
               {FileCall::Lock, ENOLCK, DosError::SharingBufferExceeded}};
  for (const auto& c : cases) {
    FileCallFailure failure(c.call, 1, c.errnoValue);
    EXPECT_EQ(file.Open("data.bin", OpenMode{}), c.code);
    EXPECT_FALSE(file.IsOpen());
    // The failure is still armed here but was due on the first call only, so the same object can
    // open the file at once.
    EXPECT_EQ(file.Open("data.bin", OpenMode{}), 0);
    EXPECT_EQ(file.Close(), 0);
  }
}

}  // namespace
}  // namespace vorel::platform
