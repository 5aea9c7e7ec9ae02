// FNV-1a over bytes, 64 bits (Fowler, Noll and Vo): a byte at a time, xor then multiply.
#pragma once

#include <cstdint>
#include <string_view>

namespace zx {

constexpr std::uint64_t kFnvPrime = (std::uint64_t(1) << 40) + (1 << 8) + 0xB3;  // 1099511628211
constexpr std::uint64_t kFnvBasis = 14695981039346656037ULL;  // the published offset basis

constexpr std::uint64_t fnv1a(std::string_view s, std::uint64_t h = kFnvBasis) {
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * kFnvPrime;
  return h;
}

}  // namespace zx
