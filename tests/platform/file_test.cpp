#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace vorel::platform {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

constexpr OpenMode ReadWriteShared{Access::ReadWrite, Share::DenyNone};
constexpr OpenMode ReadShared{Access::Read, Share::DenyNone};

TEST(FileTest, DecodeOpenModeReadsAccessAndSharingBits) {
  // The low digit gives the access: 0 read, 1 write, 2 both. The high digit gives the sharing: 1
  // denies all, 2 denies writing, 3 denies reading, 4 denies nothing. Thus 0x42 is read-write with
  // nothing denied. The sharing values 0 and 7 come out as DenyAll, the strictest choice.
  const struct {
    uint8_t mode;
    Access access;
    Share share;
  } cases[] = {
      {0x42, Access::ReadWrite, Share::DenyNone}, {0x12, Access::ReadWrite, Share::DenyAll},
      {0x40, Access::Read, Share::DenyNone},      {0x20, Access::Read, Share::DenyWrite},
      {0x31, Access::Write, Share::DenyRead},     {0x02, Access::ReadWrite, Share::DenyAll},
      {0x70, Access::Read, Share::DenyAll},
  };
  for (const auto& c : cases) {
    const OpenMode mode = DecodeOpenMode(c.mode);
    EXPECT_EQ(mode.access, c.access) << int(c.mode);
    EXPECT_EQ(mode.share, c.share) << int(c.mode);
  }
}

TEST(FileTest, ErrnoValuesMapToDosCodes) {
  // Zero stays zero, so a success can go through the same mapping. An errno value without an entry
  // of its own, such as 12345, gives 31.
  const struct {
    int errnoValue;
    uint16_t code;
  } cases[] = {{0, 0},       {ENOENT, 2},   {ENOTDIR, 3}, {EMFILE, 4}, {EACCES, 5},
               {EISDIR, 5},  {EBADF, 6},    {ENOMEM, 8},  {EROFS, 19}, {EAGAIN, 33},
               {EEXIST, 80}, {ENOSPC, 101}, {EXDEV, 17},  {12345, 31}};
  for (const auto& c : cases) EXPECT_EQ(DosErrorFromErrno(c.errnoValue), c.code) << c.errnoValue;
}

TEST(FileTest, OpenFailuresGiveTheWindowsCodes) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  PlatformFile file;
  EXPECT_EQ(file.Open("missing.dbf", ReadWriteShared), DosError::FileNotFound);
  // POSIX reports ENOENT both for a missing file and for a missing folder, and that value maps to
  // 2. Telling the two apart therefore takes a look at the folder, not just at errno.
  EXPECT_EQ(file.Open("nodir\\missing.dbf", ReadWriteShared), DosError::PathNotFound);
  EXPECT_EQ(file.Open("sub", ReadShared), DosError::AccessDenied);
  EXPECT_EQ(file.Create("nodir/new.dbf"), DosError::PathNotFound);
  EXPECT_EQ(file.Create("SUB"), DosError::AccessDenied);
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);  // would block an ordinary open without a writer
  EXPECT_EQ(file.Open("PIPE", ReadShared), DosError::AccessDenied);
  EXPECT_EQ(file.Open("pipe", ReadWriteShared), DosError::AccessDenied);
  EXPECT_EQ(file.Create("pipe"), DosError::AccessDenied);
  EXPECT_FALSE(file.IsOpen());

  uint8_t byte = 0;
  // None of the attempts above left a descriptor behind, so the object still answers as one that
  // was never opened.
  EXPECT_EQ(file.ReadAt(0, &byte, 1), DosError::InvalidHandle);
  EXPECT_EQ(file.WriteAt(0, &byte, 1), DosError::InvalidHandle);
  EXPECT_EQ(file.Lock(0, 1), DosError::InvalidHandle);
}

TEST(FileTest, OpenWithoutPermissionIsAccessDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may open any file";
  TempDir dir;
  WriteFileBytes("ro.dbf", "x");
  ::chmod("ro.dbf", 0444);
  PlatformFile file;
  EXPECT_EQ(file.Open("RO.DBF", ReadWriteShared), DosError::AccessDenied);
  EXPECT_EQ(file.Open("RO.DBF", ReadShared), DosError::None);
}

