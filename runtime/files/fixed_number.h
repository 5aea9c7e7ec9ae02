// A number field read straight from the record bytes in a fixed number of steps: the common
// stored form (leading blanks, up to 8 digits, a point and up to 2 decimals) is read eight bytes
// at a time, without a branch on where its digits start; anything else (a sign, asterisks) takes
// the general readers, which give the same value wherever both read a text. A pass reads a field of
// every record, and the lengths of the leading blanks change from record to record, so a loop over
// the digits mispredicts its exit about once a number.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/files/dbf.h"
#include "runtime/core/errors.h"

namespace zx {

class FixedNumber {
 public:
  FixedNumber() = default;
  FixedNumber(const dbf::Field& f, std::uint32_t recordLength)
      : offset_(f.offset),
        length_(f.length),
        decimals_(f.decimals),
        whole_(f.decimals ? f.length - f.decimals - 1 : f.length) {
    // Eight bytes from the field's start are loaded, so they must lie inside the record.
    fast_ = f.decimals <= 2 && whole_ >= 1 && whole_ <= 8 &&
            std::uint32_t(f.offset) + 8 <= recordLength;
    if (fast_ && whole_ < 8) pad_ = 0x20 * kOnes & ((std::uint64_t(1) << 8 * (8 - whole_)) - 1);
  }

  // The field's value in units of its decimals; false when the text is not a number.
  [[gnu::always_inline]] bool read(const char* record, std::int64_t& units) const {
    const char* p = record + offset_;
    if (fast_ && readFast(p, units)) [[likely]]
      return true;
    return readSlow(p, units);
  }
  // The same; a text that is not a number is RuntimeError(kTableDamaged) naming `table`.
  [[gnu::always_inline]] std::int64_t units(const char* record, const std::string& table) const {
    std::int64_t u;
    if (!read(record, u)) [[unlikely]]
      damaged(table);
    return u;
  }

 private:
  static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  static constexpr std::uint64_t kHigh = 0x8080808080808080ULL;

  [[gnu::noinline]] bool readSlow(const char* p, std::int64_t& units) const {
    return dbf::readNumber({p, std::size_t(length_)}, decimals_, units);
  }
  [[noreturn, gnu::noinline]] static void damaged(const std::string& table) {
    throw RuntimeError(kTableDamaged, table);
  }

  // Blanks then digits in the whole part (at least one digit when there are no decimals),
  // then the point and the decimals' digits. No sign: a negative number takes the general way.
  [[gnu::always_inline]] bool readFast(const char* p, std::int64_t& units) const {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    // The whole part's bytes to the high end, blanks shifted in before them (byte 0, the
    // lowest, is the leftmost position).
    x = x << 8 * (8 - whole_) | pad_;
    // The blank bytes: their high bit in `blank`.
    const std::uint64_t z = x ^ 0x20 * kOnes;
    const std::uint64_t blank = ~(((z & ~kHigh) + ~kHigh) | z) & kHigh;
    // The blanks must all come before the first other byte.
    const std::uint64_t other = ~blank & kHigh;
    if (other == 0) {
      if (decimals_ == 0) return false;
    } else if (blank != (((other & (0 - other)) - 1) & kHigh)) {
      return false;
    }
    const std::uint64_t fill = (blank >> 7) * 0xFF;
    const std::uint64_t digits = (x & ~fill) | (0x30 * kOnes & fill);
    if ((digits & (0xF0 * kOnes)) != 0x30 * kOnes ||
        ((digits + 0x06 * kOnes) & (0xF0 * kOnes)) != 0x30 * kOnes)
      return false;
    std::uint64_t v = digits - 0x30 * kOnes;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
         (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
        32;
    std::int64_t whole = std::int64_t(std::uint32_t(v));
    if (decimals_ == 0) {
      units = whole;
      return true;
    }
    const char* d = p + whole_;
    if (d[0] != '.') return false;
    for (int i = 1; i <= decimals_; ++i) {
      const unsigned digit = unsigned(std::uint8_t(d[i])) - '0';
      if (digit > 9) return false;
      whole = whole * 10 + digit;
    }
    units = whole;
    return true;
  }

  int offset_ = 0, length_ = 0, decimals_ = 0, whole_ = 0;
  std::uint64_t pad_ = 0;
  bool fast_ = false;
};

}  // namespace zx
