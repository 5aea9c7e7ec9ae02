// A copy or a compare of a few bytes (a field of a record, a cell of a line) without a call:
// two moves or loads of a fixed size that overlap in the middle. A call to memcpy or memcmp
// costs more than the work itself, and a report makes several for every line it prints.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace zx {

// Copies `n` bytes from `from` to `to` (which do not overlap); reads and writes only those.
// Up to 64 bytes without a call.
inline void shortCopy(char* to, const char* from, std::size_t n) {
  auto two = [&](auto size) __attribute__((always_inline)) {
    constexpr std::size_t k = decltype(size)::value;
    char head[k], tail[k];
    std::memcpy(head, from, k);
    std::memcpy(tail, from + n - k, k);
    std::memcpy(to, head, k);
    std::memcpy(to + n - k, tail, k);
  };
  if (n >= 16 && n <= 32) return two(std::integral_constant<std::size_t, 16>{});
  if (n >= 8 && n < 16) return two(std::integral_constant<std::size_t, 8>{});
  if (n > 32 && n <= 64) return two(std::integral_constant<std::size_t, 32>{});
  if (n >= 4 && n < 8) return two(std::integral_constant<std::size_t, 4>{});
  std::memcpy(to, from, n);
}

// Whether the `n` bytes at `a` and at `b` are the same; reads only those. Up to 16 bytes
// without a call.
inline bool shortEqual(const char* a, const char* b, std::size_t n) {
  auto two = [&](auto size) __attribute__((always_inline)) {
    constexpr std::size_t k = decltype(size)::value;
    return std::memcmp(a, b, k) == 0 && std::memcmp(a + n - k, b + n - k, k) == 0;
  };
  if (n >= 8 && n <= 16) return two(std::integral_constant<std::size_t, 8>{});
  if (n >= 4 && n < 8) return two(std::integral_constant<std::size_t, 4>{});
  return std::memcmp(a, b, n) == 0;
}

}  // namespace zx
