// Display, American and stored date forms and the century window.
#include <array>
#include <string>

#include "runtime/timedate.h"
#include "runtime/timedate_internal.h"

namespace vorel {
namespace {

using dates::Slice;
using dates::SliceFrom;

using DateParts3 = std::array<std::string, 3>;

// Splits at the first two separators: before the first, between the first and the second, and
// the rest. Each part is trimmed of control characters and blanks and keeps at most 4 characters.
DateParts3 SplitDate(std::string_view text, char separator) {
  DateParts3 parts;
  const size_t first = text.find(separator);
  std::string_view a = text.substr(0, first), b, c;
  if (first != std::string_view::npos) {
    std::string_view after = text.substr(first + 1);
    const size_t second = after.find(separator);
    if (second == std::string_view::npos) {
      c = after;
    } else {
      b = after.substr(0, second);
      c = after.substr(second + 1);
    }
  }
  const std::array<std::string_view, 3> raw{a, b, c};
  for (size_t i = 0; i < 3; ++i) parts[i] = std::string(dates::TrimControls(raw[i]).substr(0, 4));
  return parts;
}

bool AllEmpty(const DateParts3& parts) {
  return parts[0].empty() && parts[1].empty() && parts[2].empty();
}

void PadPartsToTwo(DateParts3& parts) {
  for (std::string& part : parts) part = dates::PadLeft(part, 2, '0');
}

}  // namespace

std::string EmptyDate(int t) {
  const std::string year(CenturyOn ? 4 : 2, ' ');
  if (t == 1) return year + ".  .  ";
  if (t == 3) return "  -  -" + year;
  if (t >= 4 && t <= 8) return "  .  ." + year;
  return "  /  /" + year;
}

int CenturyFor(std::string_view yy) {
  const int year = dates::NumberOrZero(yy);
  const int base = (Epoch / 100) * 100;
  return year < Epoch % 100 ? base + 100 : base;
}

std::string CenturyDigits(std::string_view yy) {
  return dates::ZeroPadded(CenturyFor(yy) / 100, 2);
}

std::string ExpandYear(std::string_view year) {
  if (!CenturyOn) return std::string(year);
  std::string result(year);
  if (result.size() == 2) result = CenturyDigits(year) + result;
  return dates::PadLeft(result, 4, '0');
}

std::string DateToAmerican(std::string_view text) {
  text = dates::CutDateText(text);
  char separator = '\0';
  for (char candidate : {'/', '-', '.'}) {
    if (text.find(candidate) != std::string_view::npos) {
      separator = candidate;
      break;
    }
  }
  if (separator == '\0') return std::string(text);

  DateParts3 parts = SplitDate(text, separator);
  if (AllEmpty(parts)) return dates::AmericanEmpty();
  PadPartsToTwo(parts);
  // The parts stand in the order of the date type, whatever separator was typed.
  switch (DateType) {
    case 0:
      return parts[0] + "/" + parts[1] + "/" + ExpandYear(parts[2]);
    case 1:
      return parts[1] + "/" + parts[2] + "/" + ExpandYear(parts[0]);
    default:
      return parts[1] + "/" + parts[0] + "/" + ExpandYear(parts[2]);
  }
}

std::string DateFromAmerican(std::string_view text) {
  DateParts3 parts = SplitDate(text, '/');
  if (AllEmpty(parts)) return EmptyDate(DateType);
  PadPartsToTwo(parts);
  const std::string& month = parts[0];
  const std::string& day = parts[1];
  return dates::LayOutDisplay(DateType, day, month, ExpandYear(parts[2]));
}

int MonthOf(std::string_view text) {
  return dates::ReadNumber(Slice(DateToAmerican(text), 1, 2)).value;
}

int DayOf(std::string_view text) {
  return dates::NumberOrZero(Slice(DateToAmerican(text), 4, 2));
}

int YearOf(std::string_view text) {
  return dates::NumberOrZero(SliceFrom(DateToAmerican(text), 7));
}

std::string DateToDbf(std::string_view text) {
  const std::string american = DateToAmerican(text);
  if (dates::TrimControls(dates::CutDateText(text)).empty() || dates::IsBlankAmerican(american))
    return std::string(8, ' ');
  std::string year(Slice(american, 7, 4));
  // A two-digit year takes its century from the Epoch window; any other short year is
  // zero-padded so the stored form keeps its fixed layout.
  if (year.size() == 2) year = CenturyDigits(year) + year;
  year = dates::PadLeft(year, 4, '0');
  std::string stored =
      year + std::string(Slice(american, 1, 2)) + std::string(Slice(american, 4, 2));
  stored.resize(8, ' ');
  return stored;
}

}  // namespace vorel

namespace vorel::dates {

std::string LayOutDisplay(uint8_t type, const std::string& day, const std::string& month,
                          const std::string& year) {
  switch (type) {
    case 1:
      return year + "." + month + "." + day;
    case 2:
      return day + "/" + month + "/" + year;
    case 3:
      return day + "-" + month + "-" + year;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      return day + "." + month + "." + year;
    default:
      return month + "/" + day + "/" + year;
  }
}

}  // namespace vorel::dates
