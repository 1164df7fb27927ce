#pragma once
// UTF-8 encoding and decoding shared inside the platform layer.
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
// The character of every byte of a page (by iconv); InvalidCharacter where the page has none.
// False for a page the system does not know.
bool LoadPageCharacters(uint16_t page, std::array<char32_t, 256>& characters);

}  // namespace vorel::platform
