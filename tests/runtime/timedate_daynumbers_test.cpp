// Day numbers: leap years, day of the year, the stored and display forms in both directions, and
// the calendar over the whole range of real dates against the standard library's civil calendar.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "tests/runtime/timedate_fixture.h"

namespace vorel::test {
namespace {

namespace chr = std::chrono;

// 1970-01-01 as a day number.
constexpr int64_t UnixDayZero = 2440588;

// sys_days counts from 1970-01-01, so adding the offset gives the expected day number without
// using the code under test. For 2000-01-01 that is 10957 + 2440588 = 2451545.
double DayNumberOfCivil(const chr::year_month_day& ymd) {
  return static_cast<double>(chr::sys_days(ymd).time_since_epoch().count() + UnixDayZero);
}

std::string StoredOf(const chr::year_month_day& ymd) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d%02u%02u", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()));
  return buffer;
}

TEST_F(DatesTest, LeapYears) {
  // 2000 and 2400 are leap years because 400 divides them, whereas 1900 and 2100 are divisible by
  // 100 only. Year 0 follows the same rule and counts as leap.
  for (int y : {2000, 2004, 2400, 1996, 4, 0}) EXPECT_TRUE(IsLeapYear(y)) << y;
  for (int y : {1900, 2100, 1999, 2001, 1}) EXPECT_FALSE(IsLeapYear(y)) << y;
}

TEST_F(DatesTest, DayOfYearRefusesImpossibleDates) {
  struct Case {
    int y, m, d, expected;
  };
  // March 1 shows the leap day at work: 31 + 29 + 1 = 61 in 2000, but 60 in 1999. An impossible
  // date gives -1 and is never carried over into the next month.
  const std::vector<Case> cases = {
      {2000, 3, 1, 61},  {1999, 3, 1, 60},  {1999, 12, 31, 365}, {2000, 12, 31, 366},
      {2000, 2, 29, 60}, {1999, 1, 1, 1},   {0, 1, 1, 1},        {-1, 1, 1, -1},
      {1999, 0, 1, -1},  {1999, 13, 1, -1}, {1999, 2, 29, -1},   {1999, 4, 31, -1},
      {1999, 1, 0, -1},  {1900, 2, 29, -1}, {2000, 2, 30, -1},   {1999, 12, 32, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayOfYear(c.y, c.m, c.d), c.expected) << c.y << "-" << c.m << "-" << c.d;
    // Both functions must refuse the same dates. Year 0 is accepted by both, although it lies
    // before FirstDayNumber.
    EXPECT_EQ(DayNumberOf(c.y, c.m, c.d) == BlankDayNumber, c.expected < 0)
        << c.y << "-" << c.m << "-" << c.d;
  }
  EXPECT_EQ(DayNumberOf(2000, 1, 1), 2451545);
  EXPECT_EQ(DayNumberOf(1, 1, 1), FirstDayNumber);
  EXPECT_EQ(DayNumberOf(9999, 12, 31), LastDayNumber);
}

TEST_F(DatesTest, StoredFormToDayNumber) {
  struct Case {
    std::string raw;
    double expected;
  };
  // A blank may lead a month or day but not trail it: "2000 1 1" is read and "2000011 " is
  // refused. The text with the NUL needs its explicit length of 9, and its literal is split so
  // that the 1 is not taken as part of the octal escape.
  const std::vector<Case> cases = {
      {"20000101", 2451545},
      {"20000229", 2451604},
      {"00010101", FirstDayNumber},
      {"99991231", LastDayNumber},
      {"20000101XYZ", 2451545},  // only the first eight characters count
      {"2000 1 1", 2451545},     // leading blanks of a number are read
      {"        ", BlankDayNumber},
      {"", BlankDayNumber},
      {"19990230", BlankDayNumber},
      {"19000229", BlankDayNumber},
      {"19991301", BlankDayNumber},
      {"00000000", BlankDayNumber},
      {std::string("2000010\0"
                   "1",
                   9),
       BlankDayNumber},  // read up to the NUL
      {"200001x1", BlankDayNumber},
      {"2000011 ", BlankDayNumber},
  };
  for (const Case& c : cases) EXPECT_EQ(DbfToDayNumber(c.raw), c.expected) << "[" << c.raw << "]";
}

TEST_F(DatesTest, EveryRealDateRoundTripsThroughTheStoredForm) {
  const chr::sys_days first = chr::year{1} / chr::January / 1;
  const chr::sys_days last = chr::year{9999} / chr::December / 31;
  // Ends the loop after ten failures, since one broken rule could otherwise report millions of
  // days.
  int failures = 0;
  for (chr::sys_days day = first; day <= last && failures < 10; day += chr::days{1}) {
    const chr::year_month_day ymd{day};
    const double n = DayNumberOfCivil(ymd);
    const std::string stored = StoredOf(ymd);
    // 2451545.75 must still be written as 20000101. The last day is tried without a fraction,
    // which keeps the loop within LastDayNumber.
    const double later = day < last ? n + 0.75 : n;  // the time of day does not count
    // A plain comparison stands here instead of an EXPECT for each day, so a message is built only
    // for a day that fails.
    if (DayNumberToDbf(n) != stored || DayNumberToDbf(later) != stored ||
        DbfToDayNumber(stored) != n) {
      ADD_FAILURE() << stored << " day number " << n << " gives " << DayNumberToDbf(n)
                    << " and reads back as " << DbfToDayNumber(stored);
      ++failures;
    }
  }
}

TEST_F(DatesTest, DayNumberToDisplayLaysOutEveryType) {
  // 12, 31 and 00 all differ, so two swapped parts would show in every layout.
  const double lastDayOf2000 = DayNumberOf(2000, 12, 31);
  struct Case {
    uint8_t type, century;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0, 0, "12/31/00"}, {0, 1, "12/31/2000"}, {1, 0, "00.12.31"}, {1, 1, "2000.12.31"},
      {2, 0, "31/12/00"}, {3, 1, "31-12-2000"}, {4, 0, "31.12.00"}, {5, 1, "31.12.2000"},
      {6, 0, "31.12.00"}, {7, 0, "31.12.00"},   {8, 0, "31/12/00"}, {8, 1, "31/12/2000"},
  };
  for (const Case& c : cases) {
    Use(c.type, c.century);
    EXPECT_EQ(DayNumberToDisplay(lastDayOf2000), c.expected)
        << int(c.type) << " " << int(c.century);
    EXPECT_EQ(DayNumberToDisplay(lastDayOf2000 + 0.5), c.expected);
    // Read under the settings that wrote it; in the short forms the epoch turns 00 back into 2000.
    EXPECT_EQ(DisplayToDayNumber(c.expected), lastDayOf2000) << c.expected;
  }
  Use(0, 1);
  EXPECT_EQ(DayNumberToDisplay(FirstDayNumber), "01/01/0001");
  EXPECT_EQ(DayNumberToDisplay(LastDayNumber), "12/31/9999");
  Use(0, 0);
  // Checked in one direction only: the short form drops the century, and 55 would be read back as
  // 2055.
  EXPECT_EQ(DayNumberToDisplay(DayNumberOf(1955, 6, 1)), "06/01/55");
}

