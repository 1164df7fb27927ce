// The ANSI/OEM page pair: 256-entry tables built once from each page's characters (LoadPage), with
// case mapping and letter tests from the Unicode properties of each byte's character.
#include "platform/codepage.h"

#include <locale.h>
#include <wctype.h>

#include <array>
#include <string>
#include <unordered_map>

#include "platform/codepage_internal.h"
#include "platform/locale.h"
#include "platform/locale_internal.h"
#include "platform/thread_state.h"

namespace vorel::platform {
namespace {

constexpr char32_t Undefined = InvalidCharacter;

// Case and letter properties come from C.UTF-8, which every glibc system has; without it only
// ASCII letters would be known.
locale_t UnicodeCType() {
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

wint_t ToUpper(char32_t c) {
  locale_t locale = UnicodeCType();
  return locale ? ::towupper_l(c, locale) : ::towupper(c);
}
wint_t ToLower(char32_t c) {
  locale_t locale = UnicodeCType();
  return locale ? ::towlower_l(c, locale) : ::towlower(c);
}
bool IsAlpha(char32_t c) {
  locale_t locale = UnicodeCType();
  return locale ? ::iswalpha_l(c, locale) != 0 : ::iswalpha(c) != 0;
}

struct CodePageTables {
  uint16_t ansiPage = 0, oemPage = 0;
  PageMap ansi{}, oem{};
  std::unordered_map<char32_t, unsigned char> fromUnicodeAnsi, fromUnicodeOem;
  std::array<unsigned char, 256> ansiToOem{}, oemToAnsi{}, upper{}, lower{};
  std::array<bool, 256> alpha{};
};

// A byte without a character is its own character at the Unicode boundary (0x81 of 1252 is
// U+0081), as Windows converts it, so that every byte survives ANSI -> UTF-8 -> ANSI.
char32_t CharacterOf(const PageMap& map, int byte) {
  return map[byte] == Undefined ? static_cast<char32_t>(byte) : map[byte];
}

std::unordered_map<char32_t, unsigned char> ReverseMap(const PageMap& map) {
  std::unordered_map<char32_t, unsigned char> reverse;
  for (int byte = 255; byte >= 0; --byte)
    reverse[CharacterOf(map, byte)] = static_cast<unsigned char>(byte);
  return reverse;
}

// Byte of `from` to the byte of `to` with the same character; bytes without one map to themselves.
std::array<unsigned char, 256> Translation(const PageMap& from,
                                           const std::unordered_map<char32_t, unsigned char>& to) {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    auto found = from[byte] == Undefined ? to.end() : to.find(from[byte]);
    table[byte] = found != to.end() ? found->second : static_cast<unsigned char>(byte);
  }
  return table;
}

std::array<unsigned char, 256> CaseMapping(
    const PageMap& page, const std::unordered_map<char32_t, unsigned char>& reverse,
    wint_t (*map)(char32_t)) {
  std::array<unsigned char, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    table[byte] = static_cast<unsigned char>(byte);
    if (page[byte] == Undefined) continue;
    auto found = reverse.find(static_cast<char32_t>(map(page[byte])));
    if (found != reverse.end()) table[byte] = found->second;
  }
  return table;
}

bool BuildTables(uint16_t ansiPage, uint16_t oemPage, CodePageTables& tables) {
  CodePageTables built;
  if (!LoadPage(ansiPage, built.ansi) || !LoadPage(oemPage, built.oem)) return false;
  built.ansiPage = ansiPage;
  built.oemPage = oemPage;
  built.fromUnicodeAnsi = ReverseMap(built.ansi);
  built.fromUnicodeOem = ReverseMap(built.oem);
  built.ansiToOem = Translation(built.ansi, built.fromUnicodeOem);
  built.oemToAnsi = Translation(built.oem, built.fromUnicodeAnsi);
  built.upper = CaseMapping(built.ansi, built.fromUnicodeAnsi, ToUpper);
  built.lower = CaseMapping(built.ansi, built.fromUnicodeAnsi, ToLower);
  for (int byte = 0; byte < 256; ++byte) {
    built.alpha[byte] = built.ansi[byte] != Undefined && IsAlpha(built.ansi[byte]);
  }
  tables = std::move(built);
  return true;
}

// Each thread's pair (a thread may read a table of another page); the main thread's is never
// destroyed, so that conversions stay usable from exit handlers (PerThread).
CodePageTables& Storage() {
  return PerThread<CodePageTables>();
}

// The tables, chosen from the locale on first use when nobody chose them before.
const CodePageTables& Tables() {
  CodePageTables& tables = Storage();
  if (tables.ansiPage == 0) InitCodePages();
  return tables;
}

unsigned char Byte(char c) {
  return static_cast<unsigned char>(c);
}

}  // namespace

