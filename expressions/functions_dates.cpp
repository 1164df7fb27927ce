// The date functions: parts and names of a date read from its display form, conversions.
#include "expressions/machine.h"
#include "runtime/timedate.h"

namespace vorel {
namespace {

constexpr size_t CtodLength = 10;

void PushString(Machine& m, const std::string& text) {
  m.PushText(text);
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
      m.PushNumber(YearOf(DayNumberToDisplay(m.PopNumber())));
      return true;
    case Tok::Dow:
      m.PushNumber(DowOf(DayNumberToDisplay(m.PopNumber())));
      return true;
    default:
      return false;
  }
}

}  // namespace vorel
