/*
 * Compares the system services with an independent source: the clock with steady_clock, the date
 * with localtime_r, and disk space with std::filesystem::space. Temporary directories and files
 * are checked through what they leave on disk. Several tests change TZ or TMPDIR, which belong to
 * the whole process; after a change of TZ, tzset must be called before the new zone counts.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "platform/errors.h"
#include "tests/platform/env_guard.h"
#include "tests/support/temp_dir.h"

namespace vorel::platform {
namespace {

using test::EnvGuard;
using test::TempDir;

TEST(SystemTest, TickCountFollowsTheMonotonicClock) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Taken between two readings of the same clock. All are cut to whole milliseconds, so the tick
  // may equal either bound but not lie outside them.
  const uint64_t tick = TickCountMs();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  EXPECT_GE(tick, static_cast<uint64_t>(before.count()));
  EXPECT_LE(tick, static_cast<uint64_t>(after.count()));
  EXPECT_GE(TickCountMs(), tick);
}

TEST(SystemTest, TodayIsTheLocalCalendarDate) {
  EnvGuard env;
  // Fourteen hours east and twelve west of Greenwich are on different days for most of each day.
  for (const char* zone : {"UTC0", "EAST-14", "WEST+12"}) {
    SCOPED_TRACE(zone);
    // In POSIX zone strings the sign is reversed: EAST-14 is fourteen hours ahead of UTC.
    env.Set("TZ", zone);
    ::tzset();
    const CalendarDate today = Today();
    const time_t now = std::time(nullptr);  // after the call: a midnight in between is caught
    struct tm expected {};
    ::localtime_r(&now, &expected);
    // If midnight fell between Today() and time(), expected is one day ahead. One second earlier
    // is still the day that Today() saw.
    if (today.day != expected.tm_mday) {
      const time_t earlier = now - 1;
      ::localtime_r(&earlier, &expected);
    }
    // tm_year counts from 1900 and tm_mon from 0, while CalendarDate has the full year and months
    // from 1; both count weekdays from Sunday as 0.
    EXPECT_EQ(today.year, expected.tm_year + 1900);
    EXPECT_EQ(today.month, expected.tm_mon + 1);
    EXPECT_EQ(today.day, expected.tm_mday);
    EXPECT_EQ(today.dayOfWeek, expected.tm_wday);
  }
  env.Set("TZ", "EAST-14");
  ::tzset();
  const CalendarDate east = Today();
  env.Set("TZ", "WEST+12");
  ::tzset();
  const CalendarDate west = Today();
  // At 11:00 UTC on the 5th, for example, it is 01:00 on the 6th in the east and 23:00 on the 4th
  // in the west.
  EXPECT_NE(east.day, west.day);  // 26 hours apart: always different days
  // Removes TZ again so that the twelve-hour shift does not last into later tests.
  env.Set("TZ", nullptr);
  ::tzset();
}

TEST(SystemTest, TempDirectoryComesFromTmpdirWhenItExists) {
  TempDir dir;
  EnvGuard env;
  std::string directory;
  env.Set("TMPDIR", dir.Path().c_str());
  EXPECT_EQ(TempDirectory(directory), DosError::None);
  EXPECT_EQ(directory, dir.Path().string() + "/");
  // A TMPDIR that does not exist is no error: the result falls back to /tmp/, just as when the
  // variable is not set.
  env.Set("TMPDIR", (dir.Path() / "missing").c_str());
  EXPECT_EQ(TempDirectory(directory), DosError::None);
  EXPECT_EQ(directory, "/tmp/");
  env.Set("TMPDIR", nullptr);
  EXPECT_EQ(TempDirectory(directory), DosError::None);
  EXPECT_EQ(directory, "/tmp/");
}

TEST(SystemTest, TempFilesAreNewEmptyAndDistinct) {
  TempDir dir;
  std::string first, second;
  ASSERT_EQ(CreateTempFile(dir.Path().string() + "/", "VRP", first), DosError::None);
  // The directory is given once with and once without its final slash; both must put the file
  // directly inside it.
  ASSERT_EQ(CreateTempFile(dir.Path().string(), "VRP", second), DosError::None);
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    const std::filesystem::path path(name);
    EXPECT_EQ(path.parent_path(), dir.Path());
    EXPECT_EQ(path.filename().string().rfind("VRP", 0), 0u) << name;
    // Three letters of prefix and six that make the name unique.
    EXPECT_EQ(path.filename().string().size(), 9u);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
  }
  std::string name = "unchanged";
  EXPECT_EQ(CreateTempFile(dir.File("missing"), "VRP", name), DosError::PathNotFound);
  // The output is emptied on failure, so a caller cannot go on with an old name.
  EXPECT_EQ(name, "");
}

TEST(SystemTest, DiskFreeInTheWindowsShape) {
  TempDir dir;
  DiskSpace space;
  ASSERT_EQ(DiskFree(dir.Path().string(), space), DosError::None);
  const auto reference = std::filesystem::space(dir.Path());
  EXPECT_EQ(space.bytesPerSector, 512u);
  EXPECT_GE(space.sectorsPerCluster, 1u);
  const uint64_t clusterBytes = space.sectorsPerCluster * space.bytesPerSector;
  // The smaller value is taken from the larger because an unsigned difference would wrap. The 64
  // MB of tolerance allow for other programs writing between the two measurements and for rounding
  // to whole clusters.
  const auto near = [](uint64_t a, uint64_t b) { return (a > b ? a - b : b - a) < (64u << 20); };
  EXPECT_TRUE(near(space.freeClusters * clusterBytes, reference.available));
  EXPECT_TRUE(near(space.totalClusters * clusterBytes, reference.capacity));

  // A directory that does not exist is measured on the file system that would hold it; an
  // empty path is the current directory.
  DiskSpace below, current;
  // Only the code is checked: the nearest existing parent here is the root, which may be on
  // another file system than the temporary directory.
  ASSERT_EQ(DiskFree("C:\\no\\such\\dir\\", below), DosError::None);
  ASSERT_EQ(DiskFree(dir.File("missing/deeper"), below), DosError::None);
  EXPECT_EQ(below.totalClusters, space.totalClusters);
  ASSERT_EQ(DiskFree("", current), DosError::None);
  EXPECT_EQ(current.totalClusters, space.totalClusters);
}

}  // namespace
}  // namespace vorel::platform
