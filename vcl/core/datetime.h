#pragma once
// The class library's date-time value: days since 30 December 1899 with the time of day as the
// fraction, its time-stamp form (day number counted from 1 January of year 1, milliseconds since
// midnight), and date texts in the process-wide short date format.
#include <cstdint>
#include <string>
#include <string_view>

namespace vcl {

using TDateTime = double;

struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight
  int32_t Date = 0;  // days since 1 January of year 1, plus one
};

constexpr int32_t MSecsPerDay = 86400000;
// Time-stamp day number of 30 December 1899, the day 0 of TDateTime.
constexpr int32_t DateDelta = 693594;

TTimeStamp DateTimeToTimeStamp(TDateTime value);
// Raises EConvertError for a stamp with a day number below 1 or a time outside one day.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
// Raises EConvertError when the milliseconds do not give a valid stamp.
TTimeStamp MSecsToTimeStamp(double msecs);
double TimeStampToMSecs(const TTimeStamp& stamp);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Raises EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& value);
// Raises EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// Today at midnight, from the local calendar.
TDateTime Date();

// Formats with d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz (letters in either case; an m
// right after an hour means minutes), "/" for the date separator, ":" for the time separator and
// quoted literals.
std::string FormatDateTime(std::string_view format, TDateTime value);
// The value in the short date format of the format settings.
std::string DateToStr(TDateTime value);
// hh:nn:ss
std::string TimeToStr(TDateTime value);
// The date, and the time when it is not midnight.
std::string DateTimeToStr(TDateTime value);
// Reads a date written in the order of the short date format with the date separator: day,
// month and year, or two of them (the current year then completes it). A year of one or two
// digits is placed within 50 years of the current year.
bool TryStrToDate(std::string_view text, TDateTime& value);
// Raises EConvertError "'%s' is not a valid date".
TDateTime StrToDate(std::string_view text);
// A date, optionally followed by a time h:nn or h:nn:ss.
bool TryStrToDateTime(std::string_view text, TDateTime& value);
// Raises EConvertError "'%s' is not a valid date and time".
TDateTime StrToDateTime(std::string_view text);

}  // namespace vcl
