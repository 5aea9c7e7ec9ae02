// Powers of ten and rounding half away from zero, in 128 bits: the scale of the fixed-point
// numbers, whose units count 10^-decimals.
#pragma once

#include <cassert>

namespace zx {

// 10^n; 10^38 is the largest that 128 bits hold.
inline __int128 pow10(int n) {
  assert(n >= 0 && n <= 38);
  __int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// v / 10^n, rounded half away from zero.
inline __int128 roundHalfAway(__int128 v, int n) {
  if (n <= 0) return v;
  __int128 p = pow10(n);
  __int128 q = v / p, r = v % p;
  if (r < 0) r = -r;
  if (2 * r >= p) q += v < 0 ? -1 : 1;
  return q;
}

}  // namespace zx
