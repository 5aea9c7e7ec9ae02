// A register's number field read from its stored bytes in one pass: the value, and, when the
// stored text is the very form the commands write (blanks, then digits without a leading zero,
// the point and two decimals for an amount), where that text lies, so that a writer copies it
// instead of formatting the value again.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/files/dbf.h"

namespace zx::cli {

class StoredNumber {
 public:
  StoredNumber() = default;
  // `f` lies in records of `recordLength` bytes that are followed by readable bytes (the slack
  // of Register::forEachStored), so that eight bytes from its start can be read.
  explicit StoredNumber(const dbf::Field& f)
      : offset_(f.offset),
        length_(f.length),
        decimals_(f.decimals),
        whole_(f.decimals ? f.length - f.decimals - 1 : f.length) {
    fast_ = (decimals_ == 0 || decimals_ == 2) && whole_ >= 1 && whole_ <= 8;
    if (fast_ && whole_ < 8) pad_ = 0x20 * kOnes & ((std::uint64_t(1) << 8 * (8 - whole_)) - 1);
  }

  // The value in units of the field's decimals; false when the text is not a number. `text`:
  // the stored text from its first digit when it is the form written for the value, else empty.
  [[gnu::always_inline]] bool read(const char* record, std::int64_t& units,
                                   std::string_view& text) const {
    const char* p = record + offset_;
    if (fast_ && readFast(p, units, text)) [[likely]]
      return true;
    text = {};
    return dbf::readNumber({p, std::size_t(length_)}, decimals_, units);
  }

 private:
  static constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;

  static bool allDigits(std::uint64_t x) {
    return (x & 0xF0 * kOnes) == 0x30 * kOnes &&
           ((x + 0x06 * kOnes) & 0xF0 * kOnes) == 0x30 * kOnes;
  }
  static bool digit(char c) { return unsigned(std::uint8_t(c)) - '0' <= 9; }

  // Blanks, then at least one digit in the whole part; then the point and two decimals. A sign,
  // an all-blank whole part, anything else: the general reader.
  [[gnu::always_inline]] bool readFast(const char* p, std::int64_t& units,
                                       std::string_view& text) const {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    // The whole part to the high end of the word (byte 0, the lowest, is the leftmost), blanks
    // shifted in before it.
    x = x << 8 * (8 - whole_) | pad_;
    const std::uint64_t z = x ^ 0x20 * kOnes;
    const std::uint64_t blank = ~(((z & ~kHigh) + ~kHigh) | z) & kHigh;
    const std::uint64_t other = ~blank & kHigh;
    if (other == 0) return false;
    const int first = __builtin_ctzll(other) / 8;  // the leftmost byte that is not a blank
    const std::uint64_t fill = (std::uint64_t(1) << 8 * first) - 1;
    const std::uint64_t digits = (x & ~fill) | (0x30 * kOnes & fill);
    if (!allDigits(digits)) return false;
    std::uint64_t v = digits - 0x30 * kOnes;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
         (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
        32;
    std::int64_t value = std::int64_t(std::uint32_t(v));
    if (decimals_) {
      const char* d = p + whole_;
      if (d[0] != '.' || !digit(d[1]) || !digit(d[2])) return false;
      value = value * 100 + (d[1] - '0') * 10 + (d[2] - '0');
    }
    units = value;
    // A leading zero (but the only whole digit) is not the written form.
    const char* from = p + first - (8 - whole_);
    const bool written = *from != '0' || first == 7;
    text = written ? std::string_view(from, std::size_t(p + length_ - from)) : std::string_view();
    return true;
  }

  int offset_ = 0, length_ = 0, decimals_ = 0, whole_ = 0;
  std::uint64_t pad_ = 0;
  bool fast_ = false;
};

}  // namespace zx::cli
