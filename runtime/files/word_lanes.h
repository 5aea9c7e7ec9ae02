// Eight words of eight bytes, the same field of eight records a word each, for the passes that
// read a number field of every record eight records at a time (FixedNumber's steps take such a
// vector as they take one word). Where the machine lacks the vector instructions, the passes
// read one record at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "runtime/core/fast_paths.h"
#include "runtime/core/swar.h"  // the words are read little-endian

#if defined(__x86_64__) && defined(__GNUC__)
#define ZX_WORD_LANES 1
#if !defined(__clang__)
// The vectors never cross a call (whatever takes one is inlined into the functions built for
// the vector instructions), so how a call would pass them does not matter.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#else
#define ZX_WORD_LANES 0
#endif

namespace zx::lanes {

#if ZX_WORD_LANES
using Words8 = std::uint64_t __attribute__((vector_size(64)));
enum class Vectors { kNone, k256, k512 };

inline std::uint64_t load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}
// The eight bytes at `p` of each of the records `len` bytes apart, a word each.
template <class Vec, std::size_t... w>
[[gnu::always_inline]] inline void gather(const char* p, std::size_t len, Vec& v,
                                          std::index_sequence<w...> /*words*/) {
  v = Vec{load8(p + w * len)...};
}
// The widest vector instructions of this machine that the fast paths' setting allows, asked
// once.
inline Vectors vectors() {
  static const Vectors v = [] {
    const FastPaths allowed = fastPaths();
    if (allowed == FastPaths::kOff) return Vectors::kNone;
    __builtin_cpu_init();
    if (allowed == FastPaths::kAvx512 && __builtin_cpu_supports("avx512f") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
      return Vectors::k512;
    return __builtin_cpu_supports("avx2") ? Vectors::k256 : Vectors::kNone;
  }();
  return v;
}
#endif

}  // namespace zx::lanes