TEST(FileTest, PositionedReadAndWriteWithShortReads) {
  TempDir dir;
  PlatformFile file;
  ASSERT_EQ(file.Create("Data.bin"), DosError::None);
  EXPECT_EQ(file.Path(), "Data.bin");
  ASSERT_EQ(file.WriteAt(0, "0123456789", 10), DosError::None);
  ASSERT_EQ(file.WriteAt(4, "ab", 2), DosError::None);

  char buffer[16] = {};
  // Starts at a value that no read here returns, so a call that failed to set the count would
  // show.
  size_t got = 99;
  EXPECT_EQ(file.ReadAt(2, buffer, 6, &got), DosError::None);
  EXPECT_EQ(std::string(buffer, got), "23ab67");
  // Only three of the eight bytes exist from offset 7 on. They are delivered and counted although
  // the result is an error, so a caller may use a partial read.
  EXPECT_EQ(file.ReadAt(7, buffer, 8, &got), DosError::ShortRead);
  EXPECT_EQ(std::string(buffer, got), "789");
  EXPECT_EQ(file.ReadAt(50, buffer, 1, &got), DosError::ShortRead);
  EXPECT_EQ(got, 0u);

  uint64_t size = 0;
  EXPECT_EQ(file.Size(size), DosError::None);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(file.Truncate(3), DosError::None);
  EXPECT_EQ(file.Size(size), DosError::None);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(file.Flush(), DosError::None);
  EXPECT_EQ(file.Close(), DosError::None);
  EXPECT_EQ(ReadFileBytes("Data.bin"), "012");
}

TEST(FileTest, OffsetsBeyondFourGigabytesOnASparseFile) {
  TempDir dir;
  PlatformFile file;
  ASSERT_EQ(file.Create("big.bin"), DosError::None);
  // The offset needs more than 32 bits; cut to 32 it would become 1 GB + 7.
  const uint64_t far = (uint64_t{5} << 30) + 7;  // 5 GB + 7
  ASSERT_EQ(file.WriteAt(far, "xyz", 3), DosError::None);
  uint64_t size = 0;
  ASSERT_EQ(file.Size(size), DosError::None);
  EXPECT_EQ(size, far + 3);

  char buffer[4] = {};
  EXPECT_EQ(file.ReadAt(far, buffer, 3), DosError::None);
  EXPECT_EQ(std::string(buffer, 3), "xyz");
  // This is 1 GB + 7, just where a write with a truncated offset would have landed. Zeros here
  // show that the upper bits were kept.
  EXPECT_EQ(file.ReadAt(far - (uint64_t{4} << 30), buffer, 3), DosError::None);  // a hole
  EXPECT_EQ(std::string(buffer, 3), std::string(3, '\0'));
  // Offsets from the share lock area are refused outright, with a code other than the ShortRead of
  // a read past the end.
  EXPECT_EQ(file.ReadAt(ShareLockBase, buffer, 1), DosError::InvalidParameter);
}

TEST(FileTest, AccessModeLimitsTheOperations) {
  TempDir dir;
  WriteFileBytes("f.dbf", "abc");
  char buffer[3] = {};

  PlatformFile reader;
  ASSERT_EQ(reader.Open("F.DBF", ReadShared), DosError::None);
  EXPECT_EQ(reader.AccessMode(), Access::Read);
  EXPECT_EQ(reader.ReadAt(0, buffer, 3), DosError::None);
  EXPECT_EQ(reader.WriteAt(0, "x", 1), DosError::AccessDenied);
  EXPECT_EQ(reader.Truncate(0), DosError::AccessDenied);
  // Flushing counts as a write operation: a handle opened for reading is refused, while the
  // write-only one below may flush.
  EXPECT_EQ(reader.Flush(), DosError::AccessDenied);

  PlatformFile writer;
  // The reader is still open; this succeeds because both handles deny nothing.
  ASSERT_EQ(writer.Open("f.dbf", {Access::Write, Share::DenyNone}), DosError::None);
  EXPECT_EQ(writer.ReadAt(0, buffer, 3), DosError::AccessDenied);
  EXPECT_EQ(writer.WriteAt(0, "X", 1), DosError::None);
  EXPECT_EQ(writer.Flush(), DosError::None);
  EXPECT_EQ(ReadFileBytes("f.dbf"), "Xbc");
}

TEST(FileTest, CreateReusesAFileWhoseNameDiffersInCase) {
  TempDir dir;
  WriteFileBytes("MOVIE.DBF", "old contents");
  PlatformFile file;
  ASSERT_EQ(file.Create("movie.dbf"), DosError::None);
  EXPECT_EQ(file.Path(), "MOVIE.DBF");
  ASSERT_EQ(file.WriteAt(0, "new", 3), DosError::None);
  file.Close();
  // Shows that Create empties the file it reuses: otherwise the three bytes would have left "new
  // contents".
  EXPECT_EQ(ReadFileBytes("MOVIE.DBF"), "new");
  EXPECT_FALSE(std::filesystem::exists("movie.dbf"));
}

