#pragma once
// Name helpers shared inside the platform layer.
#include <string_view>

namespace vorel::platform {

// File names compare ignoring the case of ASCII letters; other bytes must be equal.
char AsciiUpper(char c);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace vorel::platform
