// Stored forms of fields: C blank-padded text, N/F right-aligned decimal text, D eight digits
// YYYYMMDD (or blanks), L one of T F Y N ? (or blank), M a right-aligned block number.
#include "cli/field_text.h"

#include <charconv>
#include <cstdint>

#include "cli/table.h"
#include "vcl/core/datetime.h"

namespace vorel::cli {
namespace {

// Converts field values between stored bytes and text, and judges whether stored bytes suit their
// field type. ValueOf reads leniently and hands on malformed numbers and dates as text, while
// StoredFormOf is strict and throws a ToolError naming the field. StoredFormProblem only describes
// what is wrong, so a caller can go on to the next field. The three share the same small tests for
// decimals, dates and logical letters, so a change to one test affects both reading and writing.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// NUL bytes count as blanks, so a field filled with zeros is treated as empty.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// Optional sign, digits, optional point and digits; at least one digit.
bool IsDecimalText(std::string_view s) {
  // "-.5" and "7." pass; "-", ".", "1e5" and "1 2" do not, the last two because text is left over.
  size_t at = 0;
  if (at < s.size() && (s[at] == '-' || s[at] == '+')) ++at;
  size_t digits = 0;
  while (at < s.size() && IsDigit(s[at])) ++at, ++digits;
  if (at < s.size() && s[at] == '.') {
    ++at;
    while (at < s.size() && IsDigit(s[at])) ++at, ++digits;
  }
  return digits > 0 && at == s.size();
}

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (!IsDigit(c)) return false;
  // Empty text is not a number, so it answers false here.
  return !s.empty();
}

int Number(std::string_view digits) {
  int value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// YYYYMMDD naming a day of the calendar (year 1 to 9999).
bool IsDateDigits(std::string_view s) {
  if (s.size() != 8 || !AllDigits(s)) return false;
  // Days up to the 28th are in every month of every year but year 0.
  const int month = Number(s.substr(4, 2)), day = Number(s.substr(6, 2));
  if (month >= 1 && month <= 12 && day >= 1 && day <= 28 && s.substr(0, 4) != "0000") return true;
  vcl::TDateTime ignored;
  return vcl::TryEncodeDate(Number(s.substr(0, 4)), Number(s.substr(4, 2)), Number(s.substr(6, 2)),
                            ignored);
}

bool IsLogicalLetter(char c) {
  return std::string_view("TtFfYyNn?").find(c) != std::string_view::npos;
}

// Text that is already long enough comes back uncut, so callers must check or cut the length
// themselves.
std::string Padded(std::string text, size_t length, bool rightAligned) {
  if (text.size() >= length) return text;
  const std::string blanks(length - text.size(), ' ');
  return rightAligned ? blanks + text : text + blanks;
}

[[noreturn]] void Refuse(const FieldInfo& field, std::string_view text, std::string_view why) {
  throw ToolError("field " + DecodeText(field.name) + ": \"" + std::string(text) + "\" " +
                  std::string(why));
}

// The decimal text with exactly `decimals` places: digits are padded textually, so nothing is
// lost; more places than the field holds are rounded.
std::string WithDecimals(std::string_view text, int decimals) {
  // The text must not be empty here; StoredNumber makes sure of that before calling.
  if (text.front() == '+') text.remove_prefix(1);
  const size_t point = text.find('.');
  const size_t places = point == std::string_view::npos ? 0 : text.size() - point - 1;
  // For two decimals, "5" gets a point and two zeros and becomes 5.00, and "1.5" becomes 1.50,
  // without passing through a double.
  if (places <= static_cast<size_t>(decimals)) {
    std::string result(text);
    if (decimals > 0 && point == std::string_view::npos) result += '.';
    result.append(decimals - places, '0');
    return result;
  }
  // Only text with too many places goes through a double: "2.346" with two decimals gives 2.35.
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  char buffer[400];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, end.ptr);
}

std::string StoredNumber(const FieldInfo& field, std::string_view text) {
  // No text means no value: the field is filled with blanks, which ValueOf reads back as Null.
  if (text.empty()) return std::string(field.length, ' ');
  if (!IsDecimalText(text)) Refuse(field, text, "is not a number");
  const std::string number = WithDecimals(text, field.decimals);
  // Measured after the decimals are added: "100" in a field of length 5 with 2 decimals becomes
  // 100.00, six characters, and is refused.
  if (number.size() > field.length) Refuse(field, text, "does not fit the field");
  return Padded(number, field.length, true);
}

std::string StoredDate(const FieldInfo& field, std::string_view text) {
  // A copy, so that a refusal can quote the text as it was given. "2024-03-15" becomes 20240315;
  // eight plain digits are taken as they are.
  std::string digits(text);
  if (text.size() == 10 && text[4] == '-' && text[7] == '-')
    digits = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) +
             std::string(text.substr(8, 2));
  if (text.empty())
    digits.clear();
  else if (!IsDateDigits(digits))
    Refuse(field, text, "is not a date (YYYY-MM-DD)");
  return Padded(digits, field.length, false).substr(0, field.length);
}