TEST_F(DatesTest, NoRealDateGivesTheBlankForms) {
  // FirstDayNumber - 0.5 still belongs to the day before and must not be rounded up into the
  // range. NaN compares false with both limits, so a range test that looks only for values outside
  // them would let it through.
  const std::vector<double> outside = {BlankDayNumber,
                                       0,
                                       -5,
                                       FirstDayNumber - 1,
                                       FirstDayNumber - 0.5,
                                       LastDayNumber + 1,
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity()};
  for (uint8_t t = 0; t <= 8; ++t) {
    for (uint8_t century : {0, 1}) {
      Use(t, century);
      for (double x : outside) {
        // The empty display form depends on the date type, while the stored form is eight blanks
        // for every type.
        EXPECT_EQ(DayNumberToDisplay(x), EmptyDate(t)) << int(t) << " " << x;
        EXPECT_EQ(DayNumberToDbf(x), "        ") << x;
      }
    }
  }
}

TEST_F(DatesTest, DisplayToDayNumberUsesTheEpochForTwoDigitYears) {
  struct Case {
    uint8_t type, century;
    std::string text;
    double expected;
  };
  // The two-digit years fall into one window of a hundred years: 55 becomes 2055 and 56 becomes
  // 1956. A year written with fewer digits is read by the same rule even with the century on, so
  // "1/1/0" is in 2000. Empty templates, impossible dates and stray characters give the blank day
  // number.
  const std::vector<Case> cases = {
      {0, 0, "12/31/55", DayNumberOf(2055, 12, 31)},
      {0, 0, "01/01/56", DayNumberOf(1956, 1, 1)},
      {0, 0, "01/01/00", 2451545},
      {0, 1, "01/01/2000", 2451545},
      {0, 1, "1/1/0", 2451545},
      {5, 0, "1.1.00", 2451545},
      {1, 0, "00.01.01", 2451545},
      {0, 0, "  /  /  ", BlankDayNumber},
      {0, 1, "  /  /    ", BlankDayNumber},
      {0, 0, "", BlankDayNumber},
      {0, 0, "02/30/99", BlankDayNumber},
      {0, 0, "1/1/99x", BlankDayNumber},
      {0, 0, "1x/01/99", BlankDayNumber},
  };
  for (const Case& c : cases) {
    Use(c.type, c.century);
    EXPECT_EQ(DisplayToDayNumber(c.text), c.expected) << int(c.type) << " [" << c.text << "]";
    EXPECT_EQ(CenturyOn, c.century) << "the century switch is restored";
  }
}

TEST_F(DatesTest, DisplayFormsRoundTripThroughDayNumbers) {
  // The first and last dates are the two ends of the window from 1956 to 2055. A day outside it
  // could not survive the forms with two-digit years.
  const std::vector<double> days = {DayNumberOf(1956, 1, 1), DayNumberOf(2000, 2, 29),
                                    DayNumberOf(2024, 12, 31), DayNumberOf(2055, 12, 31)};
  for (uint8_t t = 0; t <= 8; ++t) {
    for (uint8_t century : {0, 1}) {
      Use(t, century);
      for (double n : days) {
        const std::string display = DayNumberToDisplay(n);
        EXPECT_EQ(DisplayToDayNumber(display), n) << int(t) << " " << display;
        // CheckDate gets its own copy, so display still holds the formatter's text for the
        // comparison below.
        std::string checked = display;
        EXPECT_TRUE(CheckDate(checked)) << int(t) << " " << display;
        // The direct conversion from display to stored form must agree with the one that goes
        // through the day number.
        EXPECT_EQ(DateToDbf(display), DayNumberToDbf(n)) << int(t) << " " << display;
      }
    }
  }
}

}  // namespace
}  // namespace vorel::test
