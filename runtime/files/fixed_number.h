// A number field read straight from the record bytes in a fixed number of steps, without a
// branch on its bytes: the common stored form (leading blanks, up to 8 digits, a point and up
// to 7 decimals) is checked and read eight bytes at a time; anything else (a sign, asterisks,
// trailing blanks) takes the general readers, which give the same value wherever both read a
// text. A pass reads a field of every record, and the lengths of the leading blanks change
// from record to record, so a loop over the digits mispredicts its exit about once a number.
// The stored-number readers: dbf::parseNumber (the general grammar, where a fix of what a text
// means goes), dbf::parseStoredNumber, FixedNumber and report::plainStored; each of the last
// three reads only a part of the texts and must read it as the general grammar does, which
// StoredNumbers.EveryReaderAgreesWithTheGeneralGrammar checks over every short text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/core/errors.h"
#include "runtime/core/fast_paths.h"
#include "runtime/core/swar.h"
#include "runtime/files/dbf.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    fast_ = fastPathsOn() && f.decimals <= 7 && whole_ >= 1 && whole_ <= 8 &&
            std::uint32_t(f.offset) + 8 <= recordLength &&
            (f.decimals == 0 || f.offset + f.length >= 8);
    if (!fast_) return;
    shift_ = 8 * unsigned(8 - whole_);
    if (f.length <= 16) {
      mask16_ = (1u << unsigned(f.length)) - 1;
      point16_ = decimals_ ? 1u << unsigned(whole_) : 0;
      lastWhole16_ = 1u << unsigned(whole_ - 1);
    }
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
    std::uint64_t bad = 0, value = 0;
    wholeDigits(load(record + offset_), bad, value);
    toNumber(value);
    if (decimals_ != 0) {
      std::uint64_t decimals = 0;
      decimalDigits(load(record + tail_), bad, decimals);
      toNumber(decimals);
      value = value * scale_ + decimals;
    }
    units = std::int64_t(value);
    return bad == 0;
  }
  // decode(), and whether the text is also its value's plain form, as a column of the field's
  // width and decimals shows it: a whole digit, and no leading zero before another (what
  // report::plainStored accepts of the unsigned stored form). False (`units` undefined) for
  // any other text.
  [[gnu::always_inline]] bool decodePlain(const char* record, std::int64_t& units) const {
    if (!decode(record, units)) return false;
    const std::uint64_t x = load(record + offset_) << shift_ | pad_;
    const std::uint64_t z = x ^ 0x20 * kOnes;
    const std::uint64_t notBlank = (((z & kLow7) + kLow7) | z) & kHigh;
    if (notBlank == 0) return false;  // no whole digit
    // The first digit's byte; the last whole digit is byte 7.
    const unsigned first = unsigned(__builtin_ctzll(notBlank)) / 8;
    return first == 7 || ((x >> (8 * first)) & 0xFF) != '0';
  }
  // Whether the text is the plain form decodePlain() accepts, without reading its value: the
  // field's bytes looked at sixteen at a time, for a field that is fast() and has16(), where
  // the sixteen bytes from the field's start lie inside the record. A column that shows a
  // number it does not total needs no more.
  bool has16() const { return mask16_ != 0; }
#if defined(__SSE2__)
  [[gnu::always_inline]] bool plain16(const char* record) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i_u*>(record + offset_));
    auto where = [](__m128i bytes) __attribute__((always_inline)) {
      return unsigned(_mm_movemask_epi8(bytes));
    };
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const unsigned blank = where(_mm_cmpeq_epi8(v, _mm_set1_epi8(' '))) & mask16_;
    const unsigned digit = where(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)) & mask16_;
    const unsigned point = where(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))) & mask16_;
    const unsigned zero = where(_mm_cmpeq_epi8(d, _mm_setzero_si128()));
    // Blanks, then the whole digits (at least one, no zero before another), the point in its
    // place and the decimals; `first` is the first byte past the blanks.
    const unsigned first = blank + 1;
    return (blank & first) == 0 && point == point16_ && (blank | digit | point) == mask16_ &&
           first <= lastWhole16_ && (first == lastWhole16_ || (zero & first) == 0);
  }
