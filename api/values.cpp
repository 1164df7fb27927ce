// Values into the stored forms of their fields, refused whole when they do not fit: a write
// never stores another value than the one asked for.
#include <charconv>
#include <cmath>

#include "api/api_internal.h"

namespace vorel::detail {
namespace {

std::string TypeName(const Value& value) {
  switch (value.get().index()) {
    case 1:
      return "text";
    case 2:
    case 3:
      return "a number";
    case 4:
      return "a logical";
    case 5:
      return "a date";
    default:
      return "a blank";
  }
}

// A field and its name as callers spell it (UTF-8), for the messages.
struct NamedField {
  const FieldInfo& info;
  std::string_view name;
};

Error WrongType(const NamedField& field, const Value& value) {
  return MakeError(ErrorCode::InvalidParameter, "field " + std::string(field.name) + " (" +
                                                    field.info.type + ") does not take " +
                                                    TypeName(value));
}

Error DoesNotFit(const NamedField& field, std::string_view what) {
  return MakeError(ErrorCode::RangeCheck, std::string(what) + " does not fit field " +
                                              std::string(field.name) + " (" + field.info.type +
                                              " " + std::to_string(field.info.length) + ")");
}

Result<std::string> Fitting(const NamedField& field, std::string digits) {
  if (digits.size() > field.info.length) return DoesNotFit(field, digits);
  return digits;
}

Result<std::string> NumberForm(const NamedField& field, const Value& value) {
  const uint8_t decimals = field.info.decimals;
  if (const auto* integer = std::get_if<int64_t>(&value.get())) {
    std::string digits = std::to_string(*integer);
    if (decimals > 0) digits += "." + std::string(decimals, '0');
    return Fitting(field, std::move(digits));
  }
  if (const auto* number = std::get_if<double>(&value.get())) {
    if (!std::isfinite(*number)) return DoesNotFit(field, "a value that is not finite");
    char digits[400];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, *number, std::chars_format::fixed, decimals);
    std::string text(digits, end.ptr);
    // Rounded to the field's decimals, a negative value may come out as "-0.00".
    if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
    return Fitting(field, std::move(text));
  }
  return WrongType(field, value);
}

Result<std::string> DateForm(const NamedField& field, const Value& value) {
  const auto* date = std::get_if<std::chrono::year_month_day>(&value.get());
  if (date == nullptr) return WrongType(field, value);
  const int year = static_cast<int>(date->year());
  if (!date->ok() || year < 1 || year > 9999) return DoesNotFit(field, "an invalid date");
  // YYYYMMDD.
  std::string digits(8, '0');
  const unsigned values[3] = {static_cast<unsigned>(year), static_cast<unsigned>(date->month()),
                              static_cast<unsigned>(date->day())};
  const size_t ends[3] = {4, 6, 8};
  for (int part = 0; part < 3; ++part) {
    unsigned value = values[part];
    for (size_t at = ends[part]; value != 0; value /= 10)
      digits[--at] = static_cast<char>('0' + value % 10);
  }
  return digits;
}

Result<std::string> TextForm(const NamedField& field, const Value& value,
                             const platform::PageText& page, bool limited) {
  const auto* text = std::get_if<std::string>(&value.get());
  if (text == nullptr) return WrongType(field, value);
  std::string bytes;
  if (!page.FromUtf8(*text, bytes))
    return MakeError(ErrorCode::RangeCheck, "a character of \"" + *text + "\" for field " +
                                                std::string(field.name) + " is not in code page " +
                                                std::to_string(page.Page()));
  if (limited && bytes.size() > field.info.length) return DoesNotFit(field, "\"" + *text + "\"");
  return bytes;
}

}  // namespace

Result<std::string> StoredForm(const FieldInfo& info, std::string_view name, const Value& value,
                               const platform::PageText& page) {
  if (std::holds_alternative<Blank>(value.get())) return std::string();
  const NamedField field{info, name};
  switch (info.type) {
    case 'N':
    case 'F':
      return NumberForm(field, value);
    case 'D':
      return DateForm(field, value);
    case 'L': {
      const auto* logical = std::get_if<bool>(&value.get());
      if (logical == nullptr) return WrongType(field, value);
      return std::string(*logical ? "T" : "F");
    }
    case 'M':
      return TextForm(field, value, page, false);
    default:
      return TextForm(field, value, page, true);
  }
}

}  // namespace vorel::detail
