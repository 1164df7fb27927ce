// Byte-range locks and share modes between descriptors of one program.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/file.h"
#include "tests/support/temp_dir.h"

namespace vorel::platform {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// DenyNone on both modes lets several descriptors hold the table open at once, so a refused Lock
// below comes from a byte range and not from the share mode.
constexpr OpenMode ReadWriteShared{Access::ReadWrite, Share::DenyNone};
constexpr OpenMode ReadShared{Access::Read, Share::DenyNone};
// Far past the five bytes of t.dbf: a lock may cover bytes that the file does not have.
constexpr uint64_t LockBase = 0x40000000;

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes("t.dbf", "table"); }
  // EXPECT and not ASSERT, because a fatal assertion returns void and this helper returns the open
  // file. "T.DBF" also has to find the "t.dbf" written by SetUp.
  PlatformFile OpenTable(OpenMode mode = ReadWriteShared) {
    PlatformFile file;
    EXPECT_EQ(file.Open("T.DBF", mode), DosError::None);
    return file;
  }
  TempDir dir_;
};

TEST_F(LockTest, TwoDescriptorsOfOneProgramConflict) {
  PlatformFile a = OpenTable(), b = OpenTable();
  ASSERT_EQ(a.Lock(LockBase + 100, 10), DosError::None);
  EXPECT_EQ(b.Lock(LockBase + 105, 1), DosError::LockViolation);
  // Bytes 99 and 100: one shared byte is enough for a conflict. The refused request must not leave
  // byte 99 locked by halves.
  EXPECT_EQ(b.Lock(LockBase + 99, 2), DosError::LockViolation);
  EXPECT_EQ(b.Lock(LockBase + 110, 1), DosError::None);  // adjacent
  EXPECT_EQ(b.Lock(LockBase + 99, 1), DosError::None);
  ASSERT_EQ(a.Unlock(LockBase + 100, 10), DosError::None);
  EXPECT_EQ(b.Lock(LockBase + 100, 10), DosError::None);
  // The same conflict with the roles swapped, now that b owns 100 to 109.
  EXPECT_EQ(a.Lock(LockBase + 105, 1), DosError::LockViolation);
}

TEST_F(LockTest, ClosingOneDescriptorKeepsTheOthersLocks) {
  PlatformFile holder = OpenTable();
  ASSERT_EQ(holder.Lock(LockBase, 1), DosError::None);
  {
    PlatformFile passer = OpenTable();
    EXPECT_EQ(passer.Lock(LockBase + 1, 1), DosError::None);
  }  // closed here; classic process-owned locks would all be dropped now
  PlatformFile probe = OpenTable();
  EXPECT_EQ(probe.Lock(LockBase, 1), DosError::LockViolation);
  // The lock of passer went with its descriptor, while the one of holder, taken through another
  // descriptor, is still in force.
  EXPECT_EQ(probe.Lock(LockBase + 1, 1), DosError::None);
}

TEST_F(LockTest, SharedLocksAreSeenByOtherDescriptorsOnly) {
  PlatformFile a = OpenTable(), b = OpenTable(), c = OpenTable();
  bool locked = true;
  ASSERT_EQ(a.LockedElsewhere(16, 1, locked), DosError::None);
  EXPECT_FALSE(locked);
  ASSERT_EQ(a.LockShared(16, 1), DosError::None);
  ASSERT_EQ(a.LockedElsewhere(16, 1, locked), DosError::None);
  EXPECT_FALSE(locked) << "a descriptor's own lock is not another's";
  ASSERT_EQ(b.LockShared(16, 1), DosError::None) << "shared locks go together";
  EXPECT_EQ(c.Lock(16, 1), DosError::LockViolation);
  ASSERT_EQ(c.LockedElsewhere(15, 3, locked), DosError::None);
  EXPECT_TRUE(locked);
  ASSERT_EQ(a.Unlock(16, 1), DosError::None);
  ASSERT_EQ(a.LockedElsewhere(16, 1, locked), DosError::None);
  EXPECT_TRUE(locked) << "b still holds it";
  ASSERT_EQ(b.Close(), DosError::None);  // a program ending drops its locks with its files
  ASSERT_EQ(a.LockedElsewhere(16, 1, locked), DosError::None);
  EXPECT_FALSE(locked);
  ASSERT_EQ(c.Lock(16, 1), DosError::None);
  EXPECT_EQ(a.LockShared(16, 1), DosError::LockViolation);
}

