// Character and string routines.
#include <string>

#include "platform/codepage.h"
#include "runtime/vrutils.h"
#include "runtime_fixture.h"

namespace vorel::test {
namespace {

// Checks the string helpers that count, find, trim, remove and change case. Counting and searching
// are plain byte comparisons, while the tests that involve letters first select the code pages,
// because upper-casing and letter tests follow that process-wide setting. Positions count from 1,
// and 0 means not found.
struct CountCase {
  const char* pattern;
  const char* text;
  int32_t count;
};

TEST(StringsTest, CountsOccurrences) {
  // Matches do not overlap: "aa" is found twice in "aaaa", and "ana" once in "banana" because the
  // second one shares a letter with the first.
  const CountCase cases[] = {
      {",", "title, C, 20, 0", 3},
      {"a", "banana", 3},
      {"ana", "banana", 1},
      {"aa", "aaaa", 2},
      {"", "abc", 0},
      {"a", "", 0},
      {"xyz", "xy", 0},
  };
  for (const CountCase& c : cases)
    EXPECT_EQ(CountOccurrences(c.pattern, c.text), c.count) << c.pattern << " in " << c.text;
}

struct NthCase {
  int32_t n;
  const char* pattern;
  const char* text;
  int32_t position;
};

TEST(StringsTest, FindsTheNthOccurrenceFromEitherEnd) {
  // A negative n searches from the right, but the position still counts from the left. Overlapping
  // matches are skipped from the side where the search starts, so the first "aa" from the right in
  // "aaa" is at 2, and "ana" in "banana" has no second match although -1 finds it at 4.
  const NthCase cases[] = {
      {2, "a", "banana", 4},   {-1, "a", "banana", 6},   {-3, "a", "banana", 2},
      {1, "a", "banana", 2},   {4, "a", "banana", 0},    {-4, "a", "banana", 0},
      {0, "a", "banana", 0},   {1, "", "banana", 0},     {1, "a", "", 0},
      {2, "ana", "banana", 0}, {-1, "ana", "banana", 4}, {2, "ab", "abxab", 4},
      {-2, "ab", "abxab", 1},  {-1, "aa", "aaa", 2},
  };
  for (const NthCase& c : cases)
    EXPECT_EQ(NthPos(c.n, c.pattern, c.text), c.position)
        << c.n << " " << c.pattern << " in " << c.text;
}

TEST(StringsTest, RepeatsTrimsAndChooses) {
  EXPECT_EQ(RepeatChar('*', 3), "***");
  EXPECT_EQ(RepeatChar('*', 0), "");
  EXPECT_EQ(RepeatChar('*', -5), "");
  EXPECT_EQ(TrimEnd(" a b \t\r\n"), " a b");
  // Trimming removes control characters as well as blanks.
  EXPECT_EQ(TrimStart("\x01\t a b "), "a b ");
  EXPECT_EQ(TrimEnd("   "), "");
  EXPECT_EQ(TrimStart(""), "");
  EXPECT_EQ(IifStr(true, "yes", "no"), "yes");
  EXPECT_EQ(IifStr(false, "yes", "no"), "no");
}

struct RemoveCase {
  const char* word;
  const char* before;
  const char* after;
  bool removed;
};

TEST_F(RuntimeTest, RemovesWholeWords) {
  platform::SelectCodePages(1252, 437);
  // A word ends at a blank or a point, but a digit, an underscore or a backslash joins it to its
  // neighbour. Every occurrence goes, so "a.a" leaves ".". The text is upper-cased and trimmed
  // even when nothing is removed.
  const RemoveCase cases[] = {
      {"EXCLUSIVE", "movie.dbf exclusive", "MOVIE.DBF", true},
      {"EXCLUSIVE", " exclusive movie.dbf ", "MOVIE.DBF", true},
      {"EXCLUSIVE", "movie.dbf", "MOVIE.DBF", false},
      {"EXCLUSIVE", "exclusive2.dbf", "EXCLUSIVE2.DBF", false},
      {"EXCLUSIVE", "exclusive_x exclusive\\a", "EXCLUSIVE_X EXCLUSIVE\\A", false},
      {"EXCLUSIVE", "exclusiveness exclusive", "EXCLUSIVENESS", true},
      {" NOCASE", "title nocase exact", "TITLE EXACT", true},
      {"A", "a.a", ".", true},
      {"exclusive", "movie exclusive", "MOVIE EXCLUSIVE", false},  // the word is not upper-cased
      {"", " x ", "X", false},
  };
  for (const RemoveCase& c : cases) {
    std::string s = c.before;
    EXPECT_EQ(RemoveWord(c.word, s), c.removed) << c.word << " in " << c.before;
    EXPECT_EQ(s, c.after) << c.word << " in " << c.before;
  }
}

TEST_F(RuntimeTest, CaseAndLetterTestsFollowTheAnsiPage) {
  platform::SelectCodePages(1252, 437);
  // Bytes above 127 have case too under page 1252: E9 becomes C9.
  EXPECT_EQ(AnsiUpper("caf\xE9 123"), "CAF\xC9 123");
  EXPECT_EQ(UpCaseChar('\xE4'), '\xC4');
  EXPECT_EQ(LoCaseChar('Q'), 'q');
  EXPECT_TRUE(IsAlphaFirst("\xE9t\xE9"));
  EXPECT_TRUE(IsAlphaFirst("a1"));
  EXPECT_FALSE(IsAlphaFirst("1a"));
  EXPECT_FALSE(IsAlphaFirst("_a"));
  EXPECT_FALSE(IsAlphaFirst(""));
}

}  // namespace
}  // namespace vorel::test
