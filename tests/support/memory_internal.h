#pragma once
// Byte helpers shared by the in-memory table and dataset.
#include <cstdint>
#include <cstring>

namespace vorel::test {

inline int32_t ReadInt32(const char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void WriteInt32(char* p, int32_t v) {
  std::memcpy(p, &v, 4);
}

}  // namespace vorel::test
