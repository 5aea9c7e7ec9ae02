#include "runtime/decimal.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/errors.h"
#include "runtime/value.h"

namespace zx {
namespace {

// The number of the runtime error `op` ends with; 0 when it ends normally.
template <class Op>
int errorOf(Op op) {
  try {
    op();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

TEST(Decimal, DisplayForm) {
  struct Case {
    std::int64_t units;
    int decimals, width;
    const char* shown;
  };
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
    Decimal d(c.units, c.decimals, c.width);
    EXPECT_EQ(d.display(), c.shown) << c.units << "/" << c.decimals << "/" << c.width;
    EXPECT_EQ(d.display().size(), static_cast<std::size_t>(c.width));
  }
  EXPECT_EQ(Decimal(-50, 2, 10).plain(), "-0.50");
  EXPECT_EQ(Decimal(5, 0, 10).plain(), "5");
}

TEST(Decimal, SumAndDifferenceWidthRule) {
  Decimal amt(1250, 2, 9);  // N(9,2): six integer positions
  Decimal count(3, 0, 10);  // ten integer positions
  Decimal small(5, 1, 4);   // two integer positions
  Decimal s = amt + amt;
  EXPECT_EQ(s.decimals(), 2);
  EXPECT_EQ(s.width(), 10);  // 6 + 1 integer positions, point, 2 decimals
  EXPECT_EQ(s.display(), "     25.00");
  Decimal m = count - amt;
  EXPECT_EQ(m.decimals(), 2);
  EXPECT_EQ(m.width(), 14);
  EXPECT_EQ(m.display(), std::string(9, ' ') + "-9.50");
  EXPECT_EQ((small - small).width(), 5);
  EXPECT_EQ((small + count).width(), 13);
}

TEST(Decimal, ManyCentsStayExact) {
  Decimal sum(0, 2, 9);
  Decimal cent(1, 2, 9);
  Decimal dime(10, 2, 9);
  for (int i = 0; i < 1'000'000; ++i) sum = (sum + (i % 2 ? cent : dime)).withWidth(12);
  EXPECT_EQ(sum.units(), 500'000 * 11);
  EXPECT_EQ(sum.display(), "    55000.00");
  // 0.1 + 0.2 is exactly 0.3, unlike binary floating point.
  EXPECT_EQ(*Decimal::parse("0.1") + *Decimal::parse("0.2"), *Decimal::parse(".3"));
}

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
  EXPECT_EQ(Decimal(125, 3, 10).withFormat(10, 2).plain(), "0.13");
  EXPECT_EQ(Decimal(-125, 3, 10).withFormat(10, 2).plain(), "-0.13");
  EXPECT_EQ(Decimal(-124, 3, 10).withFormat(10, 2).plain(), "-0.12");
  EXPECT_EQ(Decimal(5, 1, 10).withFormat(10, 3).plain(), "0.500");
  EXPECT_EQ(Decimal(15, 1, 10), Decimal(150, 2, 4));
  EXPECT_LT(Decimal(-1, 2, 10), Decimal(0, 0, 10));
}

TEST(Decimal, OverflowIsTheRuntimeError) {
  Decimal big(INT64_MAX, 0, 20);
  EXPECT_EQ(errorOf([&] { (void)(big + Decimal::integer(1)); }), kNumericOverflow);
  EXPECT_EQ(errorOf([&] { (void)(-big - Decimal::integer(2)); }), kNumericOverflow);
  EXPECT_EQ(errorOf([&] { (void)(big * Decimal::integer(2)); }), kNumericOverflow);
  EXPECT_EQ(errorOf([&] { (void)big.withFormat(20, 1); }), kNumericOverflow);
  EXPECT_EQ(errorOf([&] { (void)-Decimal(INT64_MIN, 0, 20); }), kNumericOverflow);
  EXPECT_EQ(errorOf([&] { (void)(big / *Decimal::parse("0.5")); }), kNumericOverflow);
}

// The checked forms give no value exactly where the operators fail, and the same value
// everywhere else.
TEST(Decimal, CheckedFormsMatchTheOperators) {
  Decimal big(INT64_MAX, 0, 20), one = Decimal::integer(1), half = *Decimal::parse("0.5");
  EXPECT_FALSE(checkedAdd(big, one));
  EXPECT_FALSE(checkedSubtract(-big, Decimal::integer(2)));
  EXPECT_FALSE(checkedMultiply(big, Decimal::integer(2)));
  EXPECT_FALSE(checkedDivide(big, half));
  EXPECT_FALSE(checkedDivide(one, Decimal()));
  EXPECT_FALSE(big.checkedFormat(20, 1));
  EXPECT_FALSE(Decimal(INT64_MIN, 0, 20).checkedNegate());
  Decimal a = *Decimal::parse("12.50"), b = *Decimal::parse("3");
  EXPECT_EQ(checkedAdd(a, b)->display(), (a + b).display());
  EXPECT_EQ(checkedSubtract(a, b)->display(), (a - b).display());
  EXPECT_EQ(checkedMultiply(a, b)->display(), (a * b).display());
  EXPECT_EQ(checkedDivide(a, b)->display(), (a / b).display());
  EXPECT_EQ(a.checkedFormat(8, 1)->display(), a.withFormat(8, 1).display());
  EXPECT_EQ(a.checkedNegate()->display(), (-a).display());
}

TEST(Decimal, Fits) {
  EXPECT_TRUE(Decimal(123456, 2, 20).fits(9, 2));
  EXPECT_TRUE(Decimal(-123456, 2, 20).fits(8, 2));
  EXPECT_FALSE(Decimal(-123456, 2, 20).fits(7, 2));
  EXPECT_FALSE(Decimal(1234, 3, 20).fits(9, 2));  // a digit would be lost
  EXPECT_TRUE(Decimal(1230, 3, 20).fits(9, 2));
  EXPECT_TRUE(Decimal(12, 0, 20).fits(5, 2));
  EXPECT_FALSE(Decimal(100, 0, 20).fits(2, 0));
}

TEST(Decimal, Parse) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t units;
    int decimals;
  };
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
  EXPECT_EQ(Decimal::parse("12.5")->width(), 10);
  EXPECT_EQ(Decimal::parse("12.5", 6)->width(), 6);
  EXPECT_EQ(Decimal::parse("123456789012.5")->width(), 14);
}

TEST(Value, TextHelpersAndDates) {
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
