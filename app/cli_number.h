// A register's number field read from its stored bytes in one pass: the value, and, when the
// stored text is the very form the commands write (blanks, then digits without a leading zero,
// the point and two decimals for an amount), where that text lies, so that a writer copies it
// instead of formatting the value again. The value is FixedNumber's (see fixed_number.h for
// the readers it must agree with); FieldText.StoredNumbersReadAsTheRuntimeReadsThem holds the
// written text to the general grammar and the writers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "runtime/core/swar.h"
#include "runtime/files/dbf.h"
#include "runtime/files/fixed_number.h"

namespace zx::cli {

class StoredNumber {
 public:
  StoredNumber() = default;
  // `f` lies in records that are followed by readable bytes (the slack of
  // Register::forEachStored), so that eight bytes from its start can be read.
  explicit StoredNumber(const dbf::Field& f)
      : number_(f, std::uint32_t(f.offset + std::max(f.length, 8))),
        offset_(f.offset),
        length_(f.length),
        whole_(f.decimals ? f.length - f.decimals - 1 : f.length) {
    written_ = number_.fast() && (f.decimals == 0 || f.decimals == 2);
    if (written_ && whole_ < 8) pad_ = 0x20 * kOnes & ((std::uint64_t(1) << 8 * (8 - whole_)) - 1);
  }

  // The reader of the stored form, for a pass that reads the field of several records at a time.
  const FixedNumber& fixed() const { return number_; }
  // The written text of a record whose number the stored form's reader read (see read()).
  [[gnu::always_inline]] std::string_view text(const char* record) const {
    return written_ ? writtenText(record + offset_) : std::string_view{};
  }

  // The same for several records at once: `whole` holds the eight bytes from the field's start
  // of each (a word a record, numbers the stored form's reader read), the result the offset in
  // the field of each one's written text, or kNoText, into `at` (a vector passes by reference).
  static constexpr std::uint64_t kNoText = 0xFF;
  template <class Words>
  [[gnu::always_inline]] void textStarts(const Words& whole, Words& at) const {
    const Words none = Words{} + kNoText;
    if (!written_) {
      at = none;
      return;
    }
    const Words x = whole << 8 * (8 - whole_) | pad_;
    const Words z = x ^ 0x20 * kOnes;
    const Words blank = ~(((z & ~kHigh) + ~kHigh) | z) & kHigh;
    // The stored form read has its blanks first: their count is where its first digit is.
    Words count = blank >> 7;
    count += count >> 32;
    count += count >> 16;
    count += count >> 8;
    count &= 0xFF;
    const Words lead = (x >> ((count & 7) * 8)) & 0xFF;
    const Words written =
        Words(count < 8) & (Words(lead != '0') | Words(count == 7));  // all ones where written
    const Words start = count - std::uint64_t(8 - whole_);
    at = (start & written) | (none & ~written);
  }
  // The text from the offset textStarts gave.
  [[gnu::always_inline]] std::string_view textAt(const char* record, std::uint64_t at) const {
    if (at == kNoText) return {};
    return {record + offset_ + at, std::size_t(length_) - at};
  }

  // The value in units of the field's decimals; false when the text is not a number. `text`:
  // the stored text from its first digit when it is the form written for the value, else empty.
  [[gnu::always_inline]] bool read(const char* record, std::int64_t& units,
                                   std::string_view& text) const {
    text = {};
    if (number_.fast() && number_.decode(record, units)) [[likely]] {
      if (written_) text = writtenText(record + offset_);
      return true;
    }
    return number_.read(record, units);
  }

 private:
  static constexpr std::uint64_t kOnes = swar::kOnes, kHigh = swar::kHigh;

  // The stored form just read, from its first digit, when it is the written one: at least one
  // whole digit and no leading zero (but the only whole digit).
  [[gnu::always_inline]] std::string_view writtenText(const char* p) const {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    // The whole part to the high end of the word (byte 0, the lowest, is the leftmost), blanks
    // shifted in before it.
    x = x << 8 * (8 - whole_) | pad_;
    const std::uint64_t z = x ^ 0x20 * kOnes;
    const std::uint64_t blank = ~(((z & ~kHigh) + ~kHigh) | z) & kHigh;
    const std::uint64_t other = ~blank & kHigh;
    if (other == 0) return {};
    const int first = __builtin_ctzll(other) / 8;  // the leftmost byte that is not a blank
    const char* from = p + first - (8 - whole_);
    if (*from == '0' && first != 7) return {};
    return {from, std::size_t(p + length_ - from)};
  }

  FixedNumber number_;
  int offset_ = 0, length_ = 0, whole_ = 0;
  std::uint64_t pad_ = 0;
  bool written_ = false;
};

}  // namespace zx::cli
