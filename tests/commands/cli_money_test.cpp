// The commands' writers of amounts and whole numbers, against std::to_string.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli.h"

namespace zx::cli {
namespace {

// Compares the length, whole number and money writers with text built by std::to_string, for
// hand-picked values and for the neighbours of each power of ten.
TEST(FieldText, MoneyAndWholeNumbers) {
  const std::int64_t values[] = {
      0,      1,      -1,      9,        10,        -10,          99,        100,        101,
      -45'10, 123456, 9999999, 10000000, -10000000, 999999999999, INT64_MAX, -INT64_MAX, INT64_MIN};
  std::vector<std::int64_t> all(std::begin(values), std::end(values));
  // The bound keeps 10 * p from overflowing: the last p is 10^17, which then steps to 10^18 and
  // ends the loop.
  for (std::int64_t p = 1; p <= INT64_MAX / 10; p *= 10)
    for (std::int64_t v : {p - 1, p, p + 1, -p, 10 * p - 1}) all.push_back(v);
  for (std::int64_t v : all) {
    char buf[32];
    EXPECT_EQ(intLength(v), std::to_string(v).size()) << v;
    EXPECT_EQ(std::string(buf, putInt(buf, v)), std::to_string(v));
    // Negated as unsigned because INT64_MIN has no positive int64_t; -5 gives 5, hence "-0.05".
    const std::uint64_t u = v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v);
    std::string cents = std::to_string(u % 100);
    const std::string want =
        (v < 0 ? "-" : "") + std::to_string(u / 100) + "." + (cents.size() == 1 ? "0" : "") + cents;
    EXPECT_EQ(std::string(buf, putMoney(buf, v)), want);
    EXPECT_EQ(money(v), want);
  }
}

}  // namespace
}  // namespace zx::cli
