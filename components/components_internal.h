#pragma once
// Helpers shared by the dataset components: the values kept in record buffers (through the
// byte-coding helpers) and small engine queries.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/byte_coding.h"

namespace vorel::ds {

inline int32_t GetInt32(const char* p) {
  return GetInt32LE(p);
}
inline void PutInt32(char* p, int32_t value) {
  PutInt32LE(p, value);
}
inline double GetDouble(const char* p) {
  return GetDoubleLE(p);
}
inline void PutDouble(char* p, double value) {
  PutDoubleLE(p, value);
}

// Caption of the dataset layer's message boxes.
inline constexpr std::string_view WarningCaption = "Warning";

}  // namespace vorel::ds
