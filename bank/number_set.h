#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zx::bank {

// Numbers looked up once for every record: a table of bits answers most "not in it" without a
// search of the numbers themselves, and is small enough to stay in the nearest cache (about 64
// bits a number). Numbers that are mostly looked up in order (a register's check numbers) are
// found below 2^20 in a table of one bit a value, which the lookups then read in order too.
// Every insert comes before seal(), and seal() before the first count.
class NumberSet {
 public:
  explicit NumberSet(bool inOrder) : inOrder_(inOrder) {}
  void insert(std::int64_t v) { values_.push_back(v); }
  void seal() {
    std::sort(values_.begin(), values_.end());
    if (inOrder_ && !values_.empty()) direct_.assign(kDirect / 64, 0);
    std::size_t hashed = 0;
    for (std::int64_t v : values_)
      if (!isDirect(v)) ++hashed;
    while (bitsLog_ < kMaxBitsLog && (std::size_t(1) << bitsLog_) < 64 * hashed) ++bitsLog_;
    bits_.assign((std::size_t(1) << bitsLog_) / 64, 0);
    for (std::int64_t v : values_) {
      if (isDirect(v))
        direct_[std::size_t(v) / 64] |= std::uint64_t(1) << (std::uint64_t(v) % 64);
      else
        bits_[slot(v) / 64] |= std::uint64_t(1) << (slot(v) % 64);
    }
  }
  [[gnu::always_inline]] std::size_t count(std::int64_t v) const {
    if (isDirect(v)) return direct_[std::size_t(v) / 64] >> (std::uint64_t(v) % 64) & 1;
    if (!(bits_[slot(v) / 64] >> (slot(v) % 64) & 1)) return 0;
    return std::binary_search(values_.begin(), values_.end(), v) ? 1 : 0;
  }

 private:
  static constexpr std::uint64_t kDirect = std::uint64_t(1) << 20;  // 128 KiB
  static constexpr int kMaxBitsLog = 18;                            // 32 KiB
  bool isDirect(std::int64_t v) const { return !direct_.empty() && std::uint64_t(v) < kDirect; }
  std::size_t slot(std::int64_t v) const {
    return std::size_t((std::uint64_t(v) * 0x9E3779B97F4A7C15u) >> (64 - bitsLog_));
  }
  bool inOrder_;
  int bitsLog_ = 12;
  std::vector<std::uint64_t> bits_, direct_;
  std::vector<std::int64_t> values_;
};

}  // namespace zx::bank