TEST(FileTest, MovingAFileKeepsItsDescriptorAndLocks) {
  TempDir dir;
  PlatformFile first;
  ASSERT_EQ(first.Create("m.dbf"), DosError::None);
  ASSERT_EQ(first.Lock(10, 1), DosError::None);
  PlatformFile moved(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  EXPECT_EQ(moved.Path(), "m.dbf");

  PlatformFile other;
  ASSERT_EQ(other.Open("m.dbf", ReadWriteShared), DosError::None);
  // The conflict arises within one process, so a lock belongs to the open file and not to the
  // process, as classic POSIX record locks would. It also shows that the move did not release the
  // lock.
  EXPECT_EQ(other.Lock(10, 1), DosError::LockViolation);
  PlatformFile assigned;
  assigned = std::move(moved);
  EXPECT_EQ(other.Lock(10, 1), DosError::LockViolation);
  assigned = PlatformFile();  // closes, which releases the lock
  EXPECT_EQ(other.Lock(10, 1), DosError::None);
}

TEST(FileTest, ModificationDateInLocalTime) {
  TempDir dir;
  WriteFileBytes("dated.dbf", "x");
  struct tm local {};
  // The fields of tm count years from 1900 and months from 0, so month 2 is March and is expected
  // back as 3. With tm_isdst at -1, mktime works out itself whether daylight saving time applies.
  local.tm_year = 2021 - 1900, local.tm_mon = 2, local.tm_mday = 14;
  local.tm_hour = 15, local.tm_min = 9, local.tm_sec = 26, local.tm_isdst = -1;
  const struct timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "dated.dbf", times, 0), 0);

  FileDate date;
  ASSERT_EQ(FileModificationDate("DATED.DBF", date), DosError::None);
  EXPECT_EQ(date.year, 2021);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 14);
  EXPECT_EQ(date.hour, 15);
  EXPECT_EQ(date.minute, 9);
  EXPECT_EQ(date.second, 26);

  PlatformFile file;
  ASSERT_EQ(file.Open("dated.dbf", ReadShared), DosError::None);
  FileDate fromHandle;
  ASSERT_EQ(file.ModificationDate(fromHandle), DosError::None);
  EXPECT_EQ(fromHandle.day, 14);
  EXPECT_EQ(FileModificationDate("missing.dbf", date), DosError::FileNotFound);
  // A failed call clears the date: it held 2021 from the call above, and a caller must not take
  // such a leftover for an answer.
  EXPECT_EQ(date.year, 0);
}

TEST(FileTest, ExistenceDeletionAndRenaming) {
  TempDir dir;
  std::filesystem::create_directory("Sub");
  WriteFileBytes("One.dbf", "1");
  WriteFileBytes("two.dbf", "2");
  EXPECT_TRUE(FileExists("ONE.DBF"));
  EXPECT_FALSE(FileExists("sub"));
  EXPECT_TRUE(DirectoryExists("SUB"));
  EXPECT_FALSE(DirectoryExists("one.dbf"));
  EXPECT_FALSE(FileExists(""));

  EXPECT_EQ(DeleteFile("missing.dbf"), DosError::FileNotFound);
  EXPECT_EQ(DeleteFile("nodir/missing.dbf"), DosError::PathNotFound);
  EXPECT_EQ(DeleteFile("sub"), DosError::AccessDenied);

  EXPECT_EQ(RenameFile("one.dbf", "TWO.DBF"), DosError::FileExists);
  EXPECT_EQ(RenameFile("missing.dbf", "x.dbf"), DosError::FileNotFound);
  EXPECT_EQ(RenameFile("one.dbf", "ONE.DBF"), DosError::None);  // only the case changes
  EXPECT_EQ(ReadFileBytes("ONE.DBF"), "1");
  EXPECT_EQ(RenameFile("one.dbf", "sub\\moved.dbf"), DosError::None);
  EXPECT_EQ(ReadFileBytes("Sub/moved.dbf"), "1");

  {
    PlatformFile open;
    ASSERT_EQ(open.Open("two.dbf", ReadShared), DosError::None);
    // Windows refuses to delete or rename a file that is open, even in the same program.
    EXPECT_EQ(DeleteFile("TWO.DBF"), DosError::SharingViolation);
    EXPECT_EQ(RenameFile("two.dbf", "three.dbf"), DosError::SharingViolation);
  }
  EXPECT_EQ(DeleteFile("TWO.DBF"), DosError::None);
  EXPECT_FALSE(std::filesystem::exists("two.dbf"));

  // A named pipe without a writer: looking for other opens must not wait for one.
  ASSERT_EQ(::mkfifo("pipe.dbf", 0600), 0);
  EXPECT_EQ(RenameFile("pipe.dbf", "PIPE2.DBF"), DosError::None);
  EXPECT_EQ(DeleteFile("pipe2.dbf"), DosError::None);
  EXPECT_FALSE(std::filesystem::exists("PIPE2.DBF"));
}

}  // namespace
}  // namespace vorel::platform
