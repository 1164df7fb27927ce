#pragma once
// The code page a table's text is in, as the vorel tool reads it: the one its language-driver
// byte names, else the DOS or Windows page its OEM/ANSI setting stands for.
#include <cstdint>

#include "components/ucommon.h"
#include "tables/dbf4.h"

namespace browse {

struct CodePagePair {
  uint16_t ansi = 1252;
  uint16_t oem = 437;
};

// The page of the table open in area; a dBASE II table has no driver byte. A table whose byte
// names none is in fallback when one is given (not 0).
uint16_t TableCodePage(const vorel::WorkArea& area, vorel::TVrTableLanguage language,
                       CodePagePair locale, uint16_t fallback = 0);

}  // namespace browse
