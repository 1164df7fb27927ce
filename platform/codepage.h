#pragma once
// Single-byte code pages: "ANSI" is a Windows page, "OEM" a DOS page. 1252 and 437 by default,
// 1251 and 866 under a Russian locale. Conversions are 256-byte tables.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel::platform {

// Chooses the pair from the locale (see locale.h) and builds the tables. Safe to call again.
void InitCodePages();
// Chooses a pair explicitly: ansi 1252 with oem 437, or ansi 1251 with oem 866 (any pair of
// single-byte pages glibc converts works). Pages it does not know leave the current pair.
void SelectCodePages(uint16_t ansiPage, uint16_t oemPage);
uint16_t AnsiCodePage();
uint16_t OemCodePage();

// A byte whose character the other page lacks, or which has no character (0x81 of 1252), stays
// unchanged.
char AnsiToOemChar(char c);
char OemToAnsiChar(char c);
void AnsiToOemBuffer(char* data, size_t length);
void OemToAnsiBuffer(char* data, size_t length);

// Letter tests and case mapping of the ANSI page.
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
bool IsAnsiAlpha(char c);
std::string AnsiUpperString(std::string_view s);
// AnsiUpperChar and AnsiLowerChar over a buffer in place.
void AnsiUpperBuffer(char* data, size_t length);
void AnsiLowerBuffer(char* data, size_t length);
std::string AnsiLowerString(std::string_view s);

// The UI boundary: ANSI bytes to UTF-8 and back (characters without an ANSI form and malformed
// UTF-8 become "?"). A byte without a character stands for the code point of its own value, so
// every byte survives the round trip.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);
// OEM bytes to UTF-8 (for names stored in DOS pages).
std::string OemToUtf8(std::string_view oem);

}  // namespace vorel::platform
