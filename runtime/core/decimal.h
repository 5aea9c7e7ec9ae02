// Exact fixed-point numbers: a 64-bit count of units of 10^-decimals, with the width and
// decimals of their display form. Money never passes through floating point.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx {

// A display form: the width (sign and point included) and the decimals. Written with its
// member names ({.width = 9, .decimals = 2}), so that the two cannot change places unseen.
struct NumberFormat {
  int width;
  int decimals;
};

class Decimal {
 public:
  static constexpr int kDefaultWidth = 10;
  static constexpr int kMaxDecimals = 18;  // 10^18 still fits in 64 bits
  static constexpr int kMaxWidth = 255;

  // Zero, shown in 10 positions without decimals.
  Decimal() = default;
  // `units` counts 10^-decimals of `format`. A width outside 1..kMaxWidth or decimals outside
  // 0..kMaxDecimals is the caller's fault: asserted, and the runtime's error without asserts.
  static Decimal fromUnits(std::int64_t units, NumberFormat format) {
    return Decimal(units, format);
  }
  // An amount in cents: two decimals.
  static Decimal fromCents(std::int64_t cents, int width) {
    return Decimal(cents, {.width = width, .decimals = 2});
  }
  // A whole number.
  static Decimal integer(std::int64_t value, int width = kDefaultWidth) {
    return Decimal(value, {.width = width, .decimals = 0});
  }

  // Parses the text of a number ("  -12.50", "+3", ".5", "7."); blanks around it are ignored.
  // All blanks gives zero. Anything else, or a value too large for 64 bits, gives nullopt.
  // The result keeps the decimals written and the given width (or the text's own length,
  // at least kDefaultWidth, when width < 0).
  static std::optional<Decimal> parse(std::string_view text, int width = -1);

  std::int64_t units() const { return units_; }
  // The same format with another count of its units: a running total, say.
  Decimal withUnits(std::int64_t units) const {
    Decimal d = *this;
    d.units_ = units;
    return d;
  }
  int decimals() const { return decimals_; }
  int width() const { return width_; }
  NumberFormat format() const { return {.width = width_, .decimals = decimals_}; }
  bool isZero() const { return units_ == 0; }
  bool isNegative() const { return units_ < 0; }
  int sign() const { return units_ < 0 ? -1 : units_ > 0 ? 1 : 0; }

  // The same value with another display form; more decimals are exact, fewer round half away
  // from zero. A format out of range, or a value that leaves 64 bits, is the runtime's error.
  Decimal withFormat(NumberFormat format) const;
  Decimal withWidth(int width) const { return withFormat({.width = width, .decimals = decimals_}); }
  // withFormat, or nullopt when the format is out of range or the value leaves 64 bits.
  std::optional<Decimal> checkedFormat(NumberFormat format) const;

  // True when the value can be shown in the format without losing a digit (after rounding to
  // its decimals would change nothing, the point and the sign counted).
  bool fits(NumberFormat format) const;

  // The one display form: right-aligned in width(), exactly decimals() decimals, "-" before the
  // first digit. A value that does not fit its width is shown as width() asterisks.
  std::string display() const;
  // The display form appended to `out` (a report building its lines in one buffer).
  void appendDisplay(std::string& out) const;
  // The text without padding ("-12.50").
  std::string plain() const;

  // Sum and difference: decimals of the operand with more, and one integer position more than
  // the operand with the wider integer part. Product: decimals added (at most 15), width as
  // for a sum of the integer parts. Quotient: see decimal.cpp. A caller that can meet a result
  // beyond 64 bits or a zero divisor (a number typed by a user) uses the checked forms below;
  // for the operators it is the runtime's error: kNumericOverflow, or kDivisionByZero, naming
  // the operation.
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b);
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  friend Decimal operator/(const Decimal& a, const Decimal& b);
  Decimal operator-() const;
  // The checked form of unary minus: nullopt for a result beyond 64 bits.
  std::optional<Decimal> checkedNegate() const;

  // Comparison by value only (1.50 == 1.5).
  friend int compare(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
  friend bool operator<(const Decimal& a, const Decimal& b) { return compare(a, b) < 0; }
  friend bool operator>(const Decimal& a, const Decimal& b) { return compare(a, b) > 0; }
  friend bool operator<=(const Decimal& a, const Decimal& b) { return compare(a, b) <= 0; }
  friend bool operator>=(const Decimal& a, const Decimal& b) { return compare(a, b) >= 0; }

 private:
  // Inline: numbers are read record after record, and one built out of line is a stalled
  // load for its caller.
  Decimal(std::int64_t units, NumberFormat format)
      : units_(units), decimals_(format.decimals), width_(format.width) {
    assert(format.decimals >= 0 && format.decimals <= kMaxDecimals && format.width >= 1 &&
           format.width <= kMaxWidth);
    if (!inRange(format)) formatOutOfRange(format);
  }
  static bool inRange(NumberFormat f) {
    return f.decimals >= 0 && f.decimals <= kMaxDecimals && f.width >= 1 && f.width <= kMaxWidth;
  }
  [[noreturn]] static void formatOutOfRange(NumberFormat format);

  std::int64_t units_ = 0;
  int decimals_ = 0;
  int width_ = kDefaultWidth;
};

// The checked forms of the operators: nullopt for a result beyond 64 bits or a zero divisor.
std::optional<Decimal> checkedAdd(const Decimal& a, const Decimal& b);
std::optional<Decimal> checkedSubtract(const Decimal& a, const Decimal& b);
std::optional<Decimal> checkedMultiply(const Decimal& a, const Decimal& b);
std::optional<Decimal> checkedDivide(const Decimal& a, const Decimal& b);

}  // namespace zx
