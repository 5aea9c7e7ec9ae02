// How the commands read amounts and dates written by banks, and the register's two-digit years.
#include <gtest/gtest.h>

#include "app/cli.h"
#include "app/commands/statement_file.h"
#include "runtime/core/date.h"
#include "runtime/files/dbf.h"

namespace zx::cmd {
namespace {

// With both separators present the later one is the decimal point. A single one followed by three
// digits groups thousands, so "1,234" is 123400 cents, yet "0.001" is refused. Groups have to be
// of three digits and use one separator.
TEST(StatementText, Amounts) {
  struct Case {
    const char* text;
    // An empty optional means refused, which keeps a text that is no amount apart from an amount
    // of zero.
    std::optional<std::int64_t> cents;
  } cases[] = {
      {"-45.10", -4510},
      {"45,10", 4510},
      {"1,234.56", 123456},
      {"1.234,56", 123456},
      {"-1.234.567,8", -123456780},
      {"(12.00)", -1200},
      {"$ 12", 1200},
      {"12 USD", 1200},
      {"+3.5", 350},
      {"1,234", 123400},
      {"1.234", 123400},
      {"0.001", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"12;00", std::nullopt},
      // The suffixes banks write for the side of the account: debit (out), credit (in).
      {"47.35 DR", -4735},
      {"47.35 CR", 4735},
      {"47.35 Debit", -4735},
      {"12,00 S", -1200},
      {"12,00 H", 1200},
      {"45.10-", -4510},
      {"-$1,234.50", -123450},
      {"USD -12.00", -1200},
      {"\u20ac1.234,56", 123456},
      {"1'234.50", 123450},
      {"\u221245.10", -4510},
      {"1e3", std::nullopt},
      {"12.3.4", std::nullopt},
      {"47.35 XY", std::nullopt},
      {"-47.35 DR", std::nullopt},
      {"(-5.00)", std::nullopt},
      {"1,23,456.00", std::nullopt},
      {"12.345.67", std::nullopt},
      // The plain form, read apart from the grammar, at its edges.
      {" -0.50 ", -50},
      {"0123.45", 12345},
      {"-.50", -50},
      {"9999999999999.99", 999999999999999},
      {"99999999999999.99", std::nullopt},
      {"--4.50", std::nullopt},
      {"-4.5O", std::nullopt},
  };
  // Only one mark of sign is accepted: a minus together with DR or with parentheses is refused,
  // not cancelled out. The upper edge lies at thirteen digits before the point; a fourteenth gives
  // no value.
  for (const Case& c : cases) EXPECT_EQ(parseAmount(c.text), c.cents) << c.text;
}

// A four-digit first part is the year. Otherwise slashes and dashes put the month first and dots
// the day, and a first part above 12 can only be a day. Both separators have to be the same, and a
// time after the date is ignored.
TEST(StatementText, Dates) {
  // One shared day makes the different spellings of the same date comparable; the other days are
  // given only where the text names another one.
  const cli::Day nov5 = cli::dayNumber(2024, 11, 5);
  struct Case {
    const char* text;
    std::optional<cli::Day> day;
  } cases[] = {
      {"2024-11-05", nov5},
      {"20241105", nov5},
      {"11/05/2024", nov5},
      {"11/5/24", nov5},
      {"05.11.2024", nov5},
      {"5.11.24", nov5},
      {"2024-11-05T10:00:00", nov5},
      {"2024/11/05 10:00", nov5},
      {"13/11/2024", cli::dayNumber(2024, 11, 13)},  // day first: 13 is no month
      {"05 Nov 2024", nov5},
      {"5-Nov-24", nov5},
      {"Nov 5, 2024", nov5},
      {"November 5, 2024", nov5},
      {"05. Nov. 2024", nov5},
      {"Nov 2024 5", std::nullopt},
      {"5 Nvm 2024", std::nullopt},
      {"02/29/2023", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"11/05", std::nullopt},
      {"11-05.2024", std::nullopt},
      {"2024.11.05", nov5},
      {"11-05-2024", nov5},
      {"2024/02/29", cli::dayNumber(2024, 2, 29)},
      {"2023/02/29", std::nullopt},
      {"29.02.2024", cli::dayNumber(2024, 2, 29)},
      {"2024-1-105", std::nullopt},
      {"2024-11/05", std::nullopt},
      {"1a/05/2024", std::nullopt},
      {" 11/05/2024", nov5},
      {"yesterday", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseStatementDate(c.text), c.day) << c.text;
}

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
