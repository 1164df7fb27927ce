/*
 * Checks how DOS-style names are mapped to entries of a case-sensitive file system.
 * NormalizeSeparators works on the text alone, ResolvePath compares each part with what is on
 * disk, and AbsolutePath folds dots against the current directory. WildcardMatch is pure string
 * matching and touches no files. The tests that use relative names rely on TempDir having made its
 * directory the current one.
 */
#include "platform/names.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace vorel::platform {
namespace {

using test::TempDir;
using test::WriteFileBytes;

TEST(NamesTest, NormalizeSeparatorsTurnsBackslashesAndDropsTheDrive) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"C:\\DATA\\movie.DBF", "/DATA/movie.DBF"},
      {"c:movie.dbf", "movie.dbf"},
      {"data\\sub/x.dbf", "data/sub/x.dbf"},
      {"/abs/path", "/abs/path"},
      {"", ""},
      {"1:x", "1:x"},  // not a drive letter
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeSeparators(c.in), c.out) << c.in;
}

TEST(NamesTest, ResolvePathFindsTheEntryIgnoringCase) {
  TempDir dir;
  std::filesystem::create_directories("Data/Sub");
  WriteFileBytes("MOVIE.DBF", "x");
  WriteFileBytes("Data/Sub/File.Dbf", "x");

  EXPECT_EQ(ResolvePath("movie.DBF"), "MOVIE.DBF");
  EXPECT_EQ(ResolvePath("MOVIE.DBF"), "MOVIE.DBF");
  // Directories are matched as well as the last part, each one inside the directory found before
  // it.
  EXPECT_EQ(ResolvePath("DATA\\sub\\FILE.DBF"), "Data/Sub/File.Dbf");
  EXPECT_EQ(ResolvePath("data/SUB/"), "Data/Sub/");
  // Missing parts stay as given so that they can be created.
  EXPECT_EQ(ResolvePath("data\\new.dbf"), "Data/new.dbf");
  // Once "nodir" is not found there is nothing to search below it, so the rest is kept too.
  EXPECT_EQ(ResolvePath("nodir/Sub/x.dbf"), "nodir/Sub/x.dbf");
  // Absolute, with a drive, and through "..".
  EXPECT_EQ(ResolvePath("C:" + dir.File("movie.dbf")), dir.File("MOVIE.DBF"));
  // ".." is kept in the result, and the search goes on in the parent, where movie.dbf is found as
  // MOVIE.DBF.
  EXPECT_EQ(ResolvePath("data/../movie.dbf"), "Data/../MOVIE.DBF");
}

TEST(NamesTest, ResolvePathPrefersTheExactNameThenTheFirstInSortedOrder) {
  TempDir dir;
  WriteFileBytes("movie.dbf", "lower");
  WriteFileBytes("Movie.dbf", "mixed");
  WriteFileBytes("MOVIE.DBF", "upper");

  EXPECT_EQ(ResolvePath("movie.dbf"), "movie.dbf");
  EXPECT_EQ(ResolvePath("Movie.dbf"), "Movie.dbf");
  // No entry is spelled this way, so the byte order decides: "O" (0x4F) sorts before "o" (0x6F). A
  // fixed order keeps the choice independent of the order in which the directory is read.
  EXPECT_EQ(ResolvePath("MOVIE.dbf"), "MOVIE.DBF");  // "MOVIE.DBF" < "Movie.dbf" < "movie.dbf"
}

TEST(NamesTest, AbsolutePathRemovesDotsAgainstTheCurrentDirectory) {
  TempDir dir;
  const std::string cwd = CurrentDirectory();
  EXPECT_EQ(cwd, dir.Path().string());
  EXPECT_EQ(AbsolutePath("a\\..\\b/./c.dbf"), cwd + "/b/c.dbf");
  EXPECT_EQ(AbsolutePath("C:\\x\\..\\y"), "/y");
  EXPECT_EQ(AbsolutePath("data\\"), cwd + "/data/");
  // ".." at the root stays at the root.
  EXPECT_EQ(AbsolutePath("/../.."), "/");
  EXPECT_EQ(AbsolutePath(""), "");
}

TEST(NamesTest, WildcardMatchFollowsDosRules) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.dbf", "MOVIE.DBF", true},
      {"*.DBF", "movie.dbf", true},
      {"*.dbf", "movie.dbt", false},
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*", ".hidden", true},
      {"*.", "README", true},
      {"*.", "movie.dbf", false},
      {"m?vie.*", "MOVIE.DBF", true},
      {"m?vie.*", "mvie.dbf", false},
      {"movie.*", "movie", true},
      {"FILE????.DBF", "FILE.DBF", true},
      {"FILE????.DBF", "FILE12.DBF", true},
      {"FILE?.DBF", "FILE12.DBF", false},
      {"?", "ab", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"", "", true},
      {"", "x", false},
      {"VRP*", "VRPa1B2c3", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(NamesTest, WildcardMatchStaysFastOnHostilePatterns) {
  // There is no "b" in the name, so the match must fail. A matcher that tried every way of
  // dividing 250 letters among the stars would practically hang here.
  const std::string name(250, 'a');
  EXPECT_FALSE(WildcardMatch("*?*?*?*?*?*?*?*?*?*?*?*?*b", name));
}

}  // namespace
}  // namespace vorel::platform
