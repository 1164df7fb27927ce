#pragma once
// The language-driver byte of a DBF header (offset 29) names the code page of the table's text.
#include <cstdint>

namespace vorel::platform {

// The DOS or Windows code page a language-driver id names; 0 when the id is unknown (the
// Macintosh drivers 0x04, 0x96, 0x97 and 0x98, 0xCC for Baltic 1257, and every id outside
// the dBASE/FoxPro table).
uint16_t CodePageOfLanguageDriver(uint8_t driver);

// The language-driver id to write for a code page: the plain DOS or Windows driver of that page
// (0x01 for 437, 0x03 for 1252, 0x65 for 866, 0xC9 for 1251, ...); 0 when the table has none.
uint8_t LanguageDriverOfCodePage(uint16_t page);

}  // namespace vorel::platform