TEST_F(LockTest, OffsetsBeyondFourGigabytes) {
  PlatformFile a = OpenTable(), b = OpenTable();
  const uint64_t high = (uint64_t{1} << 32) + LockBase;
  ASSERT_EQ(a.Lock(high, 4), DosError::None);
  EXPECT_EQ(b.Lock(high + 3, 1), DosError::LockViolation);
  // high is 0x140000000, so this range starts at 0x40000000. It would clash with the lock of a if
  // offsets were cut to 32 bits.
  EXPECT_EQ(b.Lock(high - (uint64_t{1} << 32), 4), DosError::None);  // same low 32 bits
}

TEST_F(LockTest, ReadOnlyDescriptorsLockShared) {
  PlatformFile reader1 = OpenTable(ReadShared), reader2 = OpenTable(ReadShared);
  PlatformFile writer = OpenTable();
  ASSERT_EQ(reader1.Lock(LockBase, 1), DosError::None);
  EXPECT_EQ(reader2.Lock(LockBase, 1), DosError::None);
  // Two readers can share the byte, but a descriptor open for writing asks for it exclusively.
  EXPECT_EQ(writer.Lock(LockBase, 1), DosError::LockViolation);
  ASSERT_EQ(writer.Lock(LockBase + 1, 1), DosError::None);
  EXPECT_EQ(reader1.Lock(LockBase + 1, 1), DosError::LockViolation);
}

TEST_F(LockTest, ZeroLengthAndReservedRange) {
  PlatformFile a = OpenTable(), b = OpenTable();
  // A zero length locks nothing (and in particular not "to the end of the file").
  EXPECT_EQ(a.Lock(100, 0), DosError::None);
  // Bytes 100 to 1099 would be refused here if the zero length of a had reached the system as "to
  // the end", which is what fcntl makes of it.
  EXPECT_EQ(b.Lock(100, 1000), DosError::None);
  EXPECT_EQ(a.Unlock(100, 0), DosError::None);
  // The range that stands for share modes is not available to callers.
  EXPECT_EQ(a.Lock(ShareLockBase, 1), DosError::InvalidParameter);
  // Starts below the reserved range but its second byte is ShareLockBase itself; the one-byte lock
  // after it stops just short and is allowed.
  EXPECT_EQ(a.Lock(ShareLockBase - 1, 2), DosError::InvalidParameter);
  EXPECT_EQ(a.Lock(ShareLockBase - 1, 1), DosError::None);
  EXPECT_EQ(a.Unlock(ShareLockBase, 1), DosError::InvalidParameter);
}

TEST_F(LockTest, ShareModesHoldBetweenDescriptorsOfOneProgram) {
  PlatformFile shared = OpenTable();
  PlatformFile exclusive;
  EXPECT_EQ(exclusive.Open("t.dbf", {Access::ReadWrite, Share::DenyAll}),
            DosError::SharingViolation);
  // A refused open leaves the object closed, so the same object can be opened again below.
  EXPECT_FALSE(exclusive.IsOpen());
  shared.Close();
  ASSERT_EQ(exclusive.Open("t.dbf", {Access::ReadWrite, Share::DenyAll}), DosError::None);
  EXPECT_EQ(shared.Open("t.dbf", ReadShared), DosError::SharingViolation);
  // Record locks of the exclusive descriptor are unaffected by the share bytes.
  EXPECT_EQ(exclusive.Lock(LockBase, 1), DosError::None);
}

}  // namespace
}  // namespace vorel::platform
