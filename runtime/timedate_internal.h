#pragma once
// Helpers shared by the date routines.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/timedate.h"

namespace vorel::dates {

// Display forms never exceed this many characters.
constexpr size_t MaxDateText = 10;

// An integer read the way the engine's number conversion reads it: leading blanks, an optional
// sign, then digits up to the end of the text. `value` holds what was read up to a failure.
struct NumberRead {
  int value = 0;
  bool ok = false;
};
NumberRead ReadNumber(std::string_view text);
// The value, or 0 when the text is not a number.
inline int NumberOrZero(std::string_view text) {
  NumberRead r = ReadNumber(text);
  return r.ok ? r.value : 0;
}

// Characters pos .. pos + count - 1 counted from 1; shorter or empty past the end.
std::string_view Slice(std::string_view text, size_t pos, size_t count);
// Characters from pos (counted from 1) to the end.
std::string_view SliceFrom(std::string_view text, size_t pos);
// Left-pads with c to at least width characters.
std::string PadLeft(std::string_view text, size_t width, char c);
// Decimal text of v, zero-padded to at least width digits.
std::string ZeroPadded(int v, size_t width);
// Cut to 10 characters and at an embedded NUL.
std::string_view CutDateText(std::string_view text);
// Removes characters with codes 32 or below from both ends.
std::string_view TrimControls(std::string_view text);

// "  /  /" followed by two or four blanks, by CenturyOn.
std::string AmericanEmpty();
// True for an American text that, trimmed on the right, is "  /  /".
bool IsBlankAmerican(std::string_view american);

// Sets CenturyOn for its lifetime and restores the previous value afterwards.
class CenturyOverride {
 public:
  explicit CenturyOverride(uint8_t on) : saved_(CenturyOn) { CenturyOn = on; }
  ~CenturyOverride() { CenturyOn = saved_; }
  CenturyOverride(const CenturyOverride&) = delete;
  CenturyOverride& operator=(const CenturyOverride&) = delete;

 private:
  uint8_t saved_;
};

// Days in the months before month m (1..13) of a common year.
int DaysBeforeMonth(int m);
// Days in all years before year y, counted from year 1 (0 for a year below 2).
int64_t DaysBeforeYear(int y);

struct CalendarDay {
  int year = 0, month = 0, day = 0;
};
// Calendar date of a whole day number from FirstDayNumber to LastDayNumber.
CalendarDay CalendarOf(int64_t dayNumber);
// Whole part of x when x is a real date's day number; -1 otherwise (blank, out of range, NaN).
int64_t WholeDayNumber(double x);

// Day, month and year parts laid out in the display order and separator of a date type
// (types above 8 as type 0).
std::string LayOutDisplay(uint8_t type, const std::string& day, const std::string& month,
                          const std::string& year);

}  // namespace vorel::dates
