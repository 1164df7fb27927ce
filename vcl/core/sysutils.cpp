/*
 * Converts between numbers and text, fills message templates and compares text ignoring case.
 * Floating-point conversions go through the charconv functions, which know only '.', so the
 * separator from FormatSettings is swapped in after formatting and out before parsing. TryStrToInt
 * and TextToFloat return false on bad input and leave the output untouched; StrToInt and
 * StrToFloat turn that result into an exception.
 */
#include "vcl/core/sysutils.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "platform/codepage.h"
#include "vcl/core/exception.h"

namespace vcl {

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
  std::string out;
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      char k = format[i + 1];
      if (k == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (k == 's' || k == 'd') {
        // With the arguments used up, the placeholder is dropped; surplus arguments are ignored.
        // An unknown letter, as in "%x", is copied as it stands.
        if (next != args.end()) out += *next++;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string IntToStr(int64_t value) {
  return std::to_string(value);
}

bool TryStrToInt(std::string_view text, int32_t& value) {
  std::string t = Trim(text);
  std::string_view s = t;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  int64_t magnitude = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    magnitude = magnitude * 10 + (c - '0');
    // Testing after each digit keeps the 64-bit magnitude from overflowing on long input. The
    // bound is one above the maximum so that "-2147483648" passes; the check after the loop
    // rejects the same magnitude without the minus.
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  int64_t result = negative ? -magnitude : magnitude;
  if (result > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(result);
  return true;
}

int32_t StrToInt(std::string_view text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value))
    throw EConvertError(FormatText("'%s' is not a valid integer value", {text}));
  return value;
}

namespace {

std::string WithDecimalSeparator(std::string text) {
  for (char& c : text)
    if (c == '.') c = FormatSettings.decimalSeparator;
  return text;
}

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

}  // namespace

std::string FloatToStr(double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  // Negative zero compares equal to 0 too, so it gives "0" and not "-0".
  if (value == 0) return "0";
  // Fifteen significant digits in scientific form give the digits and the exponent.
  char buf[64];
  // Precision 14 means one digit before the point and fourteen after. 1234.5 becomes
  // "1.23450000000000e+03", which the steps below reduce to digits "12345" and exponent 3.
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string sci(buf, res.ptr);
  size_t ePos = sci.find('e');
  int exponent = 0;
  // The integer from_chars accepts a minus but no plus, so a plus is stepped over.
  const size_t digitsAt = ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0);
  std::from_chars(sci.data() + digitsAt, sci.data() + sci.size(), exponent);
  std::string mantissa = sci.substr(0, ePos);
  bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // Exponents from -5 to 14 are written out in full: 1e14 gives "100000000000000" and 1e15 gives
  // "1E15"; 0.00001 stays fixed, while 0.000001 gives "1E-6".
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent < 0) {
    // 0.05 has digits "5" and exponent -2, so one zero goes between the point and the digits.
    out += "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  } else {
    size_t intDigits = static_cast<size_t>(exponent) + 1;
    // Stripped trailing zeros may belong to the integer part: 1200 has digits "12" and exponent 3,
    // so two zeros are put back. 1234.5 has more digits than integer places and is split after the
    // fourth.
    if (digits.size() <= intDigits) {
      out += digits + std::string(intDigits - digits.size(), '0');
    } else {
      out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
  }
  return WithDecimalSeparator(out);
}

std::string FloatToStrFixed(double value, int decimals) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  // The largest double has 309 integer digits, which with a sign and a point leaves room for 89
  // decimals. If the result does not fit, the general form is returned instead.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return FloatToStr(value);
  return WithDecimalSeparator(std::string(buf, res.ptr));
}

bool TextToFloat(std::string_view text, double& value) {
  std::string t = Trim(text);
  // Rewrite into the C form, accepting only the configured separator.
  std::string c;
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
  size_t mantissaDigits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') c += t[i++], ++mantissaDigits;
  if (i < t.size() && t[i] == FormatSettings.decimalSeparator) {
    c += '.';
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') c += t[i++], ++mantissaDigits;
  }
  // Demanding a digit keeps out "INF" and "NAN", which from_chars would accept. With '.' as
  // separator, ".5" and "5." pass but "." does not.
  if (mantissaDigits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    size_t expDigits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') c += t[i++], ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  const char* begin = c.data();
  // from_chars takes no plus before the mantissa, though it accepts one in the exponent.
  if (*begin == '+') ++begin;
  double parsed = 0;
  auto res = std::from_chars(begin, c.data() + c.size(), parsed);
  // A well-formed number outside the range of double, such as "1E999", fails here.
  if (res.ec != std::errc() || res.ptr != c.data() + c.size()) return false;
  value = parsed;
  return true;
}

double StrToFloat(std::string_view text) {
  double value = 0;
  if (!TextToFloat(text, value))
    throw EConvertError(FormatText("'%s' is not a valid floating point value", {text}));
  return value;
}

std::string AnsiUpperCase(std::string_view text) {
  return vorel::platform::AnsiUpperString(text);
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AnsiUpperCase(a) == AnsiUpperCase(b);
}

// The casts to unsigned char matter where char is signed: bytes from 128 up would be negative,
// count as blanks and be cut off.
std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return std::string(text.substr(b, e - b));
}

}  // namespace vcl
