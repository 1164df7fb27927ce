// Day numbers: a date as a count of days, 2000-01-01 being 2451545, and the conversions between
// day numbers, stored forms and display forms.
#include <algorithm>
#include <cmath>
#include <string>

#include "platform/system.h"
#include "runtime/timedate.h"
#include "runtime/timedate_internal.h"

namespace vorel {
namespace dates {
namespace {

// Day number of the day before 0001-01-01.
constexpr int64_t DayZero = 1721425;

// Indexed by month from 1. Entry 13 is the whole year, so the length of December also comes out as
// a difference of neighbours, 365 - 334 = 31.
constexpr int CommonYearDaysBefore[14] = {0,   0,   31,  59,  90,  120, 151,
                                          181, 212, 243, 273, 304, 334, 365};

int DaysInYear(int y) {
  return IsLeapYear(y) ? 366 : 365;
}

}  // namespace

int DaysBeforeMonth(int m) {
  return m >= 1 && m <= 13 ? CommonYearDaysBefore[m] : 0;
}

// Counts the days of years 1 to y - 1, with a leap day for each 4th year, none for each 100th, and
// one again for each 400th. For 2000 that is 729635 + 499 + 4 - 19 = 730119.
int64_t DaysBeforeYear(int y) {
  if (y < 2) return 0;
  const int64_t p = y - 1;
  return p * 365 + p / 4 + p / 400 - p / 100;
}

// Turns the number into a day count where 0001-01-01 is 1, guesses a year that may be low, then
// steps forward. For 2451545 the count is 730120 and the guess 1994; 2192 days remain, and taking
// off six whole years leaves day 1 of 2000. Callers pass numbers that WholeDayNumber has accepted.
CalendarDay CalendarOf(int64_t dayNumber) {
  int64_t e = dayNumber - DayZero;
  // e div 366 never passes the true year; starting from year 1 keeps the first year right.
  int y = static_cast<int>(std::max<int64_t>(1, e / 366));
  e -= DaysBeforeYear(y);
  while (e > DaysInYear(y)) {
    e -= DaysInYear(y);
    ++y;
  }
  CalendarDay result;
  result.year = y;
  if (IsLeapYear(y)) {
    // Day 60 of a leap year is February 29, which the common-year table cannot express. Later days
    // move back by one to fit the table: day 61 becomes 60, which is March 1.
    if (e == 60) {
      result.month = 2;
      result.day = 29;
      return result;
    }
    if (e > 60) --e;
  }
  int m = 1;
  while (m < 12 && DaysBeforeMonth(m + 1) < e) ++m;
  result.month = m;
  result.day = static_cast<int>(e) - DaysBeforeMonth(m);
  return result;
}

// The range test comes before the cast because BlankDayNumber does not fit an int64_t. A fraction
// is dropped, and -1 cannot be mistaken for a real day number.
int64_t WholeDayNumber(double x) {
  if (!(x >= FirstDayNumber && x <= LastDayNumber)) return -1;  // also refuses NaN
  return static_cast<int64_t>(x);
}

}  // namespace dates

namespace {

// Year, month and day of a stored-form or American text as numbers; false when any of them is
// not a number.
bool ReadParts(std::string_view year, std::string_view month, std::string_view day, int& y, int& m,
               int& d) {
  // All three parts are read and stored even if one fails, so the outputs mean something only when
  // the answer is true.
  const dates::NumberRead ry = dates::ReadNumber(year), rm = dates::ReadNumber(month),
                          rd = dates::ReadNumber(day);
  y = ry.value;
  m = rm.value;
  d = rd.value;
  return ry.ok && rm.ok && rd.ok;
}

std::string StoredForm(const dates::CalendarDay& date) {
  return dates::ZeroPadded(date.year, 4) + dates::ZeroPadded(date.month, 2) +
         dates::ZeroPadded(date.day, 2);
}

}  // namespace

bool IsLeapYear(int y) {
  return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0);
}

