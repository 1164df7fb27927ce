// Strict UTF-8 for the boundary to the user interface and the terminal.
#include <cstdint>

#include "platform/codepage_internal.h"

namespace vorel::platform {

// Writes c as one to four bytes, the ranges tested from the shortest form up. U+20AC goes through
// the three-byte branch and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The caller must pass a position below text.size(). Every path moves position forward, so a loop
// over the text ends; a failure moves it by one byte only, so a valid character after a broken one
// is still found.
char32_t NextUtf8(std::string_view text, size_t& position) {
  const auto lead = static_cast<unsigned char>(text[position]);
  size_t length = 0;
  char32_t c = 0, minimum = 0;
  if (lead < 0x80) {
    ++position;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    ++position;
    return InvalidCharacter;
  }
  // Must come before the loop, which reads the following bytes without checking the end of the
  // text.
  if (position + length > text.size()) {
    ++position;
    return InvalidCharacter;
  }
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[position + i]);
    if ((next & 0xC0) != 0x80) {
      ++position;
      return InvalidCharacter;
    }
    c = c << 6 | (next & 0x3F);
  }
  // Rejects overlong forms, values past the Unicode range and surrogates: C0 80 decodes to 0,
  // below the minimum of 0x80.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++position;
    return InvalidCharacter;
  }
  position += length;
  return c;
}

}  // namespace vorel::platform
