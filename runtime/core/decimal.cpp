// Exact fixed-point arithmetic. Intermediate results are computed in 128 bits and checked
// against the 64-bit range before they are stored, so no operation wraps silently.
//
// Widths follow the display rule: the integer positions of a value are its width less the
// decimal part (the point and the decimals). A sum or difference gets one integer position
// more than the wider operand; a product likewise, with the decimals of both operands added
// (at most kMaxProductDecimals, rounded half away from zero).
//
// Quotient rule: the result has max(decimals of a, decimals of b, 2) decimals, rounded half
// away from zero. So an amount divided by a whole number keeps its cents exactly whenever the
// division comes out in cents (100.00 / 4 = 25.00, 1000 / 8 = 125.00), and 10 / 3 is 3.33.
// Its integer positions are those of a, plus the decimals of b (dividing by 0.01 multiplies
// by 100), plus one.
#include "runtime/core/decimal.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include "runtime/core/errors.h"
#include "runtime/core/tens.h"

namespace zx {
namespace {

using i128 = __int128;
using u128 = unsigned __int128;

constexpr int kMaxProductDecimals = 15;
constexpr int kMaxWidth = Decimal::kMaxWidth;

// v when it fits 64 bits.
std::optional<std::int64_t> checked(i128 v) {
  if (v > std::numeric_limits<std::int64_t>::max() || v < std::numeric_limits<std::int64_t>::min())
    return std::nullopt;
  return static_cast<std::int64_t>(v);
}

// v * 10^n, when the result fits 64 bits.
std::optional<std::int64_t> scaleUp(std::int64_t v, int n) {
  i128 r = v;
  for (int i = 0; i < n; ++i) {
    r *= 10;
    if (!checked(r)) return std::nullopt;
  }
  return static_cast<std::int64_t>(r);
}

// The result of an operator: its checked form, or the runtime's error naming the operation.
Decimal orOverflow(const std::optional<Decimal>& d, const char* operation) {
  if (!d) throw RuntimeError(kNumericOverflow, operation);
  return *d;
}

int integerPositions(int width, int decimals) {
  return width - (decimals ? decimals + 1 : 0);
}

int widthFor(int integerPositions, int decimals) {
  int w = std::max(integerPositions, 1) + (decimals ? decimals + 1 : 0);
  return std::clamp(w, 1, kMaxWidth);
}

}  // namespace

void Decimal::formatOutOfRange(NumberFormat format) {
  throw RuntimeError(kNumericOverflow, "FORMAT " + std::to_string(format.width) + "," +
                                           std::to_string(format.decimals));
}

std::optional<Decimal> Decimal::parse(std::string_view text, int width) {
  std::size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  int w =
      std::clamp(width >= 0 ? width : std::max<int>(kDefaultWidth, static_cast<int>(text.size())),
                 1, kMaxWidth);
  std::string_view t = text.substr(b, e - b);
  if (t.empty()) return integer(0, w);
  bool negative = false;
  std::size_t i = 0;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    ++i;
  }
  i128 units = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      units = units * 10 + (c - '0');
      if (units > std::numeric_limits<std::int64_t>::max()) return std::nullopt;
      ++digits;
      if (point) ++decimals;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || decimals > kMaxDecimals) return std::nullopt;
  return Decimal(static_cast<std::int64_t>(negative ? -units : units),
                 {.width = w, .decimals = decimals});
}

std::optional<Decimal> Decimal::checkedFormat(NumberFormat format) const {
  if (!inRange(format)) return std::nullopt;
  const int decimals = format.decimals;
  std::optional<std::int64_t> units = decimals >= decimals_
                                          ? scaleUp(units_, decimals - decimals_)
                                          : checked(roundHalfAway(units_, decimals_ - decimals));
  if (!units) return std::nullopt;
  return Decimal(*units, format);
}

Decimal Decimal::withFormat(NumberFormat format) const {
  if (!inRange(format)) formatOutOfRange(format);
  return orOverflow(checkedFormat(format), "FORMAT");
}

namespace {

// The plain text of a value ("-12.50": the digits, at least one before the point) written to
// `out`, which holds 48 characters; returns its length.
int plainText(std::int64_t units, int decimals, char* out) {
  std::uint64_t magnitude =
      units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  char digits[48];  // the digits, last first, two at a time while there are more
  int n = 0;
  for (; magnitude >= 100; magnitude /= 100) {
    const auto pair = static_cast<unsigned>(magnitude % 100);
    digits[n++] = static_cast<char>('0' + pair % 10);
    digits[n++] = static_cast<char>('0' + pair / 10);
  }
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude > 0);
  while (n <= decimals) digits[n++] = '0';
  int length = 0;
  if (units < 0) out[length++] = '-';
  for (int i = n - 1; i >= decimals; --i) out[length++] = digits[i];
  if (decimals) {
    out[length++] = '.';
    for (int i = decimals - 1; i >= 0; --i) out[length++] = digits[i];
  }
  return length;
}

// The text of `d` in at most `width` positions: the plain form, or without the leading zero
// ("-.50") when only that fits; written to `out` (48 characters), its length returned, or -1
// when neither fits.
int fitted(const Decimal& d, int width, char* out) {
  int length = plainText(d.units(), d.decimals(), out);
  if (length <= width) return length;
  const int zero = d.isNegative() ? 1 : 0;
  if (d.decimals() > 0 && out[zero] == '0' && out[zero + 1] == '.') {
    std::copy(out + zero + 1, out + length, out + zero);
    if (--length <= width) return length;
  }
  return -1;
}

}  // namespace