int DayOfYear(int year, int month, int day) {
  if (year < 0 || month < 1 || month > 12 || day < 1) return -1;
  const bool leap = IsLeapYear(year);
  // The month must already be checked here, since month + 1 reaches entry 13 at most. February
  // 2000 gives 59 - 31 + 1 = 29.
  const int length = dates::DaysBeforeMonth(month + 1) - dates::DaysBeforeMonth(month) +
                     (month == 2 && leap ? 1 : 0);
  if (day > length) return -1;
  return dates::DaysBeforeMonth(month) + (month > 2 && leap ? 1 : 0) + day;
}

double DayNumberOf(int year, int month, int day) {
  const int doy = DayOfYear(year, month, day);
  if (doy < 0) return BlankDayNumber;
  // 2000-01-01 gives 1 + 730119 + 1721425 = 2451545.
  return static_cast<double>(doy + dates::DaysBeforeYear(year) + dates::DayZero);
}

double DbfToDayNumber(std::string_view raw) {
  raw = raw.substr(0, 8);
  raw = raw.substr(0, raw.find('\0'));
  int y = 0, m = 0, d = 0;
  if (!ReadParts(dates::Slice(raw, 1, 4), dates::Slice(raw, 5, 2), dates::Slice(raw, 7, 2), y, m,
                 d))
    return BlankDayNumber;
  return DayNumberOf(y, m, d);
}

double DisplayToDayNumber(std::string_view text) {
  std::string american;
  {
    // DateToAmerican adds the century only while CenturyOn is set. Without it a typed 98 would be
    // read below as the year 98. The block limits the override to this one call.
    dates::CenturyOverride fourDigits(1);
    american = DateToAmerican(text);
  }
  int y = 0, m = 0, d = 0;
  if (!ReadParts(dates::Slice(american, 7, 4), dates::Slice(american, 1, 2),
                 dates::Slice(american, 4, 2), y, m, d))
    return BlankDayNumber;
  return DayNumberOf(y, m, d);
}

std::string DayNumberToDisplay(double x) {
  const int64_t n = dates::WholeDayNumber(x);
  if (n < 0) return EmptyDate(DateType);
  const dates::CalendarDay date = dates::CalendarOf(n);
  const std::string yy =
      CenturyOn ? dates::ZeroPadded(date.year, 4) : dates::ZeroPadded(date.year % 100, 2);
  const std::string mm = dates::ZeroPadded(date.month, 2);
  const std::string dd = dates::ZeroPadded(date.day, 2);
  // Day numbers show type 8 as DD/MM/YY, the layout of type 2.
  return dates::LayOutDisplay(DateType == 8 ? 2 : DateType, dd, mm, yy);
}

std::string DayNumberToDbf(double x) {
  const int64_t n = dates::WholeDayNumber(x);
  if (n < 0) return std::string(8, ' ');
  return StoredForm(dates::CalendarOf(n));
}

std::string DisplayToDbf(std::string_view text) {
  std::string american;
  {
    dates::CenturyOverride fourDigits(1);
    american = DateToAmerican(text);
  }
  dates::CalendarDay date;
  date.month = dates::NumberOrZero(dates::Slice(american, 1, 2));
  date.day = dates::NumberOrZero(dates::Slice(american, 4, 2));
  date.year = dates::NumberOrZero(dates::Slice(american, 7, 4));
  // Parts that are no number count as 0 and nothing is validated, so a partly readable date can be
  // stored with zero parts. Only when all three are 0 does the result turn into blanks.
  const std::string stored = StoredForm(date);
  return stored == "00000000" ? std::string(8, ' ') : stored;
}

DateParts TodayParts() {
  const platform::CalendarDate today = platform::Today();
  DateParts parts;
  parts.year = today.year;
  parts.month = today.month;
  parts.day = today.day;
  const int64_t count =
      static_cast<int64_t>(DayNumberOf(today.year, today.month, today.day)) - dates::DayZero;
  // Day 1 of the count, 0001-01-01, is a Monday and gives 2. For 2000-01-01, 730120 % 7 is 6,
  // which gives 7, Saturday.
  parts.dow = static_cast<int>(count % 7) + 1;
  return parts;
}

}  // namespace vorel
