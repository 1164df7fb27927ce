/*
 * Runs directory searches to their end and compares the names, record fields and result codes. A
 * SearchRecord carries the state of one search: FindFirst fills it with the first match, FindNext
 * moves it on, and FindClose ends it. FindAll wraps that sequence for the tests that need just the
 * list of names. The fixture fills a temporary directory with names in mixed case, a dot file and
 * two directories.
 */
#include "platform/search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace vorel::platform {
namespace {

using test::TempDir;
using test::WriteFileBytes;

std::vector<std::string> FindAll(const std::string& pattern, uint8_t attributes,
                                 uint16_t* firstCode = nullptr) {
  std::vector<std::string> names;
  SearchRecord record;
  uint16_t code = FindFirst(pattern, attributes, record);
  if (firstCode) *firstCode = code;
  while (code == DosError::None) {
    names.push_back(record.name);
    code = FindNext(record);
  }
  // A search that has delivered names may end only with NoMoreFiles. Another code is accepted only
  // if FindFirst itself failed, and then names is empty; firstCode tells the caller which code it
  // was.
  EXPECT_TRUE(code == DosError::NoMoreFiles || names.empty()) << pattern;
  FindClose(record);
  return names;
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes("b.dbf", "12345");
    WriteFileBytes("A.DBF", "1");
    WriteFileBytes("c.ntx", "");
    WriteFileBytes("README", "");
    WriteFileBytes(".hidden.dbf", "");
    std::filesystem::create_directory("SUB.DBF");
    std::filesystem::create_directory("Data");
    WriteFileBytes("Data/inner.txt", "");
  }
  TempDir dir_;
};

// Names come in byte order: "." before capitals before small letters, hence SUB.DBF before b.dbf.
// Plain files are found even with attributes 0, while the dot file and the directories need their
// bits in the mask. The record holds the bare name as stored on disk, without the directory of the
// pattern.
TEST_F(SearchTest, PatternsAndAttributesSelectEntriesInNameOrder) {
  using Names = std::vector<std::string>;
  const struct {
    std::string pattern;
    uint8_t attributes;
    Names expected;
  } cases[] = {
      {"*.dbf", FileAttr::Archive, {"A.DBF", "b.dbf"}},
      {"*.DBF", FileAttr::Archive | FileAttr::Directory, {"A.DBF", "SUB.DBF", "b.dbf"}},
      {"*.dbf", FileAttr::AnyFile, {".hidden.dbf", "A.DBF", "SUB.DBF", "b.dbf"}},
      {"*.*", 0, {"A.DBF", "README", "b.dbf", "c.ntx"}},
      {"?.dbf", 0, {"A.DBF", "b.dbf"}},
      {"readme", 0, {"README"}},
      {"DATA\\*.TXT", 0, {"inner.txt"}},
      {"C:" + dir_.File("DATA/*.*"), 0, {"inner.txt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindAll(c.pattern, c.attributes), c.expected) << c.pattern;
}

TEST_F(SearchTest, RecordCarriesSizeAttributesAndDate) {
  SearchRecord record;
  ASSERT_EQ(FindFirst("B.DBF", FileAttr::AnyFile, record), DosError::None);
  EXPECT_EQ(record.name, "b.dbf");
  EXPECT_EQ(record.size, 5u);
  EXPECT_EQ(record.attr & FileAttr::Directory, 0);
  EXPECT_NE(record.attr & FileAttr::Archive, 0);
  const auto written = std::filesystem::last_write_time("b.dbf");
  // file_clock has its own epoch, so the time is converted to the system clock before it is
  // compared with modified, which counts whole seconds since 1970.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(written).time_since_epoch());
  EXPECT_EQ(record.modified, seconds.count());
  ASSERT_EQ(FindFirst("sub.dbf", FileAttr::Directory, record), DosError::None);
  EXPECT_NE(record.attr & FileAttr::Directory, 0);
}

TEST_F(SearchTest, FailuresGiveTheWindowsCodes) {
  uint16_t code = 0;
  EXPECT_TRUE(FindAll("*.xyz", FileAttr::AnyFile, &code).empty());
  EXPECT_EQ(code, DosError::FileNotFound);
  EXPECT_TRUE(FindAll("missing.dbf", FileAttr::AnyFile, &code).empty());
  EXPECT_EQ(code, DosError::FileNotFound);
  // A missing directory is told apart from a directory in which nothing matches.
  EXPECT_TRUE(FindAll("nodir\\*.dbf", FileAttr::AnyFile, &code).empty());
  EXPECT_EQ(code, DosError::PathNotFound);

  SearchRecord record;
  EXPECT_EQ(FindNext(record), DosError::NoMoreFiles);  // never started
  ASSERT_EQ(FindFirst("README", 0, record), DosError::None);
  EXPECT_EQ(FindNext(record), DosError::NoMoreFiles);
  // Asking again after the end gives the same answer and does not restart the search.
  EXPECT_EQ(FindNext(record), DosError::NoMoreFiles);
}

}  // namespace
}  // namespace vorel::platform
