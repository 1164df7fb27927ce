// The field classes of the DBF dataset and dates in the engine's text form.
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

vcl::TDateTime DateTextToValue(std::string_view text, bool fallback) {
  std::string date = TrimStart(text).substr(0, MaxDateText);
  std::string checked = date;
  if (CheckDate(checked)) {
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
