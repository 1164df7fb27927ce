#pragma once
// Locale names split into their parts, shared inside the platform layer.
#include <string>
#include <string_view>

namespace vorel::platform {

struct LocaleParts {
  std::string language;   // lower case, "en" for C and POSIX
  std::string territory;  // upper case, "US" for C and POSIX, may be empty
};

// "de_DE.UTF-8@euro" -> {"de", "DE"}; "C", "C.UTF-8", "POSIX" and "" -> {"en", "US"}.
LocaleParts ParseLocaleName(std::string_view name);

}  // namespace vorel::platform
