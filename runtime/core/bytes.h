// Little-endian words of the file formats (.DBF, .NDX, .FRM), read from and written to bytes.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zx {

// Bytes are joined by shifts, so `at` needs no alignment and the host's byte order does not
// matter: 34 12 reads as 0x1234.
inline std::uint16_t u16(const void* at) {
  const auto* p = static_cast<const std::uint8_t*>(at);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t u32(const void* at) {
  const auto* p = static_cast<const std::uint8_t*>(at);
  // The top byte is made unsigned before its shift; as an int, a value of 0x80 or more would run
  // into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
// One load: index keys are compared by the million while an index is built.
inline std::uint64_t u64(const void* at) {
  std::uint64_t v;
  // A copy rather than a cast, since a key may start at an address not aligned for 64 bits.
  std::memcpy(&v, at, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
// The caller makes sure that at + 2 bytes lie within `s`; nothing is checked here.
inline std::uint16_t u16(std::string_view s, std::size_t at) {
  return u16(s.data() + at);
}
inline std::uint32_t u32(std::string_view s, std::size_t at) {
  return u32(s.data() + at);
}

// Only the low 16 bits are stored: 0x12345 is written as 45 23.
inline void put16(void* at, std::uint32_t v) {
  auto* p = static_cast<std::uint8_t*>(at);
  p[0] = static_cast<std::uint8_t>(v & 0xFF);
  p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
inline void put32(void* at, std::uint32_t v) {
  auto* p = static_cast<std::uint8_t*>(at);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}
inline void put64(void* at, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(at, &v, 8);
}
// Overwrites bytes in place and does not grow the string, so it must already reach past the word.
inline void put16(std::string& s, std::size_t at, std::uint32_t v) {
  assert(at + 2 <= s.size());
  put16(s.data() + at, v);
}
inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
  assert(at + 4 <= s.size());
  put32(s.data() + at, v);
}

}  // namespace zx
