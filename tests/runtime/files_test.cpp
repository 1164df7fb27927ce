// File tests and deletion, free disk space and unique temporary names.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/system.h"
#include "runtime/vrutils.h"
#include "runtime_fixture.h"

namespace vorel::test {
namespace {

namespace fs = std::filesystem;

using FilesTest = RecordingErrorsTest;

// Holds a file open as another work area or program would.
platform::PlatformFile HoldOpen(const std::string& name) {
  platform::PlatformFile file;
  // EXPECT is used because ASSERT returns without a value on failure and cannot stand in a
  // function that returns one. The file counts as in use only while the returned object stays
  // open, so callers keep it in a variable.
  EXPECT_EQ(file.Open(name, {platform::Access::ReadWrite, platform::Share::DenyNone}), 0);
  return file;
}

TEST_F(FilesTest, ErasesASingleFile) {
  WriteFileBytes("a.tmp", "x");
  EraseFiles("a.tmp");
  EXPECT_EQ(LastError, 0);
  EXPECT_FALSE(fs::exists("a.tmp"));

  EraseFiles("missing.tmp");
  // The first call left 0, so this 2 comes from the missing file. A plain name reports its failure
  // with a message, unlike a pattern without matches.
  EXPECT_EQ(LastError, 2);
  EXPECT_EQ(LastErrorMsg, "Error erasing missing.tmp");
}

TEST_F(FilesTest, DoesNotEraseAFileInUse) {
  WriteFileBytes("a.tmp", "x");
  platform::PlatformFile held = HoldOpen("a.tmp");
  // Sharing with DenyNone does not permit deletion: an open handle is enough for code 32.
  // EraseFile returns the code, while EraseFiles records it together with the name.
  EXPECT_EQ(EraseFile("a.tmp"), 32);
  EraseFiles("a.tmp");
  EXPECT_EQ(LastError, 32);
  EXPECT_EQ(LastErrorMsg, "Error erasing a.tmp");
  EXPECT_TRUE(fs::exists("a.tmp"));
  held.Close();
  EXPECT_EQ(EraseFile("a.tmp"), 0);
}

TEST_F(FilesTest, ErasesEveryMatchOfAPattern) {
  // keep.dat shows that the extension is respected, and sub/d.tmp that a pattern does not descend
  // into subdirectories.
  for (const char* name : {"a.tmp", "b.tmp", "c.tmp", "keep.dat"}) WriteFileBytes(name, "x");
  fs::create_directory("sub");
  WriteFileBytes("sub/d.tmp", "x");
  EraseFiles("*.tmp");
  EXPECT_EQ(LastError, 0);
  EXPECT_TRUE(EraseFailures().empty());
  EXPECT_FALSE(fs::exists("a.tmp") || fs::exists("b.tmp") || fs::exists("c.tmp"));
  EXPECT_TRUE(fs::exists("keep.dat"));
  EXPECT_TRUE(fs::exists("sub/d.tmp"));

  EraseFiles("sub\\?.TMP");  // both separators, names matched ignoring case
  EXPECT_EQ(LastError, 0);
  EXPECT_FALSE(fs::exists("sub/d.tmp"));
}

TEST_F(FilesTest, CountsTheFilesAPatternCouldNotErase) {
  WriteFileBytes("a.tmp", "x");
  WriteFileBytes("b.tmp", "x");
  // With one of two matches held, the run must go on to erase b.tmp and then report a summary:
  // code 5 and a count, not the 32 that a single name gives.
  platform::PlatformFile held = HoldOpen("a.tmp");
  EraseFiles("*.tmp");
  EXPECT_EQ(LastError, 5);
  EXPECT_EQ(LastErrorMsg, "Could not erase 1 files like *.tmp");
  ASSERT_EQ(EraseFailures().size(), 1u);
  // The pattern was relative, yet the recorded name equals the full path. Both sides are compared
  // as paths rather than as raw text.
  EXPECT_EQ(fs::path(EraseFailures()[0]), fs::current_path() / "a.tmp");
  EXPECT_FALSE(fs::exists("b.tmp"));

  held.Close();
  EraseFiles("*.tmp");  // the next call forgets the earlier failures
  EXPECT_EQ(LastError, 0);
  EXPECT_TRUE(EraseFailures().empty());
}

TEST_F(FilesTest, APatternWithoutMatchesLeavesTheSearchCode) {
  EraseFiles("*.none");
  EXPECT_EQ(LastError, 2);
  EXPECT_EQ(LastErrorMsg, "");  // recorded from the search, not reported
  // An existing directory without a match gives 2; a directory that does not exist gives 3.
  EraseFiles("nodir/*.none");
  EXPECT_EQ(LastError, 3);
}

TEST_F(FilesTest, TellsWhetherAFileChangedToday) {
  WriteFileBytes("today.dbf", "x");
  EXPECT_TRUE(FileIsToday("today.dbf"));
  EXPECT_TRUE(FileIsToday("TODAY.DBF"));
  // 49 hours is more than two full days, so the file falls on an earlier date at any hour of the
  // day, even across a clock change.
  fs::last_write_time("today.dbf", fs::file_time_type::clock::now() - std::chrono::hours(49));
  EXPECT_FALSE(FileIsToday("today.dbf"));
  EXPECT_FALSE(FileIsToday("missing.dbf"));
}

TEST_F(FilesTest, GivesTheOpenFilesDateAsADosDate) {
  WriteFileBytes("a.dbf", "x");
  platform::PlatformFile file;
  ASSERT_EQ(file.Open("a.dbf", {platform::Access::Read, platform::Share::DenyNone}), 0);
  int32_t packed = FileDateOf(file);
  EXPECT_EQ(LastIoError, 0);
  platform::CalendarDate today = platform::Today();
  // The date is the upper half of the packed value: years since 1980 from bit 9 up, the month in
  // bits 5 to 8, the day in bits 0 to 4. For 2024-12-31 it is 44 * 512 + 12 * 32 + 31 = 22943;
  // shifting by 9 gives 44, and 44 + 1980 is 2024.
  uint32_t date = static_cast<uint32_t>(packed) >> 16;
  EXPECT_EQ(static_cast<int>(date >> 9) + 1980, today.year);
  EXPECT_EQ(static_cast<int>(date >> 5 & 15), today.month);
  EXPECT_EQ(static_cast<int>(date & 31), today.day);

  platform::PlatformFile closed;
  // 0 is the result on failure, so LastIoError is what tells a caller that the date could not be
  // read.
  EXPECT_EQ(FileDateOf(closed), 0);
  EXPECT_NE(LastIoError, 0);
}

TEST_F(FilesTest, ShortNamesAreTheLongNamesOfExistingPaths) {
  fs::create_directory("Long Directory");
  WriteFileBytes("Long Directory/movie table.dbf", "x");
  EXPECT_EQ(ShortPathName("Long Directory\\movie table.dbf"), "Long Directory\\movie table.dbf");
  EXPECT_EQ(ShortPathName("Long Directory"), "Long Directory");
  EXPECT_EQ(ShortPathName("Missing\\movie table.dbf"), "");
  // A missing last part gives an empty text just as a missing directory does, while a bare drive
  // is returned as it stands.
  EXPECT_EQ(ShortPathName("Long Directory\\missing.dbf"), "");
  EXPECT_EQ(ShortPathName("C:"), "C:");
}

TEST_F(FilesTest, ReportsFreeSpaceInKilobytes) {
  platform::DiskSpace space;
  ASSERT_EQ(platform::DiskFree(".", space), 0);
  // Counts 512-byte blocks and halves them to get kilobytes. With 8 sectors of 512 bytes per
  // cluster and 1000 free clusters: 4096 / 512 = 8 blocks, times 1000, halved, is 4000 KB. The
  // engine's result is 32-bit, so the comparison caps this at INT32_MAX.
  uint64_t expected =
      (space.sectorsPerCluster * space.bytesPerSector / 512) * space.freeClusters / 2;
  int32_t here = DiskFreeKB("");
  EXPECT_GT(here, 0);
  // Other programs write meanwhile: compare within a generous margin.
  EXPECT_NEAR(static_cast<double>(here),
              static_cast<double>(std::min<uint64_t>(expected, INT32_MAX)), 1024.0 * 1024.0);
  EXPECT_NEAR(DriveFreeKB(0), here, 1024.0 * 1024.0);
  EXPECT_NEAR(DiskFreeKB("  .  "), here, 1024.0 * 1024.0);
  EXPECT_NEAR(DiskFreeKB("C:"), here, 1024.0 * 1024.0);
  // A directory that does not exist is measured on the file system that would hold it.
  EXPECT_NEAR(DiskFreeKB("no/such/directory"), here, 1024.0 * 1024.0);
}

// Saves and restores TMPDIR around each test, because the environment belongs to the process and a
// changed value would reach the tests that run later.
class TempNameTest : public FilesTest {
 protected:
  void SetUp() override {
    // The base set-up defers error handling; without it the expected error 3 would end the
    // process.
    FilesTest::SetUp();
    const char* previous = std::getenv("TMPDIR");
    hadTmpDir_ = previous != nullptr;
    // Copied at once, since a later setenv may invalidate the pointer that getenv returned. The
    // flag keeps an unset variable apart from an empty one.
    if (hadTmpDir_) previousTmpDir_ = previous;
  }
  void TearDown() override {
    if (hadTmpDir_)
      setenv("TMPDIR", previousTmpDir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  bool hadTmpDir_ = false;
  std::string previousTmpDir_;
};

TEST_F(TempNameTest, CreatesAnEmptyFileWithTheVRPPrefix) {
  fs::create_directory("tmp");
  setenv("TMPDIR", (fs::current_path() / "tmp").c_str(), 1);
  std::string first = UniqueFilename();
  std::string second = UniqueFilename();
  EXPECT_EQ(LastError, 0);
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(fs::path(first).parent_path(), fs::current_path() / "tmp");
  EXPECT_EQ(fs::path(first).filename().string().substr(0, 3), "VRP");
  EXPECT_TRUE(fs::exists(first));
  EXPECT_EQ(fs::file_size(first), 0u);
}

TEST_F(TempNameTest, ReportsATemporaryDirectoryBeyondTheNameBuffer) {
  // The path grows by parts of 60 characters because file systems limit the length of a single
  // name as well.
  fs::path deep = fs::current_path();
  while (deep.string().size() <= 256) deep /= std::string(60, 'd');
  // The directory really exists, so the failure comes from the length of its path and not from its
  // absence.
  fs::create_directories(deep);
  setenv("TMPDIR", deep.c_str(), 1);
  EXPECT_EQ(UniqueFilename(), "");
  EXPECT_EQ(LastError, 3);
  EXPECT_EQ(LastErrorMsg, "Error requesting unique file name [UniqueFilename]");
}

}  // namespace
}  // namespace vorel::test
