// Byte-string routines on NUL-terminated and counted texts.
#include <algorithm>
#include <cstring>

#include "expressions/vrndxlow.h"

namespace vorel {

// Copies, compares and rearranges byte strings for the key and expression code. The copying
// routines check no capacity, so the caller must provide room for the text and its NUL.
// Comparisons report order through the sign of the result, not its size.
size_t CStrLen(const char* s) {
  return std::strlen(s);
}

void CStrCopy(char* dest, const char* src) {
  std::memcpy(dest, src, std::strlen(src) + 1);
}

std::string CStrToText(const char* src, size_t max) {
  return std::string(src, ::strnlen(src, max));
}

int CompareBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return int{a[i]} - int{b[i]};
  return 0;
}

void TextToCStr(char* dest, std::string_view text) {
  std::memcpy(dest, text.data(), text.size());
  dest[text.size()] = '\0';
}

std::string ZeroPadded(uint16_t n, size_t width) {
  std::string text = std::to_string(n);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

void ReverseBytes(uint8_t* p, size_t n) {
  std::reverse(p, p + n);
}

// Swaps neighbouring blocks of m and n bytes in place by three reversals: AB|CDE becomes BA|EDC,
// and reversing the whole gives CDE|AB.
void SwapBlocks(uint8_t* p, size_t m, size_t n) {
  if (m == 0 || n == 0) return;
  ReverseBytes(p, m);
  ReverseBytes(p + m, n);
  ReverseBytes(p, m + n);
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace vorel
