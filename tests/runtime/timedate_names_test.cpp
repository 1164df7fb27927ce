// Day of the week and the day and month names (DOS code-page bytes) of the six languages.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/runtime/timedate_fixture.h"

namespace vorel::test {
namespace {

namespace chr = std::chrono;

// Writes the date as type 0 shows it with the century on, so DowOf can read it under those
// settings. The year is padded to four digits, year 1 giving "0001"; otherwise it would be taken
// for a short year. For years 1 to 9999 the text is 10 characters, well within the buffer.
std::string AmericanOf(const chr::year_month_day& ymd) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04d", unsigned(ymd.month()), unsigned(ymd.day()),
                int(ymd.year()));
  return buffer;
}

// DowOf counts from 1 for Sunday to 7 for Saturday. The standard calendar serves as an independent
// reference over years 1 to 9999.
TEST_F(DatesTest, DayOfWeekMatchesTheCivilCalendar) {
  Use(0, 1);
  EXPECT_EQ(DowOf("01/01/2000"), 7);
  int failures = 0;
  const chr::sys_days first = chr::year{1} / chr::January / 1;
  const chr::sys_days last = chr::year{9999} / chr::December / 31;
  // Every day of four centuries around today, and every 13th day elsewhere.
  const chr::sys_days denseFrom = chr::year{1800} / chr::January / 1;
  const chr::sys_days denseTo = chr::year{2200} / chr::December / 31;
  // Stops after ten mismatches so that a systematic error does not flood the log. Since 13 is not
  // a multiple of 7, the sparse steps still pass through all the weekdays.
  for (chr::sys_days day = first; day <= last && failures < 10;
       day += chr::days{day >= denseFrom && day <= denseTo ? 1 : 13}) {
    const std::string text = AmericanOf(chr::year_month_day{day});
    // c_encoding counts from 0 for Sunday, so a Saturday is 6 and becomes 7.
    const int expected = static_cast<int>(chr::weekday{day}.c_encoding()) + 1;
    if (DowOf(text) != expected) {
      ADD_FAILURE() << text << " gives " << DowOf(text) << ", expected " << expected;
      ++failures;
    }
  }
}

// With the century off the text alone is ambiguous; the window of Epoch 1956 decides which year's
// weekday is given.
TEST_F(DatesTest, DayOfWeekOfTwoDigitYearsUsesTheEpoch) {
  Use(0, 0);
  EXPECT_EQ(DowOf("01/01/00"), 7);  // 2000-01-01, a Saturday
  EXPECT_EQ(DowOf("01/01/56"), 1);  // 1956-01-01, a Sunday
  EXPECT_EQ(DowOf("12/31/55"), 6);  // 2055-12-31, a Friday
  Use(5, 0);
  EXPECT_EQ(DowOf("29.2.00"), 3);  // 2000-02-29, a Tuesday
}

// Types 1 and 2 share the English names of type 0, and type 7 the French names of type 4. Trailing
// blanks are part of each name.
TEST_F(DatesTest, DayNamesInTheLanguageOfTheDateType) {
  // 2000-01-01 was a Saturday, 2000-01-05 a Wednesday.
  struct Case {
    uint8_t type;
    std::string saturday, wednesday;
  };
  const std::vector<Case> cases = {
      {0, "Saturday ", "Wednesday"},
      {1, "Saturday ", "Wednesday"},
      {2, "Saturday ", "Wednesday"},
      {3, "Sabato   ", "Mercoledi"},
      {4, "Samedi  ", "Mercredi"},
      {5, "Samstag   ", "Mittwoch  "},
      {6, "Sabado   ", "Miercoles"},
      {7, "Samedi  ", "Mercredi"},
      {8, "\x91\xE3\xA1\xA1\xAE\xE2\xA0    ", "\x91\xE0\xA5\xA4\xA0      "},
  };
  for (const Case& c : cases) {
    for (uint8_t century : {0, 1}) {
      Use(c.type, century);
      // Day number 2451545 is 2000-01-01; four days later is the Wednesday. Going through
      // DayNumberToDisplay gives each type a text in its own order.
      EXPECT_EQ(DayNameOf(DayNumberToDisplay(2451545)), c.saturday) << int(c.type);
      EXPECT_EQ(DayNameOf(DayNumberToDisplay(2451549)), c.wednesday) << int(c.type);
      // A blank date gives blanks of one fixed width, ten for the day and nine for the month,
      // whatever the width of the language's names.
      EXPECT_EQ(DayNameOf(EmptyDate(c.type)), std::string(10, ' ')) << int(c.type);
      EXPECT_EQ(MonthNameOf(EmptyDate(c.type)), std::string(9, ' ')) << int(c.type);
    }
  }
}

