// The user's language and the date and number formats, from the locale's name alone: our own
// table per language and territory, so that nothing depends on the locales a system installed.
#include "platform/locale.h"

#include <cstdlib>
#include <string_view>

#include "platform/locale_internal.h"

namespace vorel::platform {
namespace {

// Codes are in lower case, the form ParseLocaleName produces, because the lookup compares them
// exactly.
struct LanguageEntry {
  std::string_view language;
  uint16_t primary;
};

// Windows primary language numbers.
constexpr LanguageEntry Languages[] = {
    {"zh", 0x04},         {"cs", 0x05},          {"da", 0x06},          {"de", Lang::German},
    {"el", 0x08},         {"en", Lang::English}, {"es", Lang::Spanish}, {"fi", 0x0B},
    {"fr", Lang::French}, {"hu", 0x0E},          {"it", Lang::Italian}, {"ja", 0x11},
    {"ko", 0x12},         {"nl", 0x13},          {"nb", 0x14},          {"no", 0x14},
    {"nn", 0x14},         {"pl", 0x15},          {"pt", 0x16},          {"ru", Lang::Russian},
    {"sv", 0x1D},         {"tr", 0x1F},          {"uk", 0x22},
};

// The number has meaning only together with the language: CH is 2 for German and Italian but 4 for
// French. Territories are in upper case, as ParseLocaleName gives them.
struct TerritoryEntry {
  std::string_view language, territory;
  uint16_t sub;
};

// Windows sub-language numbers; a territory not listed is the language's default (1).
constexpr TerritoryEntry Territories[] = {
    {"en", "US", 1},  {"en", "GB", 2}, {"en", "AU", 3},  {"en", "CA", 4},  {"en", "NZ", 5},
    {"en", "IE", 6},  {"en", "ZA", 7}, {"en", "IN", 16}, {"de", "DE", 1},  {"de", "CH", 2},
    {"de", "AT", 3},  {"de", "LU", 4}, {"de", "LI", 5},  {"fr", "FR", 1},  {"fr", "BE", 2},
    {"fr", "CA", 3},  {"fr", "CH", 4}, {"fr", "LU", 5},  {"es", "ES", 3},  {"es", "MX", 2},
    {"es", "AR", 11}, {"es", "CO", 9}, {"es", "CL", 13}, {"es", "US", 21}, {"it", "IT", 1},
    {"it", "CH", 2},  {"ru", "RU", 1}, {"ru", "MD", 2},  {"nl", "NL", 1},  {"nl", "BE", 2},
    {"pt", "BR", 1},  {"pt", "PT", 2}, {"sv", "SE", 1},  {"sv", "FI", 2},  {"nn", "NO", 2},
};

// In each row dateSeparator is the character that stands between the parts of shortDateFormat, and
// the decimal and thousand separators differ; a new row should keep to both.
struct FormatEntry {
  std::string_view language, territory;  // an empty territory is the language's default
  std::string_view shortDateFormat;
  char dateSeparator, decimalSeparator, thousandSeparator;
};

constexpr char Apostrophe = '\'';

constexpr FormatEntry FormatTable[] = {
    {"en", "", "M/d/yyyy", '/', '.', ','},
    {"en", "GB", "dd/MM/yyyy", '/', '.', ','},
    {"en", "IE", "dd/MM/yyyy", '/', '.', ','},
    {"en", "CA", "dd/MM/yyyy", '/', '.', ','},
    {"en", "AU", "d/MM/yyyy", '/', '.', ','},
    {"en", "NZ", "d/MM/yyyy", '/', '.', ','},
    {"en", "IN", "dd-MM-yyyy", '-', '.', ','},
    {"en", "ZA", "yyyy/MM/dd", '/', '.', ' '},
    {"de", "", "dd.MM.yyyy", '.', ',', '.'},
    {"de", "CH", "dd.MM.yyyy", '.', '.', Apostrophe},
    {"de", "LI", "dd.MM.yyyy", '.', '.', Apostrophe},
    {"fr", "", "dd/MM/yyyy", '/', ',', ' '},
    {"fr", "BE", "dd/MM/yyyy", '/', ',', '.'},
    {"fr", "CA", "yyyy-MM-dd", '-', ',', ' '},
    {"fr", "CH", "dd.MM.yyyy", '.', '.', Apostrophe},
    {"it", "", "dd/MM/yyyy", '/', ',', '.'},
    {"it", "CH", "dd.MM.yyyy", '.', '.', Apostrophe},
    {"es", "", "dd/MM/yyyy", '/', ',', '.'},
    {"es", "MX", "dd/MM/yyyy", '/', '.', ','},
    {"es", "US", "M/d/yyyy", '/', '.', ','},
    {"ru", "", "dd.MM.yyyy", '.', ',', ' '},
    {"uk", "", "dd.MM.yyyy", '.', ',', ' '},
    {"nl", "", "d-M-yyyy", '-', ',', '.'},
    {"nl", "BE", "d/MM/yyyy", '/', ',', '.'},
    {"pt", "", "dd/MM/yyyy", '/', ',', '.'},
    {"pt", "PT", "dd-MM-yyyy", '-', ',', '.'},
    {"pl", "", "yyyy-MM-dd", '-', ',', ' '},
    {"sv", "", "yyyy-MM-dd", '-', ',', ' '},
    {"da", "", "dd-MM-yyyy", '-', ',', '.'},
    {"fi", "", "d.M.yyyy", '.', ',', ' '},
    {"nb", "", "dd.MM.yyyy", '.', ',', ' '},
    {"no", "", "dd.MM.yyyy", '.', ',', ' '},
    {"nn", "", "dd.MM.yyyy", '.', ',', ' '},
    {"cs", "", "dd.MM.yyyy", '.', ',', ' '},
    {"hu", "", "yyyy.MM.dd", '.', ',', ' '},
    {"tr", "", "dd.MM.yyyy", '.', ',', '.'},
    {"el", "", "d/M/yyyy", '/', ',', '.'},
    {"ja", "", "yyyy/MM/dd", '/', '.', ','},
    {"zh", "", "yyyy/M/d", '/', '.', ','},
    {"ko", "", "yyyy-MM-dd", '-', '.', ','},
};

// An unset variable and an empty one both give an empty string. The null test is needed because
// std::string cannot be built from a null pointer.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Changes ASCII letters only and ignores the C locale, unlike std::tolower, so the table lookups
// give the same result under every setting.
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

// Splits a name of the form language_TERRITORY.encoding@modifier and evens out the case:
// "DE_ch.UTF-8" gives "de" and "CH".
LocaleParts ParseLocaleName(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  // Tested after the encoding is cut off, so "C.UTF-8" counts as "C" and also gives English,
  // United States.
  if (name.empty() || name == "C" || name == "POSIX") return {"en", "US"};
  LocaleParts parts;
  const size_t underscore = name.find('_');
  // Without an underscore the position is npos and the whole name is the language: "de" gives "de"
  // with an empty territory.
  for (char c : name.substr(0, underscore)) parts.language += Lower(c);
  if (underscore != std::string_view::npos) {
    for (char c : name.substr(underscore + 1)) parts.territory += Upper(c);
  }
  return parts;
}

// The first variable that is not empty decides alone, for the language as well as the formats:
// with LC_MESSAGES=de_DE and LC_TIME=fr_FR, and LC_ALL unset, both are German. The environment is
// read again on each call, so nothing is cached.
std::string LocaleName() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LC_TIME", "LANG"}) {
    std::string value = Environment(variable);
    if (!value.empty()) return value;
  }
  // ParseLocaleName turns this into English, United States, so a system with none of the variables
  // set still gets a known language.
  return "C";
}

