#pragma once
// Text of a table's code page to UTF-8 and back, for any page a language driver names: the
// single-byte DOS and Windows pages and the double-byte pages 932, 936, 949 and 950 (through
// glibc's iconv). Unlike the ANSI/OEM pair of codepage.h, the page is given with every call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorel::platform {

// UTF-8, for tables whose text is stored so although no language driver says it (--codepage).
constexpr uint16_t Utf8CodePage = 65001;

// 932, 936, 949 and 950.
bool IsMultiByteCodePage(uint16_t page);
// The page converts (glibc or our own table has it).
bool IsKnownCodePage(uint16_t page);

// Every byte comes through: a byte (or broken double-byte sequence) without a character stands
// for the code point of its own value, as AnsiToUtf8 does.
std::string CodePageToUtf8(std::string_view bytes, uint16_t page);
// nullopt when some byte or sequence has no character in the page, or the page is unknown.
std::optional<std::string> StrictCodePageToUtf8(std::string_view bytes, uint16_t page);
// nullopt when a character has no form in the page (or the UTF-8 is malformed, or the page is
// unknown): nothing is replaced.
std::optional<std::string> Utf8ToCodePage(std::string_view utf8, uint16_t page);

}  // namespace vorel::platform
