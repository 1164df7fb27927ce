#pragma once
// The language-driver byte of a DBF header (offset 29) names the code page of the table's text.
#include <cstdint>

namespace vorel::platform {

// The DOS or Windows code page a language-driver id names; 0 when the id is unknown.
uint16_t CodePageOfLanguageDriver(uint8_t driver);

}  // namespace vorel::platform
