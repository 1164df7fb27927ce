// Character and string routines on ANSI text.
#include "platform/codepage.h"
#include "runtime/vrutils.h"

namespace vorel {
namespace {

// The cast matters where char is signed: a byte of 128 or more would compare as negative, and
// accented letters at the ends would be trimmed along with blanks and control characters.
bool IsTrimmed(char c) {
  return static_cast<unsigned char>(c) <= 32;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Start of the n-th occurrence (n >= 1) counted from the left, occurrences not overlapping.
size_t FindFromStart(int64_t n, std::string_view pattern, std::string_view s) {
  size_t from = 0;
  for (;;) {
    size_t at = s.find(pattern, from);
    if (at == std::string_view::npos || --n == 0) return at;
    from = at + pattern.size();
  }
}

// Start of the n-th occurrence (n >= 1) counted from the right, occurrences not overlapping.
size_t FindFromEnd(int64_t n, std::string_view pattern, std::string_view s) {
  size_t end = s.size();  // occurrences must end at or before this position
  for (;;) {
    if (end < pattern.size()) return std::string_view::npos;
    size_t at = s.substr(0, end).rfind(pattern);
    if (at == std::string_view::npos || --n == 0) return at;
    // The next match has to end where this one starts. In "aaa" the pattern "aa" is thus found
    // once either way, at offset 1 from the right but at 0 from the left.
    end = at;
  }
}

}  // namespace

std::string AnsiUpper(std::string_view s) {
  return platform::AnsiUpperString(s);
}

bool IsAlphaFirst(std::string_view s) {
  return !s.empty() && platform::IsAnsiAlpha(s.front());
}

char UpCaseChar(char c) {
  return platform::AnsiUpperChar(c);
}

char LoCaseChar(char c) {
  return platform::AnsiLowerChar(c);
}

int32_t CountOccurrences(std::string_view pattern, std::string_view s) {
  // An empty pattern matches without moving the search on, so the loop below would never end.
  if (pattern.empty() || s.empty()) return 0;
  int32_t count = 0;
  for (size_t at = s.find(pattern); at != std::string_view::npos;
       at = s.find(pattern, at + pattern.size()))
    ++count;
  return count;
}

int32_t NthPos(int32_t n, std::string_view pattern, std::string_view s) {
  if (n == 0 || pattern.empty() || s.empty()) return 0;
  // Widening before the negation keeps INT32_MIN from overflowing. Offsets become positions
  // counted from 1, which leaves 0 for "not found": NthPos(-1, "ab", "abcab") finds offset 3 and
  // answers 4.
  size_t at = n > 0 ? FindFromStart(n, pattern, s) : FindFromEnd(-int64_t{n}, pattern, s);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

std::string RepeatChar(char c, int32_t n) {
  return n <= 0 ? std::string() : std::string(static_cast<size_t>(n), c);
}

std::string TrimEnd(std::string_view s) {
  size_t end = s.size();
  while (end > 0 && IsTrimmed(s[end - 1])) --end;
  return std::string(s.substr(0, end));
}

std::string TrimStart(std::string_view s) {
  size_t start = 0;
  while (start < s.size() && IsTrimmed(s[start])) ++start;
  return std::string(s.substr(start));
}

std::string IifStr(bool flag, std::string_view a, std::string_view b) {
  return std::string(flag ? a : b);
}

// The text comes back upper-cased and trimmed even when the answer is false. The word itself is
// not folded, so it must be passed in upper case to match. Removing "AND" from "A ANDREW AND B"
// skips the match inside ANDREW and leaves "A ANDREW  B", with both inner blanks kept.
bool RemoveWord(std::string_view word, std::string& s) {
  s = AnsiUpper(s);
  bool removed = false;
  if (!word.empty()) {
    size_t at = s.find(word);
    while (at != std::string::npos) {
      size_t after = at + word.size();
      bool partOfLongerName =
          after < s.size() && (IsDigit(s[after]) || s[after] == '\\' || s[after] == '_' ||
                               platform::IsAnsiAlpha(s[after]));
      if (partOfLongerName) {
        at = s.find(word, at + 1);
      } else {
        s.erase(at, word.size());
        removed = true;
        at = s.find(word, at);
      }
    }
  }
  s = TrimStart(TrimEnd(s));
  return removed;
}

}  // namespace vorel
