/*
 * Converts between calendar fields, the floating day value and the integer time stamp. Encoding
 * counts days from year 1 and subtracts DateDelta; decoding first goes through
 * DateTimeToTimeStamp, so date and time are rounded in the same way and cannot disagree near
 * midnight. In negative day values the fraction is still a time counted forward from midnight, and
 * the conversions in both directions have to respect that. The Try functions report bad fields by
 * their result, and the Encode functions turn this into exceptions.
 */
#include "vcl/core/datetime.h"

#include <cmath>
#include <limits>

#include "platform/system.h"
#include "vcl/core/exception.h"
#include "vcl/core/sysutils.h"

namespace vcl {

namespace {

// Days before 1 January of year (proleptic Gregorian), counted from 1 January of year 1.
int64_t DaysBeforeYear(int64_t year) {
  // Counts the completed years and their leap days. For year 5, y is 4, which gives 1460 + 1 =
  // 1461 days.
  int64_t y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                   {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

}  // namespace

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  // The day count must fit the stamp's 32 bits; anything else would wrap into a wrong date.
  constexpr double MaxDays = std::numeric_limits<int32_t>::max() - DateDelta - 1;
  if (!std::isfinite(value) || std::fabs(value) > MaxDays) throw ERangeError();
  double whole = std::trunc(value);
  // The absolute value makes the fraction a time of day on negative days too: -1.25 gives day -1
  // and 21600000 ms, which is 06:00. Rounding is needed because most times have no exact binary
  // fraction.
  double msecs = std::round(std::fabs(value - whole) * MSecsPerDay);
  int64_t date = DateDelta + static_cast<int64_t>(whole);
  // A fraction that rounds up to a whole day belongs to the next day.
  if (msecs >= MSecsPerDay) {
    msecs -= MSecsPerDay;
    ++date;
  }
  return TTimeStamp{static_cast<int32_t>(msecs), static_cast<int32_t>(date)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  if (stamp.Time < 0 || stamp.Time >= MSecsPerDay || stamp.Date <= 0)
    throw EConvertError(FormatText("'%d.%d' is not a valid timestamp",
                                   {IntToStr(stamp.Date), IntToStr(stamp.Time)}));
  double days = static_cast<double>(stamp.Date) - DateDelta;
  double fraction = static_cast<double>(stamp.Time) / MSecsPerDay;
  // Mirrors the split in DateTimeToTimeStamp: day number 693593 with 21600000 ms gives -1 - 0.25 =
  // -1.25, where adding would give -0.75.
  return days < 0 ? days - fraction : days + fraction;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  // Whole days become the day number and the rest the time, so 86400500 gives day 1 and 500 ms.
  // Anything below one full day is refused, and fractions of a millisecond are dropped.
  double days = std::floor(msecs / MSecsPerDay);
  if (!std::isfinite(msecs) || days < 1 || days > std::numeric_limits<int32_t>::max())
    throw EConvertError("Invalid argument to time stamp conversion");
  double time = msecs - days * MSecsPerDay;
  return TTimeStamp{static_cast<int32_t>(time), static_cast<int32_t>(days)};
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  // The cast comes before the multiplication because the product would overflow 32 bits.
  return static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
}

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The month must be 1 to 12, as it indexes the table unchecked.
int DaysInMonth(int year, int month) {
  return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
  // The month range is tested before DaysInMonth is called, which depends on it.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  // For 1 January 1900 this gives 693595 days before the year plus 1; less DateDelta, the value is
  // 2.
  int64_t days = DaysBeforeYear(year);
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  days += day;  // day number of the time stamp (1 January of year 1 is 1)
  value = static_cast<double>(days - DateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime value = 0;
  if (!TryEncodeDate(year, month, day, value))
    throw EConvertError("Invalid argument to date encode");
  return value;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int64_t dayNumber = DateTimeToTimeStamp(value).Date;
  // Days before year 1 have no calendar date here and come back as three zeros instead of an
  // exception.
  if (dayNumber <= 0) {
    year = month = day = 0;
    return;
  }
  // Estimate the year, then correct it.
  int64_t y = dayNumber * 400 / 146097 + 1;
  while (DaysBeforeYear(y) >= dayNumber) --y;
  while (DaysBeforeYear(y + 1) < dayNumber) ++y;
  int64_t rest = dayNumber - DaysBeforeYear(y);  // 1-based day of the year
  // Takes off whole months until the rest fits. Day number 693596 leaves a rest of 1 in 1900,
  // hence 1 January.
  int m = 1;
  while (rest > DaysInMonth(static_cast<int>(y), m)) rest -= DaysInMonth(static_cast<int>(y), m++);
  year = static_cast<int>(y);
  month = m;
  day = static_cast<int>(rest);
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // The largest sum, 86399999, fits an int. Noon gives 43200000 ms and so 0.5.
  value = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime value = 0;
  if (!TryEncodeTime(hour, minute, second, msec, value))
    throw EConvertError("Invalid argument to time encode");
  return value;
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  // Splits the rounded milliseconds from the smallest unit up: 0.75 is 64800000 ms and ends as
  // 18:00:00.000.
  int32_t t = DateTimeToTimeStamp(value).Time;
  msec = t % 1000;
  t /= 1000;
  second = t % 60;
  t /= 60;
  minute = t % 60;
  hour = t / 60;
}

TDateTime Date() {
  vorel::platform::CalendarDate today = vorel::platform::Today();
  return EncodeDate(today.year, today.month, today.day);
}

}  // namespace vcl
