#include "runtime/date.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(julianDay("21000301") - julianDay("21000228"), 1);  // 2100 is not
  EXPECT_EQ(julianDay("        "), 0);
  EXPECT_EQ(julianDay("2024"), 0);
}

TEST(Date, AddDaysStaysInsideTheYearsOneTo9999) {
  EXPECT_EQ(addDays(Date{2024, 2, 28}, 1), (Date{2024, 2, 29}));
  EXPECT_EQ(addDays(Date{2023, 12, 31}, 1), (Date{2024, 1, 1}));
  EXPECT_EQ(addDays(Date{2024, 3, 1}, -1), (Date{2024, 2, 29}));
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
  EXPECT_EQ(parseDate("12/31/49"), (Date{2049, 12, 31}));
  EXPECT_EQ(parseDate("12/31/50"), (Date{1950, 12, 31}));
}

}  // namespace
}  // namespace zx