std::string Decimal::plain() const {
  char text[48];
  return std::string(text, static_cast<std::size_t>(plainText(units_, decimals_, text)));
}

bool Decimal::fits(NumberFormat format) const {
  std::optional<Decimal> shown = checkedFormat(format);
  if (!shown || compare(*shown, *this) != 0) return false;
  char text[48];
  return fitted(*shown, format.width, text) >= 0;
}

std::string Decimal::display() const {
  std::string out;
  appendDisplay(out);
  return out;
}

void Decimal::appendDisplay(std::string& out) const {
  char text[48];
  const int length = fitted(*this, width_, text);
  if (length < 0) {
    out.append(static_cast<std::size_t>(std::max(width_, 0)), '*');
    return;
  }
  out.append(static_cast<std::size_t>(width_ - length), ' ');
  out.append(text, static_cast<std::size_t>(length));
}

namespace {

std::optional<Decimal> addScaled(const Decimal& a, const Decimal& b, int signB) {
  int d = std::max(a.decimals(), b.decimals());
  // Totals add values of one scale record after record: no scaling then.
  i128 ua = a.decimals() == d ? a.units() : static_cast<i128>(a.units()) * pow10(d - a.decimals());
  i128 ub = b.decimals() == d ? b.units() : static_cast<i128>(b.units()) * pow10(d - b.decimals());
  int ip = std::max(integerPositions(a.width(), a.decimals()),
                    integerPositions(b.width(), b.decimals())) +
           1;
  std::optional<std::int64_t> units = checked(ua + signB * ub);
  if (!units) return std::nullopt;
  return Decimal::fromUnits(*units, {.width = widthFor(ip, d), .decimals = d});
}

}  // namespace

std::optional<Decimal> checkedAdd(const Decimal& a, const Decimal& b) {
  return addScaled(a, b, 1);
}
std::optional<Decimal> checkedSubtract(const Decimal& a, const Decimal& b) {
  return addScaled(a, b, -1);
}

std::optional<Decimal> checkedMultiply(const Decimal& a, const Decimal& b) {
  int d = a.decimals() + b.decimals();
  i128 product = static_cast<i128>(a.units()) * b.units();  // |product| < 2^126
  int keep = std::min(d, kMaxProductDecimals);
  std::optional<std::int64_t> units = checked(roundHalfAway(product, d - keep));
  if (!units) return std::nullopt;
  int ip = std::max(integerPositions(a.width(), a.decimals()),
                    integerPositions(b.width(), b.decimals())) +
           1;
  return Decimal::fromUnits(*units, {.width = widthFor(ip, keep), .decimals = keep});
}

std::optional<Decimal> checkedDivide(const Decimal& a, const Decimal& b) {
  if (b.units() == 0) return std::nullopt;
  int d = std::max({a.decimals(), b.decimals(), 2});
  // result units = a.units * 10^(d - da + db) / b.units, by long division so that the
  // scaled numerator never has to be held in full.
  int shift = d - a.decimals() + b.decimals();
  bool negative = (a.units() < 0) != (b.units() < 0);
  u128 num = a.units() < 0 ? static_cast<u128>(-static_cast<i128>(a.units())) : a.units();
  u128 den = b.units() < 0 ? static_cast<u128>(-static_cast<i128>(b.units())) : b.units();
  constexpr u128 limit = static_cast<u128>(std::numeric_limits<std::int64_t>::max()) + 1;
  u128 q = num / den, r = num % den;
  for (int i = 0; i < shift; ++i) {
    if (q > limit) return std::nullopt;
    q = q * 10 + (r * 10) / den;
    r = (r * 10) % den;
  }
  if (2 * r >= den) ++q;
  if (q > limit) return std::nullopt;
  std::optional<std::int64_t> units =
      checked(negative ? -static_cast<i128>(q) : static_cast<i128>(q));
  if (!units) return std::nullopt;
  int ip = integerPositions(a.width(), a.decimals()) + b.decimals() + 1;
  return Decimal::fromUnits(*units, {.width = widthFor(ip, d), .decimals = d});
}

std::optional<Decimal> Decimal::checkedNegate() const {
  std::optional<std::int64_t> units = checked(-static_cast<i128>(units_));
  if (!units) return std::nullopt;
  return Decimal(*units, format());
}

Decimal operator+(const Decimal& a, const Decimal& b) {
  return orOverflow(checkedAdd(a, b), "+");
}
Decimal operator-(const Decimal& a, const Decimal& b) {
  return orOverflow(checkedSubtract(a, b), "-");
}
Decimal operator*(const Decimal& a, const Decimal& b) {
  return orOverflow(checkedMultiply(a, b), "*");
}
Decimal operator/(const Decimal& a, const Decimal& b) {
  if (b.isZero()) throw RuntimeError(kDivisionByZero, "/");
  return orOverflow(checkedDivide(a, b), "/");
}
Decimal Decimal::operator-() const {
  return orOverflow(checkedNegate(), "-");
}

int compare(const Decimal& a, const Decimal& b) {
  int d = std::max(a.decimals(), b.decimals());
  // Totals add values of one scale record after record: no scaling then.
  i128 ua = a.decimals() == d ? a.units() : static_cast<i128>(a.units()) * pow10(d - a.decimals());
  i128 ub = b.decimals() == d ? b.units() : static_cast<i128>(b.units()) * pow10(d - b.decimals());
  return ua < ub ? -1 : ua > ub ? 1 : 0;
}

}  // namespace zx