// The words become T or F, but a single accepted letter is stored as given, so "y" stays y. Empty
// text stores a blank.
std::string StoredLogical(const FieldInfo& field, std::string_view text) {
  char letter = ' ';
  if (text == "true" || text == "TRUE" || text == "True")
    letter = 'T';
  else if (text == "false" || text == "FALSE" || text == "False")
    letter = 'F';
  else if (text.size() == 1 && IsLogicalLetter(text[0]))
    letter = text[0];
  else if (!text.empty())
    Refuse(field, text, "is not a logical (T or F)");
  return Padded(std::string(1, letter), field.length, false);
}

}  // namespace

FieldValue ValueOf(const FieldInfo& field, std::string_view stored) {
  FieldValue value;
  ValueInto(field, stored, value);
  return value;
}

void ValueInto(const FieldInfo& field, std::string_view stored, FieldValue& value) {
  value.memoType = 1;
  const auto set = [&value](ValueKind kind, std::string_view text) {
    value.kind = kind;
    value.text.assign(text);
  };
  const auto decoded = [&value](std::string_view bytes) {
    value.kind = ValueKind::Text;
    DecodeTextInto(bytes, value.text);
  };
  switch (field.type) {
    case 'N':
    case 'F': {
      const std::string_view number = TrimBlanks(stored);
      // Some programs write a blank number as its point alone.
      if (number.empty() || number == ".") return set(ValueKind::Null, {});
      if (!IsDecimalText(number)) return decoded(number);
      return set(ValueKind::Number, number);
    }
    case 'D': {
      const std::string_view date = TrimBlanks(stored);
      if (date.empty()) return set(ValueKind::Null, {});
      if (!IsDateDigits(date)) return decoded(date);
      const char iso[10] = {date[0], date[1], date[2], date[3], '-',
                            date[4], date[5], '-',     date[6], date[7]};
      return set(ValueKind::Date, std::string_view(iso, sizeof iso));
    }
    case 'L': {
      const char c = stored.empty() ? ' ' : stored[0];
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return set(ValueKind::Logical, "T");
      if (c == 'F' || c == 'f' || c == 'N' || c == 'n') return set(ValueKind::Logical, "F");
      return set(ValueKind::Null, {});
    }
    case 'M': {
      const std::string_view block = TrimBlanks(stored);
      if (block.empty()) return set(ValueKind::Null, {});
      decoded(block);
      if (AllDigits(block)) value.kind = ValueKind::Number;
      return;
    }
    default:
      return decoded(TrimTrailingBlanks(stored));
  }
}

std::string StoredFormOf(const FieldInfo& field, std::string_view text) {
  switch (field.type) {
    case 'N':
    case 'F':
      return StoredNumber(field, text);
    case 'D':
      return StoredDate(field, text);
    case 'L':
      return StoredLogical(field, text);
    default: {
      const std::string stored = EncodeText(text, "field " + DecodeText(field.name));
      if (stored.size() > field.length) Refuse(field, text, "is longer than the field");
      return Padded(stored, field.length, false);
    }
  }
}

std::string StoredMemoBlock(const FieldInfo& field, int32_t block) {
  std::string digits = block > 0 ? std::to_string(block) : "";
  if (digits.size() > field.length)
    throw ToolError("memo block does not fit " + DecodeText(field.name));
  return std::string(field.length - digits.size(), ' ') + digits;
}

std::string StoredFormProblem(const FieldInfo& field, std::string_view stored) {
  const std::string_view trimmed = TrimBlanks(stored);
  switch (field.type) {
    case 'N':
    case 'F':
      // A lone point is how dBASE II leaves a number blank.
      if (!trimmed.empty() && trimmed != "." && !IsDecimalText(trimmed)) return "is not a number";
      return {};
    case 'D':
      if (!trimmed.empty() && !IsDateDigits(stored.substr(0, 8))) return "is not a date";
      return {};
    case 'L':
      if (!stored.empty() && stored[0] != ' ' && !IsLogicalLetter(stored[0]))
        return "is not a logical";
      return {};
    case 'M':
      if (!trimmed.empty() && !AllDigits(trimmed)) return "is not a memo block number";
      return {};
    default:
      return {};
  }
}

}  // namespace vorel::cli
