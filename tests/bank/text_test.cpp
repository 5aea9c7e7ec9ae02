// What of a bank's texts reaches the terminal.
#include "tests/commands/commands_support.h"
#include <gtest/gtest.h>

#include "tests/bank/reader_support.h"

namespace zx::bank {
namespace {

using StatementCommand = test::CommandTest;

TEST_F(StatementCommand, WarningsGoToStandardErrorAndTheBanksTextsReachItShown) {
  make({test::check(101, "GAS CO", "45.10", "12/01/26")});
  // The description carries a terminal escape sequence that would set the window's title. Both
  // dates can be read day first or month first.
  file("s.csv",
       "Account,123\nDate,Description,Amount\n04/12/2026,\"CHK 101 \x1b]0;owned\x07\",-45.10\n"
       "05/12/2026,Ending balance,\n");
  // Rather than guess, the run fails and names the option that settles the order.
  test::Ran asks = run({"statement", "CHECKS.DBF", "s.csv"});
  EXPECT_EQ(asks.status, 1);
  EXPECT_NE(asks.err.find("--date-order"), std::string::npos) << asks.err;

  test::Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--date-order", "dmy"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Matched (1):"), std::string::npos) << r.out;
  // Read day first, 04/12/2026 is 4 December, three days after the check's date.
  EXPECT_NE(r.out.find("2026-12-04"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_NE(r.err.find("s.csv: line 1: passed over"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("s.csv: line 4: passed over"), std::string::npos) << r.err;

  test::Ran bad = run({"statement", "CHECKS.DBF", "s.csv", "--date-order", "dym"});
  EXPECT_EQ(bad.status, 2) << bad.err;
}

}  // namespace
}  // namespace zx::bank
