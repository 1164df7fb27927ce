#pragma once
// Fixed-width integers in file and buffer layouts, read and written byte by byte (never by casting
// a struct over bytes): little-endian as dBASE files and record buffers keep them, big-endian as
// FoxPro memo headers do. Works on uint8_t and char buffers alike.
#include <bit>
#include <concepts>
#include <cstdint>

namespace vorel {

template <typename Byte>
concept ByteLike = sizeof(Byte) == 1 && std::integral<Byte>;

// An unsigned value of Width bytes, least significant byte first.
template <std::unsigned_integral Value, ByteLike Byte>
constexpr Value GetLE(const Byte* p) {
  Value v = 0;
  for (int i = sizeof(Value) - 1; i >= 0; --i)
    v = static_cast<Value>(v << 8 | static_cast<uint8_t>(p[i]));
  return v;
}
template <std::unsigned_integral Value, ByteLike Byte>
constexpr void PutLE(Byte* p, Value v) {
  for (unsigned i = 0; i < sizeof(Value); ++i)
    p[i] = static_cast<Byte>(static_cast<uint8_t>(v >> (8 * i)));
}
template <std::unsigned_integral Value, ByteLike Byte>
constexpr Value GetBE(const Byte* p) {
  Value v = 0;
  for (unsigned i = 0; i < sizeof(Value); ++i)
    v = static_cast<Value>(v << 8 | static_cast<uint8_t>(p[i]));
  return v;
}
template <std::unsigned_integral Value, ByteLike Byte>
constexpr void PutBE(Byte* p, Value v) {
  for (unsigned i = 0; i < sizeof(Value); ++i)
    p[i] = static_cast<Byte>(static_cast<uint8_t>(v >> (8 * (sizeof(Value) - 1 - i))));
}

template <ByteLike Byte>
constexpr uint16_t GetLE16(const Byte* p) {
  return GetLE<uint16_t>(p);
}
template <ByteLike Byte>
constexpr uint32_t GetLE32(const Byte* p) {
  return GetLE<uint32_t>(p);
}
template <ByteLike Byte>
constexpr uint64_t GetLE64(const Byte* p) {
  return GetLE<uint64_t>(p);
}
template <ByteLike Byte>
constexpr void PutLE16(Byte* p, uint16_t v) {
  PutLE(p, v);
}
template <ByteLike Byte>
constexpr void PutLE32(Byte* p, uint32_t v) {
  PutLE(p, v);
}
template <ByteLike Byte>
constexpr void PutLE64(Byte* p, uint64_t v) {
  PutLE(p, v);
}
template <ByteLike Byte>
constexpr uint16_t GetBE16(const Byte* p) {
  return GetBE<uint16_t>(p);
}
template <ByteLike Byte>
constexpr uint32_t GetBE32(const Byte* p) {
  return GetBE<uint32_t>(p);
}
template <ByteLike Byte>
constexpr void PutBE16(Byte* p, uint16_t v) {
  PutBE(p, v);
}
template <ByteLike Byte>
constexpr void PutBE32(Byte* p, uint32_t v) {
  PutBE(p, v);
}

// Signed 32-bit and IEEE double values as record buffers keep them (little-endian).
template <ByteLike Byte>
constexpr int32_t GetInt32LE(const Byte* p) {
  return static_cast<int32_t>(GetLE32(p));
}
template <ByteLike Byte>
constexpr void PutInt32LE(Byte* p, int32_t v) {
  PutLE32(p, static_cast<uint32_t>(v));
}
template <ByteLike Byte>
constexpr double GetDoubleLE(const Byte* p) {
  return std::bit_cast<double>(GetLE64(p));
}
template <ByteLike Byte>
constexpr void PutDoubleLE(Byte* p, double v) {
  PutLE64(p, std::bit_cast<uint64_t>(v));
}

}  // namespace vorel
