#include "browse/table_code_page.h"

#include "platform/language_drivers.h"

namespace browse {

namespace {
constexpr size_t LanguageDriverOffset = 29;
}

uint16_t TableCodePage(const vorel::WorkArea& area, vorel::TVrTableLanguage language,
                       CodePagePair locale, uint16_t fallback) {
  const vorel::DbfFile& file = area.file;
  const uint16_t named =
      file.family == vorel::DbfFamily::DBase2
          ? 0
          : vorel::platform::CodePageOfLanguageDriver(file.header.bytes[LanguageDriverOffset]);
  if (named != 0) return named;
  if (fallback != 0) return fallback;
  return language == vorel::tlAnsi ? locale.ansi : locale.oem;
}

}  // namespace browse
