// A number field read straight from the record bytes in a fixed number of steps, without a
// branch on its bytes: the common stored form (leading blanks, up to 8 digits, a point and up
// to 7 decimals) is checked and read eight bytes at a time; anything else (a sign, asterisks,
// trailing blanks) takes the general readers, which give the same value wherever both read a
// text. A pass reads a field of every record, and the lengths of the leading blanks change
// from record to record, so a loop over the digits mispredicts its exit about once a number.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/core/errors.h"
#include "runtime/files/dbf.h"

namespace zx {

class FixedNumber {
 public:
  FixedNumber() = default;
  FixedNumber(const dbf::Field& f, std::uint32_t recordLength)
      : offset_(f.offset),
        length_(f.length),
        decimals_(f.decimals),
        whole_(f.decimals ? f.length - f.decimals - 1 : f.length) {
    // Eight bytes from the field's start and eight ending at its end are loaded, so both
    // must lie inside the record.
    fast_ = f.decimals <= 7 && whole_ >= 1 && whole_ <= 8 &&
            std::uint32_t(f.offset) + 8 <= recordLength &&
            (f.decimals == 0 || f.offset + f.length >= 8);
    if (!fast_) return;
    shift_ = 8 * (8 - whole_);
    if (whole_ < 8) pad_ = 0x20 * kOnes & ((std::uint64_t(1) << shift_) - 1);
    if (decimals_ == 0) return;
    tail_ = f.offset + f.length - 8;
    // The decimals are the last bytes of the eight, the point the byte before them.
    const unsigned lead = 8 * unsigned(8 - decimals_);
    decimalHigh_ = kHigh & ~((std::uint64_t(1) << lead) - 1);
    decimalLow_ = (kOnes * 0x0F) & ~((std::uint64_t(1) << lead) - 1);
    pointShift_ = lead - 8;
    scale_ = 1;
    for (int i = 0; i < decimals_; ++i) scale_ *= 10;
  }

  // Whether the field is read by the steps below at all (else every read takes the general
  // readers).
  bool fast() const { return fast_; }

  // The field's value in units of its decimals; false when the text is not a number.
  [[gnu::always_inline]] bool read(const char* record, std::int64_t& units) const {
    const char* p = record + offset_;
    if (fast_ && decode(record, units)) [[likely]]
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

  // The stored form's value, for a field that is fast(); false (and `units` left undefined)
  // for any other text, which the general readers then read. No branch on the bytes.
  [[gnu::always_inline]] bool decode(const char* record, std::int64_t& units) const {
    std::uint64_t digits;
    bool ok = wholePart(record, digits);
    std::int64_t value = eightDigits(digits);
    if (decimals_ != 0) {
      std::uint64_t decimals;
      ok &= decimalPart(record, decimals);
      value = value * scale_ + eightDigits(decimals);
    }
    units = value;
    return ok;
  }
  // Whether the stored form's value is not zero, for a field that is fast(); false (and
  // `nonZero` left undefined) for any other text. The stored form has no sign, so a value
  // that is not zero is above zero.
  [[gnu::always_inline]] bool decodeNonZero(const char* record, bool& nonZero) const {
    std::uint64_t digits;
    bool ok = wholePart(record, digits);
    if (decimals_ != 0) {
      std::uint64_t decimals;
      ok &= decimalPart(record, decimals);
      digits |= decimals;
    }
    nonZero = digits != 0;
    return ok;
  }

 private:
  static constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  static constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;

  [[gnu::noinline]] bool readSlow(const char* p, std::int64_t& units) const {
    return dbf::readNumber({p, std::size_t(length_)}, decimals_, units);
  }
  [[noreturn, gnu::noinline]] static void damaged(const std::string& table) {
    throw RuntimeError(kTableDamaged, table);
  }

  static std::uint64_t load(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
  }
  // The high bit of every byte that is not a digit.
  static std::uint64_t notDigits(std::uint64_t x) {
    const std::uint64_t y = x ^ 0x30 * kOnes;  // a digit's byte: 0 to 9
    return (((y & kLow7) + 0x76 * kOnes) | y) & kHigh;
  }
  // The high bit of every byte that is not a blank.
  static std::uint64_t notBlanks(std::uint64_t x) {
    const std::uint64_t z = x ^ 0x20 * kOnes;
    return (((z & kLow7) + kLow7) | z) & kHigh;
  }

  // The whole part: blanks, then digits (none, when there are decimals or the field is all
  // blank, which reads as zero). Its digits' values go to `digits`, one a byte, the leftmost
  // in the highest byte that holds one, blanks as zeros.
  [[gnu::always_inline]] bool wholePart(const char* record, std::uint64_t& digits) const {
    // The whole part's bytes to the high end, blanks shifted in before them (byte 0, the
    // lowest, is the leftmost position).
    const std::uint64_t x = load(record + offset_) << shift_ | pad_;
    const std::uint64_t notDigit = notDigits(x), notBlank = notBlanks(x);
    const std::uint64_t digit = ~notDigit & kHigh;
    digits = x & 0x0F * kOnes;
    // Every byte a digit or a blank, and no blank right of a digit.
    return ((notDigit & notBlank) | ((digit << 8) & ~notBlank)) == 0;
  }
  // The point and the decimals, the last bytes of the field: their values to `digits` (the
  // bytes before them zero).
  [[gnu::always_inline]] bool decimalPart(const char* record, std::uint64_t& digits) const {
    const std::uint64_t q = load(record + tail_);
    digits = q & decimalLow_;
    return ((notDigits(q) & decimalHigh_) | (((q >> pointShift_) & 0xFF) ^ '.')) == 0;
  }
  // Eight digits, one a byte, the leftmost in byte 0, as a number.
  static std::int64_t eightDigits(std::uint64_t v) {
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
         (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
        32;
    return std::int64_t(std::uint32_t(v));
  }

  int offset_ = 0, length_ = 0, decimals_ = 0, whole_ = 0, tail_ = 0;
  unsigned shift_ = 0, pointShift_ = 0;
  std::uint64_t pad_ = 0, decimalHigh_ = 0, decimalLow_ = 0;
  std::int64_t scale_ = 1;
  bool fast_ = false;
};

}  // namespace zx
