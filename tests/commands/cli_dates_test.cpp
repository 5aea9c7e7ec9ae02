// The commands' calendar: the register's two-digit years and dates, against the runtime's own.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/cli.h"
#include "runtime/core/date.h"

namespace zx::cmd {
namespace {

TEST(RegisterText, TwoDigitYearsAndBadDates) {
  struct Case {
    const char* text;
    std::optional<cli::Day> day;
  } cases[] = {
      {"11/05/24", cli::dayNumber(2024, 11, 5)},
      // Today is 2026-06-15 in the tests: 00-75 are 2000-2075, 76-99 are 1976-1999.
      {"12/31/75", cli::dayNumber(2075, 12, 31)},
      {"01/01/76", cli::dayNumber(1976, 1, 1)},
      {"01/01/55", cli::dayNumber(2055, 1, 1)},
      {"02/29/00", cli::dayNumber(2000, 2, 29)},
      {"02/29/01", std::nullopt},
      {"  /  /  ", std::nullopt},
      {"1/5/24  ", std::nullopt},
      {"11-05-24", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::registerDate(c.text), c.day) << c.text;
  EXPECT_EQ(cli::isoDate(cli::dayNumber(1969, 1, 1)), "1969-01-01");
  EXPECT_EQ(cli::money(-5), "-0.05");
  EXPECT_EQ(cli::money(123456), "1234.56");
}

// The commands and the runtime (a report form's CTOD) read a register date alike.
TEST(RegisterText, TheCommandsAndTheRuntimeShareOneCalendar) {
  for (const char* text : {"01/01/55", "12/31/75", "01/01/76", "02/29/00", "07/04/99"}) {
    const Date runtime = parseDate(text);
    ASSERT_FALSE(runtime.empty()) << text;
    EXPECT_EQ(cli::registerDate(text), dayNumber(runtime)) << text;
  }
}

}  // namespace
}  // namespace zx::cmd

namespace zx::cli {
namespace {

TEST(FieldText, RegisterDatesAreTheCalendarsDates) {
  // Every mm/dd/yy of digits, against the calendar and the century rule.
  char t[9] = "00/00/00";
  for (int m = 0; m < 100; ++m)
    for (int d = 0; d < 100; ++d)
      for (int yy = 0; yy < 100; yy += 1) {
        std::snprintf(t, sizeof t, "%02d/%02d/%02d", m, d, yy);
        const int year = century(yy);
        const bool valid = zx::validDate(year, m, d);
        ASSERT_EQ(registerYear(t), valid ? year : 0) << t;
        ASSERT_EQ(registerDate(t).has_value(), valid) << t;
        if (valid) {
          ASSERT_EQ(*registerDate(t), dayNumber(year, m, d)) << t;
        }
      }
  for (const char* bad : {"11-05-24", "11/05/2", "1/05/245", " 1/05/24", "11/05/24 ", "ab/cd/ef",
                          "11/0:/24", "11/05/2/", "", "11/5/024"})
    EXPECT_EQ(registerYear(bad), 0) << bad;
}

}  // namespace
}  // namespace zx::cli