void InitCodePages() {
  const LocaleParts parts = ParseLocaleName(LocaleName());
  if (parts.language == "ru")
    SelectCodePages(1251, 866);
  else
    SelectCodePages(1252, 437);
}

// An unknown page leaves the current pair in force (the default pair when there is none yet).
void SelectCodePages(uint16_t ansiPage, uint16_t oemPage) {
  CodePageTables& tables = Storage();
  if (BuildTables(ansiPage, oemPage, tables) || tables.ansiPage != 0) return;
  BuildTables(1252, 437, tables);
}

uint16_t AnsiCodePage() {
  return Tables().ansiPage;
}
uint16_t OemCodePage() {
  return Tables().oemPage;
}

char AnsiToOemChar(char c) {
  return static_cast<char>(Tables().ansiToOem[Byte(c)]);
}
char OemToAnsiChar(char c) {
  return static_cast<char>(Tables().oemToAnsi[Byte(c)]);
}

void AnsiToOemBuffer(char* data, size_t length) {
  const auto& table = Tables().ansiToOem;
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(table[Byte(data[i])]);
}

void OemToAnsiBuffer(char* data, size_t length) {
  const auto& table = Tables().oemToAnsi;
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(table[Byte(data[i])]);
}

char AnsiUpperChar(char c) {
  return static_cast<char>(Tables().upper[Byte(c)]);
}
char AnsiLowerChar(char c) {
  return static_cast<char>(Tables().lower[Byte(c)]);
}
bool IsAnsiAlpha(char c) {
  return Tables().alpha[Byte(c)];
}

void AnsiUpperBuffer(char* data, size_t length) {
  const auto& table = Tables().upper;
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(table[Byte(data[i])]);
}

void AnsiLowerBuffer(char* data, size_t length) {
  const auto& table = Tables().lower;
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(table[Byte(data[i])]);
}

std::string AnsiUpperString(std::string_view s) {
  std::string result(s);
  for (char& c : result) c = AnsiUpperChar(c);
  return result;
}

std::string AnsiLowerString(std::string_view s) {
  std::string result(s);
  for (char& c : result) c = AnsiLowerChar(c);
  return result;
}

std::string AnsiToUtf8(std::string_view ansi) {
  const CodePageTables& tables = Tables();
  std::string result;
  result.reserve(ansi.size());
  for (char c : ansi) AppendUtf8(result, CharacterOf(tables.ansi, Byte(c)));
  return result;
}

std::string OemToUtf8(std::string_view oem) {
  const CodePageTables& tables = Tables();
  std::string result;
  result.reserve(oem.size());
  for (char c : oem) AppendUtf8(result, CharacterOf(tables.oem, Byte(c)));
  return result;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  const CodePageTables& tables = Tables();
  std::string result;
  result.reserve(utf8.size());
  size_t position = 0;
  while (position < utf8.size()) {
    const char32_t c = NextUtf8(utf8, position);
    auto found = tables.fromUnicodeAnsi.find(c);
    result += found != tables.fromUnicodeAnsi.end() ? static_cast<char>(found->second) : '?';
  }
  return result;
}

}  // namespace vorel::platform
