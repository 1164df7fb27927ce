#pragma once
// UTF-8 encoding and decoding, and the characters of a single-byte page, shared inside the
// platform layer.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel::platform {

// The replacement for malformed input; never a character of a page, so it becomes "?".
constexpr char32_t InvalidCharacter = 0xFFFFFFFF;

void AppendUtf8(std::string& out, char32_t c);
// Decodes the character at position and moves past it; a malformed sequence (overlong, surrogate,
// truncated, beyond U+10FFFF) gives InvalidCharacter and skips one byte.
char32_t NextUtf8(std::string_view text, size_t& position);

// The character of every byte of one single-byte page; InvalidCharacter where the page has none.
using PageMap = std::array<char32_t, 256>;
// From glibc's iconv, or from our own tables for the DOS pages glibc lacks (620 Mazovia,
// 895 Kamenicky); false for a page neither knows.
bool LoadPage(uint16_t page, PageMap& map);

}  // namespace vorel::platform
