#pragma once
// The keyword table of the scanner.
#include <cstdint>
#include <string_view>

namespace vorel {

struct Keyword {
  std::string_view spelling;
  int32_t token;
  uint16_t poolBytes;
};

// The entry spelled exactly so, or the closing "$EOT$" entry (token Tok::Unknown).
const Keyword& FindKeyword(std::string_view spelling);
// The full spelling of a function's keyword.
std::string_view FunctionName(int32_t token);

}  // namespace vorel
