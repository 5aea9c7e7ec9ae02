// How the commands read the register's two-digit years, dates and stored numbers.
#include <gtest/gtest.h>

#include "app/cli.h"
#include "runtime/core/date.h"
#include "runtime/files/dbf.h"

namespace zx::cmd {
namespace {

// The register's form is fixed at mm/dd/yy with two digits each, so "1/5/24  " is refused although
// it fills eight characters, while the statement reader accepts "11/5/24". 29 February passes in
// 2000 and fails in 2001.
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
  // These are the edges of the writers: a day before 1970, and an amount below one unit, whose
  // minus sign cannot come from the whole part of zero.
  EXPECT_EQ(cli::isoDate(cli::dayNumber(1969, 1, 1)), "1969-01-01");
  EXPECT_EQ(cli::money(-5), "-0.05");
  EXPECT_EQ(cli::money(123456), "1234.56");
}

// No expected values are listed: dbf::parseNumber is the reference, and each text is read with 0
// and with 2 decimals, so digits beyond the declared scale are covered as well.
TEST(RegisterText, StoredNumbersReadAsTheTableLayerReadsThem) {
  const char* texts[] = {"  -12.50", "    100.00", "     0.00",         "          ", "  12.5",
                         " +3.00",   "   .50",     " 1 2.00",           "  **.**",    "    12.505",
                         "-0.01",    "12.00 ",     "999999999999999.99"};
  for (const char* t : texts)
    for (int decimals : {0, 2}) {
      auto want = dbf::parseNumber(t, decimals);
      auto got = cli::storedNumber(t, decimals);
      EXPECT_EQ(got.has_value(), want.has_value()) << t;
      // The values are compared only when both readers found one; a disagreement about that has
      // already failed the line before.
      if (want && got) {
        EXPECT_EQ(*got, want->units) << t << " " << decimals;
      }
    }
}

// The commands and the runtime (a report form's CTOD) read a register date alike.
TEST(RegisterText, TheCommandsAndTheRuntimeShareOneCalendar) {
  // The years 75 and 76 lie on the two sides of the century rule, so a different pivot in either
  // reader would show here.
  for (const char* text : {"01/01/55", "12/31/75", "01/01/76", "02/29/00", "07/04/99"}) {
    const Date runtime = parseDate(text);
    // An empty runtime date has no day to compare with, so the test stops here instead of going
    // on.
    ASSERT_FALSE(runtime.empty()) << text;
    EXPECT_EQ(cli::registerDate(text), dayNumber(runtime)) << text;
  }
}

// A register that cannot be opened is the runtime's error itself, its number kept for the
// command's status and message.
TEST(RegisterText, AnUnopenableRegisterKeepsItsErrorNumber) {
  const std::filesystem::path missing = ::testing::TempDir() + "zx-no-such-register.dbf";
  // It stays 0 when the constructor throws nothing, so the comparison at the end also covers a
  // register that opens by mistake.
  int number = 0;
  try {
    // The object is made only for its constructor. An exception of another type is not caught here
    // and fails the test.
    cli::Register r(missing, false);
  } catch (const RuntimeError& e) {
    number = e.number();
  }
  EXPECT_EQ(number, kFileNotFound);
}

}  // namespace
}  // namespace zx::cmd
