#pragma once
// Helpers shared by the dataset components: little-endian encoding of the values kept in record
// buffers (always byte by byte, never by casting), and small engine queries.
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorel::ds {

inline int32_t GetInt32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(p[i]);
  return static_cast<int32_t>(v);
}

inline void PutInt32(char* p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i, v >>= 8) p[i] = static_cast<char>(v & 0xFF);
}

inline double GetDouble(const char* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(p[i]);
  return std::bit_cast<double>(v);
}

inline void PutDouble(char* p, double value) {
  uint64_t v = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i, v >>= 8) p[i] = static_cast<char>(v & 0xFF);
}

// A controlling index order is in force in the current work area (always false while the index
// subsystem is absent).
bool OrderActive();

// Caption of the dataset layer's message boxes.
inline constexpr std::string_view WarningCaption = "Warning";

}  // namespace vorel::ds
