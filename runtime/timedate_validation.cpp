// Validation of typed dates and dates built from their numbers.
#include <string>

#include "platform/system.h"
#include "runtime/timedate.h"
#include "runtime/timedate_internal.h"
#include "runtime/vrcommon.h"

namespace vorel {
namespace {

using dates::Slice;
using dates::SliceFrom;

int DaysInMonthAtMost(int month) {
  switch (month) {
    case 2:
      return 29;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    default:
      return 31;
  }
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Checks an American text of 8 or 10 characters; on success gives it back with CenturyOn's year
// width.
bool CheckAmerican(std::string& american) {
  if (american.size() != 8 && american.size() != 10) return false;
  if (american[2] != '/' || american[5] != '/') return false;
  // Plain digits only: a sign would read as a number but leave a stored date that is none.
  if (!AllDigits(SliceFrom(american, 7)) || !AllDigits(Slice(american, 1, 2)) ||
      !AllDigits(Slice(american, 4, 2)))
    return false;
  const dates::NumberRead year = dates::ReadNumber(SliceFrom(american, 7));
  const dates::NumberRead month = dates::ReadNumber(Slice(american, 1, 2));
  const dates::NumberRead day = dates::ReadNumber(Slice(american, 4, 2));
  if (month.value < 1 || month.value > 12 || day.value < 1) return false;
  if (day.value > DaysInMonthAtMost(month.value)) return false;

  int fullYear = year.value;
  if (american.size() == 8) fullYear += CenturyFor(SliceFrom(american, 7));
  // The calendar has no year 0: its day numbers would fall on dates of year 1.
  if (fullYear < 1) return false;
  if (month.value == 2 && day.value == 29 && !IsLeapYear(fullYear)) return false;

  if (american.size() == 10 && !CenturyOn) american.erase(6, 2);
  return true;
}

// Right-aligned in a field of width (blank-padded), as the error message shows the numbers.
std::string RightAligned(int v, size_t width) {
  return dates::PadLeft(std::to_string(v), width, ' ');
}

}  // namespace

bool CheckDate(std::string& text) {
  std::string american = DateToAmerican(dates::TrimControls(text).substr(0, dates::MaxDateText));
  if (american != dates::AmericanEmpty() && !CheckAmerican(american)) return false;
  text = DateType != 0 ? DateFromAmerican(american) : american;
  if (text.size() > dates::MaxDateText) text.resize(dates::MaxDateText);
  return true;
}

std::string DateFrom(int year, int month, int day) {
  const std::string monthText = RightAligned(month, 2);
  const std::string dayText = RightAligned(day, 2);
  int fullYear = year;
  std::string yearText;
  if (year < 100) {
    fullYear = year + CenturyFor(std::to_string(year));
    yearText = RightAligned(fullYear, 4);
    if (!CenturyOn) yearText = yearText.substr(yearText.size() - 2);
  } else {
    yearText = RightAligned(year, 4);
  }

  std::string american = monthText + "/" + dayText + "/" + yearText;
  for (char& c : american)
    if (c == ' ') c = '0';
  const std::string result = DateFromAmerican(american);

  const bool valid = month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
                     (month != 2 || day < 29 || IsLeapYear(fullYear));
  if (valid) {
    LastError = 0;
  } else {
    SetError(ErrorCode::InvalidParameter,
             "[DateFrom(" + yearText + "," + monthText + "," + dayText + ")]");
  }
  return result;
}

std::string TodayText() {
  const platform::CalendarDate today = platform::Today();
  return DateFrom(CenturyOn ? today.year : today.year % 100, today.month, today.day);
}

}  // namespace vorel