// Languages we do not know give the neutral identifier 0.
uint16_t UserDefaultLangID() {
  // Finds the primary number by language, then the sub-language by language and territory
  // together, and combines the two.
  const LocaleParts parts = ParseLocaleName(LocaleName());
  for (const LanguageEntry& language : Languages) {
    if (language.language != parts.language) continue;
    // Stays 1 when the territory is missing or not listed, as for "de" or "de_BE". Spanish shows
    // the difference: "es" alone keeps 1, while "es_ES" becomes 3.
    uint16_t sub = 1;
    // Runs to the end without a break; each pair is listed once, so at most one row sets the
    // number. Norwegian needs this step: "nb", "no" and "nn" share one primary number, and only
    // "nn_NO" gets sub-language 2.
    for (const TerritoryEntry& territory : Territories) {
      if (territory.language == parts.language && territory.territory == parts.territory) {
        sub = territory.sub;
      }
    }
    return Lang::Make(language.primary, sub);
  }
  return 0;
}

// The territory's own entry, else the language's default, else the United States form.
FormatSettingsRecord LocaleFormatSettings() {
  // One pass finds both the exact row and the fallback. For "de_CH" the default German row is
  // remembered first and the CH row then replaces it; for "de_AT" no row matches the territory and
  // the default stays.
  const LocaleParts parts = ParseLocaleName(LocaleName());
  const FormatEntry* chosen = nullptr;
  for (const FormatEntry& entry : FormatTable) {
    if (entry.language != parts.language) continue;
    // A name without a territory matches the default row here, since both territories are empty.
    if (entry.territory == parts.territory) {
      chosen = &entry;
      break;
    }
    // Remembered without stopping, because a row for the exact territory may still follow.
    if (entry.territory.empty()) chosen = &entry;
  }
  // No row had the language, so the record keeps its own default values.
  if (!chosen) return FormatSettingsRecord{};
  return FormatSettingsRecord{std::string(chosen->shortDateFormat), chosen->dateSeparator,
                              chosen->decimalSeparator, chosen->thousandSeparator};
}

void ResetFormatsFromLocale() {
  // Replaces the whole record, so a separator or format changed in Formats earlier is lost.
  Formats = LocaleFormatSettings();
}

}  // namespace vorel::platform
