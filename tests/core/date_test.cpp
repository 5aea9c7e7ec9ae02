/*
 * Checks dates in each form the runtime gives them: the eight-character stored text, the day count
 * used as a key, the shown month/day/year and the text a user types. An empty date must pass
 * through these conversions as blanks or zero and sort before real dates. Two-digit years depend
 * on the current year, so the tests pass a fixed day or set ZORBIX_TODAY, which makes that
 * environment variable state shared with whatever else runs in the process.
 */
#include "runtime/core/date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <string>

namespace zx {
namespace {

TEST(Date, StoredFormReadsBackAndToleratesDamage) {
  struct Case {
    std::string stored;
    Date date;
  } cases[] = {
      {"20240229", {2024, 2, 29}},
      {"19991231", {1999, 12, 31}},
      {"00001231", {}},              // a zero year is the empty date
      {"        ", {}},              // blank: empty
      {"2024 229", {}},              // not eight digits: empty
      {"2024131", {}},               // too short
      {"20241340", {2024, 13, 40}},  // a damaged field keeps what it holds
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(dateFromStored(c.stored), c.date);
  }
  EXPECT_EQ(storedDate(Date{2024, 2, 29}), "20240229");
  EXPECT_EQ(storedDate(Date{}), "        ");
  EXPECT_EQ(dateFromStored(storedDate(Date{7, 1, 9})), (Date{7, 1, 9}));
}

TEST(Date, JulianDayKeysOrderTheCalendar) {
  EXPECT_EQ(julianDay("19700101"), 2440588);
  EXPECT_EQ(julianDay("20000301") - julianDay("20000228"), 2);  // 2000 is a leap year
  // A century year is a leap year when 400 divides it, so February 29 lies between these two days
  // in 2000 but not in 2100.
  EXPECT_EQ(julianDay("21000301") - julianDay("21000228"), 1);  // 2100 is not
  EXPECT_EQ(julianDay("        "), 0);
  EXPECT_EQ(julianDay("2024"), 0);
}

TEST(Date, AddDaysStaysInsideTheYearsOneTo9999) {
  EXPECT_EQ(addDays(Date{2024, 2, 28}, 1), (Date{2024, 2, 29}));
  EXPECT_EQ(addDays(Date{2023, 12, 31}, 1), (Date{2024, 1, 1}));
  EXPECT_EQ(addDays(Date{2024, 3, 1}, -1), (Date{2024, 2, 29}));
  // An empty date stays empty whatever is added, while a result outside the years tests false;
  // 4,000,000 days is over 10,900 years.
  EXPECT_EQ(addDays(Date{}, 5), Date{});
  EXPECT_FALSE(addDays(Date{9999, 12, 31}, 1));
  EXPECT_FALSE(addDays(Date{1, 1, 1}, -1));
  EXPECT_FALSE(addDays(Date{2024, 1, 1}, 4'000'000));
  EXPECT_EQ(dayNumber(Date{1970, 1, 1}), 0);
  EXPECT_EQ(dayNumber(Date{2024, 3, 1}) - dayNumber(Date{2024, 2, 1}), 29);
}

TEST(Date, ShownAsMonthDayYear) {
  EXPECT_EQ(Date{}.dtoc(), "  /  /  ");
  EXPECT_EQ((Date{2024, 2, 9}).dtoc(), "02/09/24");
  EXPECT_EQ(mmddyy(12, 31, 1999), "12/31/99");
  EXPECT_LT(compareDates(Date{}, Date{1, 1, 1}), 0);
  EXPECT_LT(compareDates(Date{2023, 12, 31}, Date{2024, 1, 1}), 0);
  EXPECT_EQ(compareDates(Date{2024, 2, 29}, Date{2024, 2, 29}), 0);
  EXPECT_EQ(parseDate("2/29/2024"), (Date{2024, 2, 29}));
  EXPECT_EQ(parseDate("02/29/23"), Date{});
  // With 2026 as this year the window runs from 1976 to 2075, so 75 and 76 fall a century apart.
  const Date today{2026, 6, 15};
  EXPECT_EQ(parseDate("12/31/49", today), (Date{2049, 12, 31}));
  EXPECT_EQ(parseDate("01/01/55", today), (Date{2055, 1, 1}));
  EXPECT_EQ(parseDate("12/31/75", today), (Date{2075, 12, 31}));
  EXPECT_EQ(parseDate("01/01/76", today), (Date{1976, 1, 1}));
  EXPECT_EQ(parseDate("02/29/00", today), (Date{2000, 2, 29}));
}

// One century rule: the year nearest this year, from 50 before it to 49 after.
TEST(Date, TwoDigitYearsNearestThisYear) {
  struct Case {
    int yy, thisYear, year;
  } cases[] = {
      {24, 2026, 2024}, {75, 2026, 2075}, {76, 2026, 1976}, {99, 2026, 1999}, {0, 2026, 2000},
      {49, 1999, 1949}, {48, 1999, 2048}, {0, 2099, 2100},  {49, 2099, 2049}, {48, 2099, 2148},
  };
  for (const Case& c : cases) EXPECT_EQ(fullYear(c.yy, c.thisYear), c.year) << c.yy;
}

// Today is the one ZORBIX_TODAY holds, when it holds a date.
TEST(Date, TodayCanBeFixed) {
  const char* before = std::getenv("ZORBIX_TODAY");
  // The text is copied because a later setenv may invalidate the pointer getenv returned;
  // afterwards the pointer is used just to tell an unset variable from an empty one.
  const std::string kept = before ? before : "";
  ::setenv("ZORBIX_TODAY", "1999-12-31", 1);
  EXPECT_EQ(Date::today(), (Date{1999, 12, 31}));
  EXPECT_EQ(parseDate("01/01/48"), (Date{2048, 1, 1}));
  ::setenv("ZORBIX_TODAY", "1999-02-30", 1);  // not a date: the system's
  EXPECT_NE(Date::today(), (Date{1999, 2, 30}));
  if (before)
    ::setenv("ZORBIX_TODAY", kept.c_str(), 1);
  else
    ::unsetenv("ZORBIX_TODAY");
}

}  // namespace
}  // namespace zx
