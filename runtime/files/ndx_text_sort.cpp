// The sort of a build whose text keys take few distinct values: counted, not compared.

#include "runtime/files/ndx.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "runtime/files/ndx_shared.h"

namespace zx::ndx {

TextKeyCounter::TextKeyCounter(std::uint32_t keyLength, std::size_t expected)
    : len_(keyLength), slots_(kSlots), ids_(expected * sizeof(std::uint16_t)) {}

namespace {

// Multipliers that spread a key's bits over the slots' index: 2^64 / the golden ratio
// (Fibonacci hashing), and xxHash64's second prime.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL, kMix = 0xC2B2AE3D27D4EB4FULL;

// A key's two words: one of up to 16 bytes as itself (overlapping for 8 to 16, for fewer the
// bytes in the low end), a longer one as a hash (then compared by its bytes).
template <int Kind>
void wordsOf(const char* key, std::uint32_t len, std::uint64_t& a, std::uint64_t& b) {
  a = b = 0;
  if constexpr (Kind == 0) {
    std::memcpy(&a, key, 8);
    std::memcpy(&b, key + len - 8, 8);
  } else if constexpr (Kind == 1) {
    for (std::uint32_t j = 0; j < len; ++j) a |= std::uint64_t(std::uint8_t(key[j])) << (8 * j);
  } else {
    for (std::uint32_t o = 0; o < len; o += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, key + o, std::min<std::uint32_t>(8, len - o));
      a = (a ^ w) * kGolden;
    }
  }
}

}  // namespace

bool TextKeyCounter::add(const char* first, std::size_t n, std::size_t stride) {
  if (n > ids_.bytes() / sizeof(std::uint16_t) - count_)
    throw std::length_error("more keys than expected");
  const bool ok = len_ > 16  ? addAll<2>(first, n, stride)
                  : len_ < 8 ? addAll<1>(first, n, stride)
                             : addAll<0>(first, n, stride);
  return ok;
}

template <int Kind>
bool TextKeyCounter::addAll(const char* key, std::size_t n, std::size_t stride) {
  const std::uint32_t len = len_;
  const Slot* const slots = slots_.data();
  auto* ids = ids_.as<std::uint16_t>() + count_;
  for (std::size_t i = 0; i < n; ++i, key += stride) {
    std::uint64_t a, b;
    wordsOf<Kind>(key, len, a, b);
    std::size_t at = std::size_t(((a ^ (b * kGolden)) * kMix) >> (64 - kSlotBits));
    for (;; at = (at + 1) & (kSlots - 1)) {
      const Slot& slot = slots[at];
      if (slot.a == a && slot.b == b && slot.id != 0 &&
          (Kind != 2 ||
           std::memcmp(distinct_.data() + std::size_t(slot.id - 1) * len, key, len) == 0))
        break;
      if (slot.id == 0) {
        if (!insert(at, key, a, b)) return false;
        break;
      }
    }
    ids[i] = std::uint16_t(slots[at].id - 1);
    ++count_;
  }
  return true;
}

// A new distinct key in the free slot `at`; false when there are too many.
bool TextKeyCounter::insert(std::size_t at, const char* key, std::uint64_t a, std::uint64_t b) {
  const std::size_t distinct = distinct_.size() / len_;
  if (distinct == kMostDistinct) return false;
  distinct_.append(key, len_);
  slots_[at] = {a, b, std::uint32_t(distinct + 1)};
  return true;
}

void TextKeyCounter::sort(SortedKeys& out) {
  const std::uint32_t k = std::uint32_t(distinct_.size() / len_);
  std::vector<std::uint32_t> byKey(k), rank(k);
  for (std::uint32_t i = 0; i < k; ++i) byKey[i] = i;
  const char* d = distinct_.data();
  std::sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) {
    return std::memcmp(d + std::size_t(a) * len_, d + std::size_t(b) * len_, len_) < 0;
  });
  out.texts.clear();
  for (std::uint32_t r = 0; r < k; ++r) {
    rank[byKey[r]] = r;
    out.texts.append(d + std::size_t(byKey[r]) * len_, len_);
  }
  // A counting sort: each key's entries in record order.
  std::vector<std::uint32_t> at(k + 1, 0);
  const auto* ids = ids_.as<std::uint16_t>();
  for (std::size_t i = 0; i < count_; ++i) ++at[rank[ids[i]] + 1];
  for (std::uint32_t r = 0; r < k; ++r) at[r + 1] += at[r];
  out.entries = Scratch(count_ * sizeof(std::uint32_t));
  auto* recnos = out.entries.as<std::uint32_t>();
  for (std::size_t i = 0; i < count_; ++i) recnos[at[rank[ids[i]]]++] = std::uint32_t(i + 1);
  out.ends.assign(at.begin(), at.end() - 1);  // at[r] is now the end of key r
  out.count = count_;
  out.spare = std::move(ids_);
  out.spare.keep(kBuildPiece);
}

}  // namespace zx::ndx
