/*
 * Checks fixed-point numbers held as an integer count of units plus a format of width and
 * decimals, so 1250 units with two decimals is 12.50. Values are built by fromUnits, integer or
 * parse, pass through arithmetic or a change of format, and are read back through display, plain,
 * units or comparison. The operators report failure as an error number, caught by errorOf; the
 * checked forms report it as a missing value. A last test covers text comparison, padding, case
 * and dates.
 */
#include "runtime/core/decimal.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/value.h"
#include "tests/support/error_of.h"

namespace zx {
namespace {

TEST(Decimal, DisplayForm) {
  struct Case {
    std::int64_t units;
    int decimals, width;
    const char* shown;
  };
  // Width counts the sign and the point. -0.50 needs five characters; in four the zero before the
  // point is dropped, giving -.50, and in three the field fills with asterisks instead of showing
  // a shortened number.
  const std::vector<Case> cases = {
      {0, 0, 10, "         0"},     {0, 2, 10, "      0.00"},
      {50, 2, 6, "  0.50"},         {-50, 2, 6, " -0.50"},
      {-50, 2, 4, "-.50"},          {-50, 2, 3, "***"},
      {123456, 2, 9, "  1234.56"},  {-123456, 2, 8, "-1234.56"},
      {-123456, 2, 7, "*******"},   {99999, 0, 5, "99999"},
      {100000, 0, 5, "*****"},      {-5, 0, 1, "*"},
      {7, 3, 6, " 0.007"},          {1, 0, 1, "1"},
      {-1999, 1, 10, "    -199.9"}, {INT64_MIN, 0, 20, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    Decimal d = Decimal::fromUnits(c.units, {.width = c.width, .decimals = c.decimals});
    EXPECT_EQ(d.display(), c.shown) << c.units << "/" << c.decimals << "/" << c.width;
    EXPECT_EQ(d.display().size(), static_cast<std::size_t>(c.width));
  }
  // plain ignores the width of ten: no padding, and the zero before the point stays.
  EXPECT_EQ(Decimal::fromUnits(-50, {.width = 10, .decimals = 2}).plain(), "-0.50");
  EXPECT_EQ(Decimal::fromUnits(5, {.width = 10, .decimals = 0}).plain(), "5");
}

// Integer positions are the width less the decimals and the point, or the whole width without
// decimals. A sum or difference takes the larger count of integer positions plus one for a carry,
// and the larger count of decimals.
TEST(Decimal, SumAndDifferenceWidthRule) {
  Decimal amt =
      Decimal::fromUnits(1250, {.width = 9, .decimals = 2});  // N(9,2): six integer positions
  Decimal count = Decimal::fromUnits(3, {.width = 10, .decimals = 0});  // ten integer positions
  Decimal small = Decimal::fromUnits(5, {.width = 4, .decimals = 1});   // two integer positions
  Decimal s = amt + amt;
  EXPECT_EQ(s.decimals(), 2);
  EXPECT_EQ(s.width(), 10);  // 6 + 1 integer positions, point, 2 decimals
  EXPECT_EQ(s.display(), "     25.00");
  // Ten integer positions beat six, so the width is 11 + 1 + 2 = 14; the value is 3 - 12.50.
  Decimal m = count - amt;
  EXPECT_EQ(m.decimals(), 2);
  EXPECT_EQ(m.width(), 14);
  EXPECT_EQ(m.display(), std::string(9, ' ') + "-9.50");
  EXPECT_EQ((small - small).width(), 5);
  EXPECT_EQ((small + count).width(), 13);
}

TEST(Decimal, ManyCentsStayExact) {
  Decimal sum = Decimal::fromUnits(0, {.width = 9, .decimals = 2});
  Decimal cent = Decimal::fromUnits(1, {.width = 9, .decimals = 2});
  Decimal dime = Decimal::fromUnits(10, {.width = 9, .decimals = 2});
  // An addition widens its result by one position, so withWidth(12) sets the width back on each
  // pass; otherwise it would grow along the chain. The loop adds 500,000 pairs of 10 and 1 units.
  for (int i = 0; i < 1'000'000; ++i) sum = (sum + (i % 2 ? cent : dime)).withWidth(12);
  EXPECT_EQ(sum.units(), 500'000 * 11);
  EXPECT_EQ(sum.display(), "    55000.00");
  // 0.1 + 0.2 is exactly 0.3, unlike binary floating point.
  EXPECT_EQ(*Decimal::parse("0.1") + *Decimal::parse("0.2"), *Decimal::parse(".3"));
}

// A product has the decimals of both factors together: two and one make the three of 6.250. The
// quotients here have at least two decimals, and three where the divisor has three.
TEST(Decimal, ProductQuotientAndRounding) {
  Decimal a = *Decimal::parse("12.50");
  Decimal b = *Decimal::parse("3");
  EXPECT_EQ((a * b).plain(), "37.50");
  EXPECT_EQ((a * *Decimal::parse("0.5")).plain(), "6.250");
  EXPECT_EQ((*Decimal::parse("100.00") / *Decimal::parse("4")).plain(), "25.00");
  EXPECT_EQ((*Decimal::parse("10") / *Decimal::parse("3")).plain(), "3.33");
  EXPECT_EQ((*Decimal::parse("-2") / *Decimal::parse("3")).plain(), "-0.67");
  EXPECT_EQ((*Decimal::parse("1") / *Decimal::parse("0.008")).plain(), "125.000");
  EXPECT_EQ(errorOf([&] { (void)(a / Decimal()); }), kDivisionByZero);
  // Dropping a decimal rounds a half away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13,
  // while -0.124 is nearer to -0.12.
  EXPECT_EQ(Decimal::fromUnits(125, {.width = 10, .decimals = 3})
                .withFormat({.width = 10, .decimals = 2})
                .plain(),
            "0.13");
  EXPECT_EQ(Decimal::fromUnits(-125, {.width = 10, .decimals = 3})
                .withFormat({.width = 10, .decimals = 2})
                .plain(),
            "-0.13");
  EXPECT_EQ(Decimal::fromUnits(-124, {.width = 10, .decimals = 3})
                .withFormat({.width = 10, .decimals = 2})
                .plain(),
            "-0.12");
  EXPECT_EQ(Decimal::fromUnits(5, {.width = 10, .decimals = 1})
                .withFormat({.width = 10, .decimals = 3})
                .plain(),
            "0.500");
  EXPECT_EQ(Decimal::fromUnits(15, {.width = 10, .decimals = 1}),
            Decimal::fromUnits(150, {.width = 4, .decimals = 2}));
  EXPECT_LT(Decimal::fromUnits(-1, {.width = 10, .decimals = 2}),
            Decimal::fromUnits(0, {.width = 10, .decimals = 0}));
}

TEST(Decimal, OverflowIsTheRuntimeError) {
  Decimal big = Decimal::fromUnits(INT64_MAX, {.width = 20, .decimals = 0});
  EXPECT_EQ(errorOf([&] { (void)(big + Decimal::integer(1)); }), kNumericOverflow);
  // Taking 1 from -big would still give INT64_MIN, which fits, so it takes a 2 to leave the range.
  EXPECT_EQ(errorOf([&] { (void)(-big - Decimal::integer(2)); }), kNumericOverflow);
  EXPECT_EQ(errorOf([&] { (void)(big * Decimal::integer(2)); }), kNumericOverflow);
  // One more decimal multiplies the units by ten, so a mere change of format can overflow.
  EXPECT_EQ(errorOf([&] { (void)big.withFormat({.width = 20, .decimals = 1}); }), kNumericOverflow);
  EXPECT_EQ(errorOf([&] { (void)-Decimal::fromUnits(INT64_MIN, {.width = 20, .decimals = 0}); }),
            kNumericOverflow);
  EXPECT_EQ(errorOf([&] { (void)(big / *Decimal::parse("0.5")); }), kNumericOverflow);
}

// A format out of range is refused, never brought into range unseen.
TEST(Decimal, AFormatOutOfRangeIsRefused) {
  const Decimal d = Decimal::integer(5);
  for (NumberFormat f : {NumberFormat{.width = 0, .decimals = 0},
                         NumberFormat{.width = Decimal::kMaxWidth + 1, .decimals = 0},
                         NumberFormat{.width = 10, .decimals = -1},
                         NumberFormat{.width = 30, .decimals = Decimal::kMaxDecimals + 1}}) {
    EXPECT_FALSE(d.checkedFormat(f)) << f.width << "," << f.decimals;
    EXPECT_FALSE(d.fits(f)) << f.width << "," << f.decimals;
    // A bad format gives the same error number as a value that is too large.
    EXPECT_EQ(errorOf([&] { (void)d.withFormat(f); }), kNumericOverflow);
  }
}

// The checked forms give no value exactly where the operators fail, and the same value
// everywhere else.
TEST(Decimal, CheckedFormsMatchTheOperators) {
  Decimal big = Decimal::fromUnits(INT64_MAX, {.width = 20, .decimals = 0}),
          one = Decimal::integer(1), half = *Decimal::parse("0.5");
  EXPECT_FALSE(checkedAdd(big, one));
  EXPECT_FALSE(checkedSubtract(-big, Decimal::integer(2)));
  EXPECT_FALSE(checkedMultiply(big, Decimal::integer(2)));
  EXPECT_FALSE(checkedDivide(big, half));
  // Division by zero and overflow both come back as no value; the operator tells them apart by its
  // error number.
  EXPECT_FALSE(checkedDivide(one, Decimal()));
  EXPECT_FALSE(big.checkedFormat({.width = 20, .decimals = 1}));
  EXPECT_FALSE(Decimal::fromUnits(INT64_MIN, {.width = 20, .decimals = 0}).checkedNegate());
  Decimal a = *Decimal::parse("12.50"), b = *Decimal::parse("3");
  // Compared through display because == goes by value alone; the text also shows a difference in
  // width or decimals.
  EXPECT_EQ(checkedAdd(a, b)->display(), (a + b).display());
  EXPECT_EQ(checkedSubtract(a, b)->display(), (a - b).display());
  EXPECT_EQ(checkedMultiply(a, b)->display(), (a * b).display());
  EXPECT_EQ(checkedDivide(a, b)->display(), (a / b).display());
  EXPECT_EQ(a.checkedFormat({.width = 8, .decimals = 1})->display(),
            a.withFormat({.width = 8, .decimals = 1}).display());
  EXPECT_EQ(a.checkedNegate()->display(), (-a).display());
}

TEST(Decimal, Fits) {
  EXPECT_TRUE(
      Decimal::fromUnits(123456, {.width = 20, .decimals = 2}).fits({.width = 9, .decimals = 2}));
  // 1234.56 takes seven characters and the minus sign an eighth, so eight is enough and seven is
  // not.
  EXPECT_TRUE(
      Decimal::fromUnits(-123456, {.width = 20, .decimals = 2}).fits({.width = 8, .decimals = 2}));
  EXPECT_FALSE(
      Decimal::fromUnits(-123456, {.width = 20, .decimals = 2}).fits({.width = 7, .decimals = 2}));
  EXPECT_FALSE(Decimal::fromUnits(1234, {.width = 20, .decimals = 3})
                   .fits({.width = 9, .decimals = 2}));  // a digit would be lost
  EXPECT_TRUE(
      Decimal::fromUnits(1230, {.width = 20, .decimals = 3}).fits({.width = 9, .decimals = 2}));
  EXPECT_TRUE(
      Decimal::fromUnits(12, {.width = 20, .decimals = 0}).fits({.width = 5, .decimals = 2}));
  EXPECT_FALSE(
      Decimal::fromUnits(100, {.width = 20, .decimals = 0}).fits({.width = 2, .decimals = 0}));
}

TEST(Decimal, Parse) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t units;
    int decimals;
  };
  // Blank text is zero. The decimals are the digits typed after the point, so -0.00 keeps two. The
  // 19 digits of the last row would fit in 64 bits as units, so it is their number after the point
  // that is refused. In refused rows the last two fields are not looked at.
  const std::vector<Case> cases = {
      {"  -12.50", true, -1250, 2},
      {"+3", true, 3, 0},
      {".5", true, 5, 1},
      {"7.", true, 7, 0},
      {"    ", true, 0, 0},
      {"", true, 0, 0},
      {"-0.00", true, 0, 2},
      {"1 2", false, 0, 0},
      {"-", false, 0, 0},
      {".", false, 0, 0},
      {"1.2.3", false, 0, 0},
      {"1e5", false, 0, 0},
      {"--1", false, 0, 0},
      {"12a", false, 0, 0},
      {"9223372036854775807", true, INT64_MAX, 0},
      {"9223372036854775808", false, 0, 0},
      {"99999999999999999999", false, 0, 0},
      {"0.1234567890123456789", false, 0, 0},
  };
  for (const Case& c : cases) {
    auto d = Decimal::parse(c.text);
    ASSERT_EQ(d.has_value(), c.ok) << c.text;
    if (!d) continue;
    EXPECT_EQ(d->units(), c.units) << c.text;
    EXPECT_EQ(d->decimals(), c.decimals) << c.text;
  }
  // The width is 10 unless a second argument sets it, and grows when the text needs more:
  // 123456789012.5 has 14 characters.
  EXPECT_EQ(Decimal::parse("12.5")->width(), 10);
  EXPECT_EQ(Decimal::parse("12.5", 6)->width(), 6);
  EXPECT_EQ(Decimal::parse("123456789012.5")->width(), 14);
}

TEST(Value, TextHelpersAndDates) {
  // The comparison is lopsided: the second text sets the length compared, so AB matches A, but A
  // does not match AB. Swapping the arguments can change the answer.
  EXPECT_TRUE(textEquals("AB", "A"));
  EXPECT_FALSE(textEquals("", "0"));
  EXPECT_TRUE(textEquals("A", ""));
  EXPECT_FALSE(textEquals("A", "AB"));
  EXPECT_EQ(upper("abz\x84\x85{"), "ABZ\x8e\x85{");  // ä has its capital in the code page, à not
  EXPECT_EQ(trimRight("ab  "), "ab");
  EXPECT_EQ(padRight("abc", 5), "abc  ");
  EXPECT_EQ(padRight("abcdef", 3), "abc");
  EXPECT_EQ(padLeft("ab", 4), "  ab");
  EXPECT_EQ((Date{2024, 3, 5}).dtoc(), "03/05/24");
  EXPECT_EQ(Date{}.dtoc(), "  /  /  ");
  EXPECT_FALSE(Date::today().empty());
}

}  // namespace
}  // namespace zx
