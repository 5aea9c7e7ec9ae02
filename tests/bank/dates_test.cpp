// Dates as banks write them.
#include <gtest/gtest.h>

#include "app/cli.h"
#include "bank/dates.h"
#include "runtime/core/date.h"

namespace zx::bank {
namespace {

TEST(StatementText, Dates) {
  const cli::Day nov5 = cli::dayNumber(2024, 11, 5);
  // Read alone, 11/05/2024 and 11-05-2024 are month first, while dots make 05.11.2024 day first.
  // Separators may not be mixed, so 11-05.2024 fails. "2024-1-105" has the length of a good ISO
  // date, so a check of length alone would let it through.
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
  // The comparison is between optionals: a refused text must give nullopt, which equals no day, so
  // a wrong guess fails as surely as a missed date.
  for (const Case& c : cases) EXPECT_EQ(parseStatementDate(c.text), c.day) << c.text;
}

}  // namespace
}  // namespace zx::bank
