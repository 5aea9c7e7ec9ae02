/*
 * Formats whole numbers and cents straight into a caller's buffer, without a terminating zero. The
 * length is worked out first, so the digits can be filled in backward from a known end, two at a
 * time from a table. Signs are handled apart, on an unsigned magnitude.
 */
#include "app/cli_money.h"

#include <cstring>

namespace zx::cli {

namespace {

// The two digits of a value v below 100 start at offset 2 * v: 7 is at 14, as 07.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// 0, then 10^1 .. 10^19.
constexpr std::uint64_t kPowers[20] = {0,
                                       10ull,
                                       100ull,
                                       1000ull,
                                       10000ull,
                                       100000ull,
                                       1000000ull,
                                       10000000ull,
                                       100000000ull,
                                       1000000000ull,
                                       10000000000ull,
                                       100000000000ull,
                                       1000000000000ull,
                                       10000000000000ull,
                                       100000000000000ull,
                                       1000000000000000ull,
                                       10000000000000000ull,
                                       100000000000000000ull,
                                       1000000000000000000ull,
                                       10000000000000000000ull};

// Without a loop: the bit length gives the digits within one (1233 / 4096 ~ log10 2).
int digitCount(std::uint64_t u) {
  // The estimate is the digit count or one less, and the comparison settles it: 99 and 100 both
  // have 7 bits and give 2, but only 100 reaches kPowers[2], so it has 3 digits. The | 1 keeps
  // clzll off zero, where it is undefined; the 0 in kPowers[0] makes zero count as one digit.
  const int approx = ((64 - __builtin_clzll(u | 1)) * 1233) >> 12;
  return approx + (u >= kPowers[approx] ? 1 : 0);
}

// The `n` digits of `u` ending at `end`, two at a time.
void putDigitsBefore(char* end, std::uint64_t u, int n) {
  for (; n >= 2; n -= 2) {
    end -= 2;
    std::memcpy(end, kPairs + 2 * (u % 100), 2);
    u /= 100;
  }
  // An odd n leaves one leading digit, already below 10 because n is the exact digit count of u.
  if (n) *--end = char('0' + u);
}

std::uint64_t magnitude(std::int64_t v) {
  // Subtracting as unsigned also covers INT64_MIN, whose positive value does not fit in an
  // int64_t.
  return v < 0 ? std::uint64_t(0) - std::uint64_t(v) : std::uint64_t(v);
}

}  // namespace

char* putInt(char* p, std::int64_t v) {
  const std::uint64_t u = magnitude(v);
  if (v < 0) *p++ = '-';
  const int n = digitCount(u);
  putDigitsBefore(p + n, u, n);
  return p + n;
}

// Shares digitCount and magnitude with putInt, so the two agree on the length.
std::size_t intLength(std::int64_t v) {
  return std::size_t(digitCount(magnitude(v))) + (v < 0 ? 1 : 0);
}

// -4510 gives a minus, 45 and .10. For 5 cents the units are 0, which still counts as one digit,
// so the result is 0.05.
char* putMoney(char* p, std::int64_t cents) {
  const std::uint64_t u = magnitude(cents);
  if (cents < 0) *p++ = '-';
  const std::uint64_t units = u / 100;
  const int n = digitCount(units);
  putDigitsBefore(p + n, units, n);
  p += n;
  *p = '.';
  std::memcpy(p + 1, kPairs + 2 * (u % 100), 2);
  return p + 3;
}

void appendMoney(std::string& out, std::int64_t cents) {
  char buf[24];
  out.append(buf, std::size_t(putMoney(buf, cents) - buf));
}

std::string money(std::int64_t cents) {
  std::string s;
  appendMoney(s, cents);
  return s;
}

}  // namespace zx::cli