#endif
  // Whether the stored form's value is not zero, for a field that is fast(); false (and
  // `nonZero` left undefined) for any other text. The stored form has no sign, so a value
  // that is not zero is above zero.
  [[gnu::always_inline]] bool decodeNonZero(const char* record, bool& nonZero) const {
    std::uint64_t bad = 0, digits = 0;
    wholeDigits(load(record + offset_), bad, digits);
    if (decimals_ != 0) {
      std::uint64_t decimals = 0;
      decimalDigits(load(record + tail_), bad, decimals);
      digits |= decimals;
    }
    nonZero = digits != 0;
    return bad == 0;
  }

  // The steps of the reads above, on one word of eight bytes or on a vector of such words
  // (the same field of several records, a word each; passed by reference, so that no call
  // passes a vector): `whole` is the eight bytes from the field's start (offset()), `tail`
  // the eight ending at its end (tail(), read only when the field has decimals). Each step
  // sets bits of `bad` where the bytes are not the stored form.
  int offset() const {
    return offset_;
  }
  int tail() const {
    return tail_;
  }
  int decimals() const {
    return decimals_;
  }
  std::uint64_t scale() const {
    return scale_;
  }
  // The whole part: blanks, then digits (none, when there are decimals or the field is all
  // blank, which reads as zero). Its digits' values, one a byte, the leftmost in the highest
  // byte that holds one, blanks as zeros.
  template <class Word>
  [[gnu::always_inline]] void wholeDigits(const Word& whole, Word& bad, Word& digits) const {
    // The whole part's bytes to the high end, blanks shifted in before them (byte 0, the
    // lowest, is the leftmost position).
    const Word x = whole << shift_ | pad_;
    const Word y = x ^ 0x30 * kOnes;  // a digit's byte: 0 to 9
    // 0x76 is 0x80 - 10: a byte of 10 or more reaches its top bit, as does one above 0x7F.
    const Word notDigit = (((y & kLow7) + 0x76 * kOnes) | y) & kHigh;
    const Word z = x ^ 0x20 * kOnes;
    const Word notBlank = (((z & kLow7) + kLow7) | z) & kHigh;
    const Word digit = ~notDigit & kHigh;
    // Every byte a digit or a blank, and no blank right of a digit.
    bad |= (notDigit & notBlank) | ((digit << 8) & ~notBlank);
    digits = x & 0x0F * kOnes;
  }
  // The point and the decimals, the last bytes of the field: their values (the bytes before
  // them zero).
  template <class Word>
  [[gnu::always_inline]] void decimalDigits(const Word& tail, Word& bad, Word& digits) const {
    const Word y = tail ^ 0x30 * kOnes;  // as in wholeDigits
    const Word notDigit = (((y & kLow7) + 0x76 * kOnes) | y) & kHigh;
    bad |= (notDigit & decimalHigh_) | (((tail >> pointShift_) & 0xFF) ^ '.');
    digits = tail & decimalLow_;
  }
  // Eight digits, one a byte, the leftmost in byte 0, to the number they make: first each
  // even byte becomes the pair it starts (10 * d[i] + d[i + 1]: pairs p0..p3 in bytes 0, 2, 4,
  // 6), then two multiplies gather p0 * 10^6 + p2 * 10^2 and p1 * 10^4 + p3 in the high half.
  template <class Word>
  [[gnu::always_inline]] static void toNumber(Word& v) {
    v = v * 10 + (v >> 8);
    v = (((v & kPairs02) * kTimes02) + (((v >> 16) & kPairs02) * kTimes13)) >> 32;
  }

 private:
  static constexpr std::uint64_t kOnes = swar::kOnes, kHigh = swar::kHigh, kLow7 = swar::kLow7;
  static constexpr std::uint64_t kPairs02 = std::uint64_t(0xFF) << 32 | 0xFF;  // bytes 0 and 4
  static constexpr std::uint64_t kTimes02 = std::uint64_t(1'000'000) << 32 | 100;
  static constexpr std::uint64_t kTimes13 = std::uint64_t(10'000) << 32 | 1;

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
  int offset_ = 0, length_ = 0, decimals_ = 0, whole_ = 0, tail_ = 0;
  unsigned shift_ = 0, pointShift_ = 0;
  std::uint64_t pad_ = 0, decimalHigh_ = 0, decimalLow_ = 0;
  std::uint64_t scale_ = 1;
  // For plain16(): the field's bytes, its point's and its last whole digit's (0: longer than
  // sixteen bytes).
  unsigned mask16_ = 0, point16_ = 0, lastWhole16_ = 0;
  bool fast_ = false;
};

}  // namespace zx
