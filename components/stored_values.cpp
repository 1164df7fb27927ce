// Values of the DBF dataset kept in the record's stored text rather than in the typed record.
//
// Numbers with decimals, wide integers and dates are read from and written to the record's
// stored text: the typed record holds them only as a 6-byte real, a 32-bit integer and a date
// text whose century follows CenturyOn. Each reading below is used both to show a value and to
// tell whether an edit changed it, so a value left alone keeps its stored bytes.
#include <charconv>
#include <cmath>
#include <string>

#include "components/components_internal.h"
#include "components/ucommon.h"
#include "platform/ui.h"
#include "runtime/error_codes.h"
#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"
#include "tables/dbf4.h"
#include "vcl/core/datetime.h"

namespace vorel::ds {

namespace {

constexpr int MaxYear = 9999;

std::string_view Trimmed(std::string_view text) {
  const size_t from = text.find_first_not_of(' ');
  if (from == std::string_view::npos) return {};
  return text.substr(from, text.find_last_not_of(' ') - from + 1);
}

// A whole number; 0 when the text is none (as the engine reads it).
int64_t StoredInteger(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int64_t value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() ? value : 0;
}

// A decimal number; 0 when the text is none.
double StoredFloat(std::string_view text) {
  text = Trimmed(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed | std::chars_format::scientific);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() ? value : 0;
}

// YYYYMMDD as a date value; 0 (no date) for blanks or anything that is no date.
double StoredDate(std::string_view text) {
  if (text.size() < 8) return 0;
  int parts[3] = {0, 0, 0};
  const size_t widths[3] = {4, 2, 2};
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    const auto result = std::from_chars(text.data() + at, text.data() + at + widths[i], parts[i]);
    if (result.ec != std::errc() || result.ptr != text.data() + at + widths[i]) return 0;
    at += widths[i];
  }
  vcl::TDateTime value = 0;
  return vcl::TryEncodeDate(parts[0], parts[1], parts[2], value) ? value : 0;
}

std::string Digits(int64_t value, size_t width) {
  char text[24];
  const auto result = std::to_chars(text, text + sizeof text, value);
  std::string digits(text, result.ptr);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// The stored text of a date value: YYYYMMDD, blank for no date; the year as given whatever
// CenturyOn says. A year beyond four digits is no engine date: the message and a blank date.
std::string StoredDateText(double value) {
  if (value == 0) return {};
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(value, year, month, day);
  if (year >= 1 && year <= MaxYear) return Digits(year, 4) + Digits(month, 2) + Digits(day, 2);
  platform::ShowMessageBox(InvalidDateMessage, ds::WarningCaption, platform::MessageIcon::Warning);
  return {};
}

}  // namespace

bool ReadsStoredText(const TDTField& field) {
  const DbfCategory category = field.Category();
  return category == DbfCategory::Date ||
         (category == DbfCategory::Number && (field.decimals > 0 || field.IsWideInteger()));
}

void ReadStoredValue(const TDTField& field, std::string_view text, char* target) {
  if (field.Category() == DbfCategory::Date)
    ds::PutDouble(target, StoredDate(text));
  else if (field.decimals > 0)
    ds::PutDouble(target, StoredFloat(text));
  else
    ds::PutInt64(target, StoredInteger(text));
}

bool WriteStoredValue(WorkArea& wa, const TDTField& field, int n, const char* source) {
  const std::string current = FieldStoredTextIn(wa, n);
  std::string text;
  if (field.Category() == DbfCategory::Date) {
    const double value = ds::GetDouble(source);
    if (value == StoredDate(current)) return true;
    text = StoredDateText(value);
  } else if (field.decimals > 0) {
    const double value = ds::GetDouble(source);
    if (value == StoredFloat(current)) return true;
    if (!std::isfinite(value)) {
      SetError(ErrorCode::RangeCheck,
               "Value does not fit field " + field.name + " [WriteEngineRecord]");
      return false;
    }
    text = StoredNumberText(value, field.decimals);
  } else {
    const int64_t value = ds::GetInt64(source);
    if (value == StoredInteger(current)) return true;
    text = Digits(value, 0);
  }
  return PutFieldStoredTextIn(wa, n, text) == 0;
}

}  // namespace vorel::ds
