#pragma once
// The user's language and the process-wide date and number formats.
#include <cstdint>
#include <string>

namespace vorel::platform {

// Windows language identifier: primary language in the low 10 bits, sub-language above.
namespace Lang {
constexpr uint16_t German = 0x07, English = 0x09, Spanish = 0x0A, French = 0x0C, Italian = 0x10,
                   Russian = 0x19;
constexpr uint16_t Make(uint16_t primary, uint16_t sub) {
  return static_cast<uint16_t>(sub << 10 | primary);
}
}  // namespace Lang

// The locale name in effect: LC_ALL, then LC_MESSAGES / LC_TIME, then LANG ("C" when none).
std::string LocaleName();
// The language identifier of that locale ("de_DE.UTF-8" is German, Germany; "C" and "POSIX" are
// English, United States; a territory we do not list is the language's default sub-language 1;
// a language we do not list is 0, neutral).
uint16_t UserDefaultLangID();

// The platform's date and number formats (what the class library calls the format settings).
struct FormatSettingsRecord {
  std::string shortDateFormat = "M/d/yyyy";
  char dateSeparator = '/';
  char decimalSeparator = '.';
  char thousandSeparator = ',';
};

// Formats of the current locale from our own table per language and territory.
FormatSettingsRecord LocaleFormatSettings();

// The one process-wide copy; vcl::FormatSettings refers to it.
inline thread_local FormatSettingsRecord Formats;
// Rereads Formats from the locale.
void ResetFormatsFromLocale();

}  // namespace vorel::platform
