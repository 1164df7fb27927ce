// Small text helpers of the date routines: number reads, 1-based slices, padding.
#include <string>

#include "runtime/timedate_internal.h"

namespace vorel::dates {

NumberRead ReadNumber(std::string_view text) {
  NumberRead result;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digits = 0;
  int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    // Tested before the multiplication, so the largest value reached is 999999999, which fits a
    // 32-bit int. A tenth significant digit returns with ok still false; leading zeros do not
    // count towards this.
    if (value > 99999999) {  // far beyond any date part: refuse rather than overflow
      result.value = negative ? -value : value;
      return result;
    }
    value = value * 10 + (text[i] - '0');
  }
  result.value = negative ? -value : value;
  // A lone sign or blanks alone fail for want of digits, and so does anything after them: "12 "
  // leaves value 12 with ok false.
  result.ok = digits > 0 && i == text.size();
  return result;
}

std::string_view Slice(std::string_view text, size_t pos, size_t count) {
  // pos is unsigned, so 0 would wrap in pos - 1, and substr throws for a start beyond the end.
  if (pos < 1 || pos > text.size()) return {};
  return text.substr(pos - 1, count);
}

std::string_view SliceFrom(std::string_view text, size_t pos) {
  if (pos < 1 || pos > text.size()) return {};
  return text.substr(pos - 1);
}

std::string PadLeft(std::string_view text, size_t width, char c) {
  std::string result;
  if (text.size() < width) result.assign(width - text.size(), c);
  result.append(text);
  return result;
}

std::string ZeroPadded(int v, size_t width) {
  // The minus sign uses one place of the width: -5 at width 3 gives "-05". Widening first keeps
  // the negation of the smallest int from overflowing.
  if (v < 0)
    return "-" + PadLeft(std::to_string(-static_cast<int64_t>(v)), width > 1 ? width - 1 : 0, '0');
  return PadLeft(std::to_string(v), width, '0');
}

std::string_view CutDateText(std::string_view text) {
  text = text.substr(0, MaxDateText);
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// The casts keep bytes of 128 and above, such as accented OEM letters, from comparing as negative
// and being trimmed.
std::string_view TrimControls(std::string_view text) {
  size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return text.substr(first, last - first);
}

std::string AmericanEmpty() {
  return std::string("  /  /") + std::string(CenturyOn ? 4 : 2, ' ');
}

bool IsBlankAmerican(std::string_view american) {
  // Trimming only the right end makes both year widths compare equal while the blanks of the empty
  // month stay.
  size_t last = american.find_last_not_of(' ');
  std::string_view trimmed =
      last == std::string_view::npos ? std::string_view{} : american.substr(0, last + 1);
  return trimmed == "  /  /";
}

}  // namespace vorel::dates