TEST_F(DatesTest, MonthNamesAreCodePageBytes) {
  struct Case {
    uint8_t type;
    int month;
    std::string expected;
  };
  // The literal with \x82 before "cembre" is split in two because a hex escape takes in every hex
  // digit that follows, and "c" and "e" are such digits.
  const std::vector<Case> cases = {
      {0, 9, "September"},
      {3, 1, "Gennaio  "},
      {4, 2, "F\x82vrier  "},
      {4, 8, "Ao\x96t     "},
      {7, 12,
       "D\x82"
       "cembre "},
      {5, 3, "M\x84rz     "},
      {5, 12, "Dezember "},
      {6, 9, "Septiembre"},
      {6, 5, "Mayo      "},
      {8, 1, "\x9F\xAD\xA2\xA0\xE0\xEC  "},
      {8, 9, "\x91\xA5\xAD\xE2\xEF\xA1\xE0\xEC"},
  };
  for (const Case& c : cases) {
    Use(c.type, 1);
    EXPECT_EQ(MonthNameOf(DayNumberToDisplay(DayNumberOf(2001, c.month, 15))), c.expected)
        << int(c.type) << " " << c.month;
  }
}

// Callers can rely on one column width per language. Each language is tested through one type, as
// the others reuse its names.
TEST_F(DatesTest, EveryNameFillsItsLanguagesWidth) {
  struct Widths {
    uint8_t type;
    size_t day, month;
  };
  const std::vector<Widths> languages = {{0, 9, 9},  {3, 9, 9},  {4, 8, 9},
                                         {5, 10, 9}, {6, 9, 10}, {8, 11, 8}};
  for (const Widths& w : languages) {
    Use(w.type, 1);
    std::vector<std::string> seen;
    for (int i = 0; i < 7; ++i) {
      // Seven days in a row from a Saturday cover each weekday once.
      const std::string name = DayNameOf(DayNumberToDisplay(2451545 + i));
      EXPECT_EQ(name.size(), w.day) << int(w.type) << " [" << name << "]";
      // Padding belongs at the end, so a name must not begin with a blank.
      EXPECT_NE(name.front(), ' ') << int(w.type) << " day " << i;
      seen.push_back(name);
    }
    for (int m = 1; m <= 12; ++m) {
      const std::string name = MonthNameOf(DayNumberToDisplay(DayNumberOf(2001, m, 1)));
      EXPECT_EQ(name.size(), w.month) << int(w.type) << " [" << name << "]";
      EXPECT_NE(name.front(), ' ') << int(w.type) << " month " << m;
      seen.push_back(name);
    }
    // Compares all 19 names of a language pairwise, days against months too, so a name entered
    // twice shows up.
    for (size_t i = 0; i < seen.size(); ++i)
      for (size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << int(w.type);
  }
}

// A month outside 1 to 12 gives an empty string, unlike a blank date, which gives nine spaces.
TEST_F(DatesTest, MonthNameOfAnImpossibleMonthIsEmpty) {
  Use(0, 0);
  EXPECT_EQ(MonthNameOf("13/01/99"), "");
  EXPECT_EQ(MonthNameOf("00/01/99"), "");
}

}  // namespace
}  // namespace vorel::test
