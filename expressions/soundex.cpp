// SOUNDEX: a letter and three digits that sound-alike names share.
#include "expressions/machine.h"

namespace vorel {
namespace {

constexpr size_t SoundexInput = 100;
constexpr size_t SoundexLength = 4;
//                                 ABCDEFGHIJKLMNOPQRSTUVWXYZ
constexpr std::string_view Codes = "01230120022455012623010202";

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

}  // namespace

// Writes exactly four bytes and no NUL. The zeros filled in first pad short results: Lee gives
// L000, and an empty text 0000.
void SoundexInto(char* out, std::string_view s) {
  std::memset(out, '0', SoundexLength);
  s = s.substr(0, SoundexInput);
  if (s.empty()) return;
  const char first = Upper(s[0]);
  out[0] = first;
  // The first letter's own code counts as the last one, so the f in Pfister adds no digit.
  char last = IsLetter(first) ? Codes[first - 'A'] : '0';
  size_t filled = 1;
  for (size_t i = 1; i < s.size() && filled < SoundexLength; ++i) {
    const char c = Upper(s[i]);
    if (!IsLetter(c)) continue;
    const char code = Codes[c - 'A'];
    if (code == last) continue;
    if (code != '0') out[filled++] = code;
    // A letter of code 0 is stored here too and so separates equal codes: Ashcraft gives A226.
    // Characters that are not letters do not separate them.
    last = code;
  }
}

std::string SoundexOf(std::string_view s) {
  char out[SoundexLength];
  SoundexInto(out, s);
  return std::string(out, SoundexLength);
}

}  // namespace vorel
