// The date functions: parts and names of a date read from its display form (the year from the
// stored form, always four digits), conversions.
#include "expressions/machine.h"
#include "runtime/timedate.h"

namespace vorel {
namespace {

constexpr size_t CtodLength = 10;

void PushString(Machine& m, const std::string& text) {
  m.PushText(text);
}

// The full year whatever the display form shows (every xBase gives four digits, and index keys
// on YEAR() must agree with theirs); 0 for the blank date.
int FullYearOf(double dayNumber) {
  const std::string stored = DayNumberToDbf(dayNumber);
  int year = 0;
  for (size_t i = 0; i < 4 && i < stored.size(); ++i) {
    if (stored[i] < '0' || stored[i] > '9') return 0;
    year = year * 10 + (stored[i] - '0');
  }
  return year;
}

}  // namespace

bool RunDateFunction(Machine& m, const Instruction& instruction) {
  switch (instruction.opcode) {
    case Tok::Ctod: {
      const std::string_view s = m.PopText();
      m.PushDate(DisplayToDayNumber(s.substr(0, CtodLength)));
      return true;
    }
    case Tok::Date: {
      const DateParts today = TodayParts();
      m.PushDate(DayNumberOf(today.year, today.month, today.day));
      return true;
    }
    case Tok::Dtos:
      PushString(m, DayNumberToDbf(m.PopNumber()));
      return true;
    case Tok::Dtoc:
      PushString(m, DayNumberToDisplay(m.PopNumber()));
      return true;
    case Tok::Cdow:
      PushString(m, DayNameOf(DayNumberToDisplay(m.PopNumber())));
      return true;
    case Tok::Cmonth:
      PushString(m, MonthNameOf(DayNumberToDisplay(m.PopNumber())));
      return true;
    case Tok::Day:
      m.PushNumber(DayOf(DayNumberToDisplay(m.PopNumber())));
      return true;
    case Tok::Month:
      m.PushNumber(MonthOf(DayNumberToDisplay(m.PopNumber())));
      return true;
    case Tok::Year:
      m.PushNumber(FullYearOf(m.PopNumber()));
      return true;
    case Tok::Dow:
      m.PushNumber(DowOf(DayNumberToDisplay(m.PopNumber())));
      return true;
    default:
      return false;
  }
}

}  // namespace vorel
