// The general sorts of a table of keys: radix by the bytes that differ, else by comparison.

#include "runtime/files/ndx.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/core/bytes.h"
#include "runtime/files/ndx_shared.h"

namespace zx::ndx {

namespace {

// A number key as an unsigned value in the doubles' order: the sign bit flipped for positive
// numbers, every bit for negative ones. Equal numbers give equal values (there is no -0.0 and
// no NaN among keys).
std::uint64_t ordered(const char* key) {
  const std::uint64_t bits = u64(key);
  return bits >> 63 ? ~bits : bits | kSignBit;
}

// The comparison sort, for text keys whose bytes differ in many places: the first 8 bytes as
// a big-endian number sort most keys apart cheaply.
std::vector<std::uint32_t> comparisonOrder(const Keys& keys) {
  const std::size_t n = keys.count();
  struct Item {
    std::uint64_t prefix;
    std::uint32_t pos;
  };
  std::vector<Item> v(n);
  const std::size_t len = keys.keyLength;
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view k = keys.key(i);
    std::uint64_t p = 0;
    for (std::size_t j = 0; j < 8; ++j) p = (p << 8) | (j < len ? std::uint8_t(k[j]) : 0);
    v[i] = {p, std::uint32_t(i)};
  }
  std::sort(v.begin(), v.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (len > 8) {
      int c = std::memcmp(keys.bytes.data() + a.pos * len + 8, keys.bytes.data() + b.pos * len + 8,
                          len - 8);
      if (c != 0) return c < 0;
    }
    return a.pos < b.pos;
  });
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = v[i].pos;
  return order;
}

constexpr std::size_t kMostRadixPasses = 10;

}  // namespace

// A stable radix sort of the positions, least significant byte first: equal keys stay in
// record order. Only the bytes that differ between keys cost a pass (a memo key of a few
// distinct words, a check number, take one to four), and it needs no more memory than two
// positions per key beside the keys themselves.
std::vector<std::uint32_t> sortedOrder(const Keys& keys) {
  const std::size_t n = keys.count();
  const bool numeric = keys.type == KeyType::kNumeric;
  const std::size_t len = keys.keyLength;
  const std::size_t digits = numeric ? 8 : len;
  const char* bytes = keys.bytes.data();
  // Digit d (0 = least significant) of key i.
  auto digit = [&](std::size_t i, std::size_t d) -> std::uint32_t {
    if (numeric) return std::uint32_t(ordered(bytes + i * 8) >> (8 * d)) & 0xFF;
    return std::uint8_t(bytes[i * len + (len - 1 - d)]);
  };
  std::vector<std::array<std::uint32_t, 256>> counts(digits);
  for (auto& c : counts) c.fill(0);
  if (numeric) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t v = ordered(bytes + i * 8);
      for (std::size_t d = 0; d < 8; ++d) ++counts[d][(v >> (8 * d)) & 0xFF];
    }
  } else {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t d = 0; d < digits; ++d) ++counts[d][digit(i, d)];
  }
  std::vector<std::size_t> passes;
  for (std::size_t d = 0; d < digits; ++d)
    if (n && *std::max_element(counts[d].begin(), counts[d].end()) != n) passes.push_back(d);
  if (passes.size() > kMostRadixPasses) return comparisonOrder(keys);
  std::vector<std::uint32_t> order(n), next(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
  for (std::size_t d : passes) {
    std::array<std::uint32_t, 256> at{};
    std::uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) at[b] = sum, sum += counts[d][b];
    for (std::uint32_t pos : order) next[at[digit(pos, d)]++] = pos;
    order.swap(next);
  }
  return order;
}

}  // namespace zx::ndx
