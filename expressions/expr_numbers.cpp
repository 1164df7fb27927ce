// Locale-independent number text for keys, STR, VAL and numeric fields.
#include "expressions/expr_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vorel {

std::string_view FixedText(double value, int decimals,
                           std::array<char, FixedTextCapacity>& buffer) {
  decimals = std::clamp(decimals, 0, 255);
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::fixed, decimals);
  if (error != std::errc()) return std::string_view();
  return std::string_view(buffer.data(), static_cast<size_t>(end - buffer.data()));
}

namespace {

// Whole numbers of up to 15 digits (every numeric field without decimals) are exact as doubles;
// they need no general conversion. Blanks may follow the digits.
bool ReadWholeNumber(std::string_view text, size_t i, bool negative, double& value) {
  int64_t whole = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    if (digits == 15) return false;
    whole = whole * 10 + (text[i] - '0');
  }
  if (digits == 0) return false;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return false;
  value = static_cast<double>(negative ? -whole : whole);
  return true;
}

}  // namespace

double LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (double whole = 0; ReadWholeNumber(text, i, negative, whole)) return whole;
  const size_t start = i;
  bool point = false, digits = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  // An exponent counts only when digits follow the E (and its sign).
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      i = j;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    }
  }
  double value = 0;
  std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
  return negative ? -value : value;
}

}  // namespace vorel
