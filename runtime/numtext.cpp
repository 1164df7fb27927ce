// Number text in the engine's decimal notation: formatting with a width and decimals, and
// reading numbers that users typed with blanks, signs, currency and thousands characters.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "runtime/vrcommon.h"
#include "runtime/vrutils.h"

namespace vorel {
namespace {

constexpr int MaxDecimals = 255;
// A double has at most this many digits after the point in its exact decimal expansion.
constexpr int MaxExactDigits = 1100;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char ThousandsCharacter() {
  return DecimalPoint == ',' ? '.' : ',';
}

std::string PadLeft(std::string text, int32_t width) {
  if (width > 0 && text.size() < static_cast<size_t>(width))
    text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

// Fixed-point text with "." whatever the C library's locale says (printf would follow it).
std::string Printf(double x, int precision) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  // A double has at most 309 digits before the point.
  std::string text(static_cast<size_t>(precision) + 320, '\0');
  const auto result =
      std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, precision);
  text.resize(static_cast<size_t>(result.ptr - text.data()));
  return text;
}

// Adds one unit in the last digit of a text of digits with an optional sign and point.
void IncrementLastDigit(std::string& text) {
  for (size_t i = text.size(); i-- > 0;) {
    if (!IsDigit(text[i])) continue;
    if (text[i] != '9') {
      ++text[i];
      return;
    }
    text[i] = '0';
  }
  text.insert(text[0] == '-' ? 1 : 0, 1, '1');
}

// Fixed-point text rounded half away from zero on the exact value (so 2.5 gives 3 and 0.125
// with two decimals 0.13, as stored numbers expect; printf would round such ties to even).
std::string FixedText(double x, int decimals) {
  if (!std::isfinite(x)) return Printf(x, decimals);
  int exponent = 0;
  std::frexp(x, &exponent);
  int exactDigits = std::clamp(std::numeric_limits<double>::digits - exponent, 0, MaxExactDigits);
  if (exactDigits <= decimals) return Printf(x, decimals);

  std::string exact = Printf(x, exactDigits);
  size_t point = exact.find('.');
  size_t firstDropped = point + 1 + static_cast<size_t>(decimals);
  bool roundUp = exact[firstDropped] >= '5';
  std::string text = exact.substr(0, decimals > 0 ? firstDropped : point);
  if (roundUp) IncrementLastDigit(text);
  bool isZero = text.find_first_not_of("-0.") == std::string::npos;
  if (isZero && text[0] == '-') text.erase(0, 1);
  return text;
}

// The value of an optional "-" and the digits after it, as far as they go, clamped.
int64_t LeadingInteger(std::string_view s, int64_t low, int64_t high) {
  size_t i = 0;
  bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  int64_t value = 0;
  for (; i < s.size() && IsDigit(s[i]); ++i) {
    value = value * 10 + (s[i] - '0');
    if (value > high + 1) value = high + 1;  // saturate; the clamp below gives the limit
  }
  if (negative) value = -value;
  return std::clamp(value, low, high);
}

size_t LeadingRunLength(std::string_view s, bool (*belongs)(char c, size_t position)) {
  size_t n = 0;
  while (n < s.size() && belongs(s[n], n)) ++n;
  return n;
}

void CutAtFirstBlank(std::string& s) {
  size_t blank = s.find(' ');
  if (blank != std::string::npos) s.resize(blank);
}

void EraseAll(std::string& s, char c) {
  std::erase(s, c);
}

}  // namespace

std::string StrInt(int32_t n, int32_t width) {
  return PadLeft(std::to_string(n), width);
}

std::string StoredNumberText(double x, int32_t decimals, int32_t width) {
  return PadLeft(FixedText(x, std::clamp(decimals, 0, MaxDecimals)), width);
}

std::string StrNum(double x, int32_t width, int32_t decimals) {
  decimals = std::clamp(decimals, 0, MaxDecimals);
  std::string text = FixedText(x, decimals);
  if (decimals > 0 && DecimalPoint != '.')
    std::replace(text.begin(), text.end(), '.', DecimalPoint);
  return PadLeft(std::move(text), width);
}

int16_t ValInt16(std::string_view s) {
  std::string t = TrimStart(s);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  EraseAll(t, ThousandsCharacter());
  if (size_t dollar = t.find('$'); dollar != std::string::npos) t.erase(dollar, 1);
  CutAtFirstBlank(t);
  t.resize(LeadingRunLength(t, [](char c, size_t) { return c == '-' || IsDigit(c); }));
  return static_cast<int16_t>(LeadingInteger(t, INT16_MIN, INT16_MAX));
}

void CleanNumText(std::string& s) {
  EraseAll(s, '$');
  s.erase(0, s.find_first_not_of(" +"));
  if (!s.empty() && s[0] == '-') {
    s.erase(0, s.find_first_not_of(" +-", 1));
    s.insert(0, !s.empty() && s[0] == DecimalPoint ? "-0" : "-");
  }
  EraseAll(s, ThousandsCharacter());
  std::replace(s.begin(), s.end(), DecimalPoint, '.');
  if (!s.empty() && s[0] == '.') s.insert(0, 1, '0');
  CutAtFirstBlank(s);
  s.resize(LeadingRunLength(s, [](char c, size_t position) {
    return IsDigit(c) || c == '.' || (c == '-' && position == 0);
  }));
  if (!s.empty() && s.back() == '.') s.pop_back();
}

int32_t ValIntPart(std::string_view s) {
  std::string t(s);
  CleanNumText(t);
  // The cleaned text always has "." as its point, whatever the engine's decimal point is.
  if (size_t point = t.find('.'); point != std::string::npos) t.resize(point);
  return static_cast<int32_t>(LeadingInteger(t, INT32_MIN, INT32_MAX));
}

}  // namespace vorel
