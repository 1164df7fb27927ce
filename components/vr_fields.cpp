// The field classes of the DBF dataset and dates in the engine's text form.
#include <vector>

#include "components/ucommon.h"
#include "runtime/timedate.h"
#include "runtime/vrutils.h"
#include "vcl/core/datetime.h"

namespace vorel {

namespace {

constexpr int MaxNumericSize = 20;
constexpr size_t MaxDateText = 10;

}  // namespace

void TVrIntegerField::CheckTypeSize(int size) const {
  if (size >= 0 && size <= MaxNumericSize) return;
  vcl::TIntegerField::CheckTypeSize(size);
}

void TVrFloatField::CheckTypeSize(int size) const {
  if (size >= 0 && size <= MaxNumericSize) return;
  vcl::TFloatField::CheckTypeSize(size);
}

void TVrLargeintField::CheckTypeSize(int size) const {
  if (size >= 0 && size <= MaxNumericSize) return;
  vcl::TLargeintField::CheckTypeSize(size);
}

void TVrDateField::GetText(std::string& text, bool displayText) {
  vcl::TDateField::GetText(text, displayText);
  const std::string head = text.substr(0, MaxDateText);
  std::string probe = head;
  if (CheckDate(probe)) text = head;
}

void TVrDateField::AssignText(const std::string& text) {
  if (DataType() != vcl::ftDate) {
    vcl::TDateField::AssignText(text);
    return;
  }
  const std::string value = TrimEnd(text).substr(0, MaxDateText);
  if (value == TrimEnd(EmptyDate(DateType))) {
    SetAsString("");
    return;
  }
  SetAsDateTime(DateTextToValue(value, true));
}

namespace {

// Whether the year of a date text has more than two digits: the year group is the first group
// of digits for the year-first date type, else the last.
bool HasFullYear(std::string_view text) {
  std::vector<size_t> groups;
  bool inGroup = false;
  for (char c : text) {
    const bool digit = c >= '0' && c <= '9';
    if (digit && !inGroup) groups.push_back(0);
    if (digit) ++groups.back();
    inGroup = digit;
  }
  if (groups.empty()) return false;
  return (DateType == 1 ? groups.front() : groups.back()) > 2;
}

// The date check with the century on while a year typed with its century is checked, so that
// the year stays as entered whatever CenturyOn says.
bool CheckEnteredDate(std::string& text) {
  struct RestoreCentury {
    uint8_t saved = CenturyOn;
    ~RestoreCentury() { CenturyOn = saved; }
  } restore;
  if (HasFullYear(text)) CenturyOn = 1;
  return CheckDate(text);
}

}  // namespace

vcl::TDateTime DateTextToValue(std::string_view text, bool fallback) {
  std::string date = TrimStart(text).substr(0, MaxDateText);
  std::string checked = date;
  if (CheckEnteredDate(checked)) {
    if (checked == EmptyDate(DateType)) return 0;
    if (checked.size() <= 8) {
      // A two-digit year: its century comes from the engine's Epoch window.
      if (DateType == 1)
        checked = CenturyDigits(checked.substr(0, 2)) + checked;
      else if (checked.size() >= 6)
        checked = checked.substr(0, 6) + CenturyDigits(checked.substr(6, 2)) + checked.substr(6);
    }
    vcl::TDateTime value = 0;
    return vcl::TryStrToDate(checked, value) ? value : 0;
  }
  if (fallback && !text.empty()) return vcl::StrToDate(text);
  return 0;
}

}  // namespace vorel
