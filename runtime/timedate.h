#pragma once
// Dates and times. The engine handles a date in four forms:
//  - the stored form, YYYYMMDD as a DBF date field holds it (eight blanks = blank date);
//  - the display form, whose part order, separator and year width follow DateType and CenturyOn;
//  - the American form MM/DD/YY or MM/DD/YYYY, the pivot every display routine goes through;
//  - the day number, a double counting days (2000-01-01 is 2451545; the blank date is 1e100).
// Also: day and month names in six languages (DOS code-page bytes), the day of the week, typed
// date validation, today's date and a seconds counter for time-outs.
// Display forms are at most 10 characters; longer input is cut and ignored from an embedded NUL.
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel {

// ---- Settings --------------------------------------------------------------------------------

// CenturyOn's start-up value; the others come from the user's locale and today's date.
namespace initial {
constexpr uint8_t CenturyOn = 0;
}  // namespace initial
// Two-digit years cover the 100 years starting this many years back from today.
constexpr int EpochYearsBack = 70;

// Values before the first start-up; InitDateSettings sets the start-up values.
// DateType 0..8: layout, separator, empty form, language of names. DefaultDateType: the type
// derived from the user's language at start-up. CenturyOn 1: four-digit years in display forms,
// 0: two digits. Epoch: first year of the window giving two-digit years a century.
inline thread_local uint8_t DateType = 0;
inline thread_local uint8_t DefaultDateType = 0;
inline thread_local uint8_t CenturyOn = initial::CenturyOn;
inline thread_local uint16_t Epoch = 1900;

// The blank date as a day number; greater than every real date.
constexpr double BlankDayNumber = 1e100;
// The day numbers of 0001-01-01 and 9999-12-31.
constexpr double FirstDayNumber = 1721426;
constexpr double LastDayNumber = 5373484;

// Start-up values: DateType and DefaultDateType from the user's language, the engine's decimal
// point and thousands separator to match, CenturyOn off, Epoch = current year - EpochYearsBack.
void InitDateSettings();

// Sets DateType (0 when t > 8) and rewrites the platform's short date format and date separator
// to the layout of that type and the current CenturyOn.
void SetDateType(uint8_t t);
// The date type for the user's default language.
uint8_t LocaleDateType();
// Derives the number characters, CenturyOn and DateType from the platform's current formats.
void AdoptPlatformDateFormat();

// ---- Display and American forms --------------------------------------------------------------

// Empty display form of type t for the current CenturyOn ("  /  /  ", "  .  .    ", ...).
std::string EmptyDate(int t);
// The century (1900, 2000, ...) a two-digit year text takes in the Epoch window; text that is
// not a number reads as 0.
int CenturyFor(std::string_view yy);
// The first two digits of CenturyFor(yy) as text ("19", "20").
std::string CenturyDigits(std::string_view yy);
// With CenturyOn 1: a two-character year gets its century digits, then "0" padding to four
// characters. With CenturyOn 0 the text is returned unchanged.
std::string ExpandYear(std::string_view year);

// Display form (any of "/", "-", "." as separator, parts in DateType's order) -> American form.
std::string DateToAmerican(std::string_view text);
// American form -> display form of the current DateType.
std::string DateFromAmerican(std::string_view text);
// Validates a typed date; on success replaces it by its normalized display form (a blank date
// by the empty form) and answers true; otherwise leaves it unchanged and answers false.
bool CheckDate(std::string& text);
// Display form of year/month/day (a year below 100 gets its century from the Epoch window).
// Reports 220 for a month outside 1..12, a day outside 1..31 or February 29..31 outside leap
// years, and returns the text it built in every case.
std::string DateFrom(int year, int month, int day);

struct DateParts {
  int year = 0, month = 0, day = 0;
  int dow = 0;  // 1 = Sunday .. 7 = Saturday
};
// Today's date in display form (two-digit year unless CenturyOn).
std::string TodayText();
// Today's year, month, day and day of the week from the platform clock.
DateParts TodayParts();

// Day of the week of a display-form date, 1 = Sunday .. 7 = Saturday.
int DowOf(std::string_view text);
// Day and month names padded to their language's width (language by DateType); ten and nine
// blanks for a blank date.
std::string DayNameOf(std::string_view text);
std::string MonthNameOf(std::string_view text);
// Parts of a display-form date. DayOf and YearOf give 0 when their digits are no number;
// MonthOf gives the value read so far. YearOf gives the year digits as displayed (98, not 1998,
// with CenturyOn 0).
int MonthOf(std::string_view text);
int DayOf(std::string_view text);
int YearOf(std::string_view text);
// Display form -> stored form (eight characters; eight blanks for a blank date).
std::string DateToDbf(std::string_view text);

bool IsLeapYear(int y);
// Seconds since the system started, for lock and semaphore time-outs.
int64_t TickSeconds();

// ---- Day numbers -----------------------------------------------------------------------------

// Stored form (first eight characters, up to a NUL) -> day number; BlankDayNumber for a blank
// or impossible date.
double DbfToDayNumber(std::string_view raw);
// Day number of year/month/day; BlankDayNumber when DayOfYear refuses them.
double DayNumberOf(int year, int month, int day);
// Day of the year 1..366, or -1 for a negative year, a month outside 1..12 or an impossible day.
int DayOfYear(int year, int month, int day);
// Display form -> day number (two-digit years take their century from Epoch).
double DisplayToDayNumber(std::string_view text);
// Day number -> display form of the current DateType and CenturyOn; the empty form outside the
// range of real dates.
std::string DayNumberToDisplay(double x);
// Day number -> stored form; eight blanks outside the range of real dates.
std::string DayNumberToDbf(double x);
// Display form -> stored form by reading its numbers (not validated); eight blanks for a blank
// date.
std::string DisplayToDbf(std::string_view text);

}  // namespace vorel
