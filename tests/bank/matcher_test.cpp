// Clearing from statements as banks send them: overlapping downloads kept apart by the
// register's database, the best pairing, reversed checks, slip-numbered credits.
#include <gtest/gtest.h>

#include "register/register.h"
#include "runtime/files/dbf.h"
#include "tests/bank/command_support.h"

namespace zx::test {
namespace {

using StatementMatchTest = CommandTest;

TEST_F(StatementMatchTest, AnOverlappingSecondDownloadNeverClearsAnItemTwice) {
  // Two ATM withdrawals of 60.00; the bank has posted only the first.
  make({check(9001, "ATM", "60.00", "11/05/24"), check(9002, "ATM", "60.00", "11/07/24")});
  file("nov.ofx", ofx({{"ATM1", "20241105", "-60.00", "", "ATM"}}));
  Ran first = run({"statement", "CHECKS.DBF", "nov.ofx", "--apply"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));
  ASSERT_TRUE(std::filesystem::is_regular_file(dir() / "CHECKS.ZXS"));

  // The next download covers the same days again and a fee.
  file("dec.ofx",
       ofx({{"ATM1", "20241105", "-60.00", "", "ATM"}, {"FEE1", "20241201", "-2.00", "", "FEE"}}));
  Ran second = run({"statement", "CHECKS.DBF", "dec.ofx", "--apply"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(has(second.out, "Matched (0):")) << second.out;
  EXPECT_TRUE(has(second.out, "-60.00  ATM  already cleared (record 1)")) << second.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));

  // Readable with the sqlite3 shell, schema versioned.
  const std::string rows = query(dir() / "CHECKS.ZXS", "SELECT item, record, state FROM used");
  EXPECT_EQ(rows, "ATM1|1|cleared\n");
  const std::string version = query(dir() / "CHECKS.ZXS", "PRAGMA user_version");
  EXPECT_EQ(version, "3\n");
}

TEST_F(StatementMatchTest, OneIdListedTwiceInAFileIsOneItem) {
  make({check(9001, "ATM", "60.00", "11/05/24"), check(9002, "ATM", "60.00", "11/06/24")});
  file("s.ofx",
       ofx({{"X7", "20241105", "-60.00", "", "ATM"}, {"X7", "20241105", "-60.00", "", "ATM"}}));
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Matched (1):")) << r.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));
}

TEST_F(StatementMatchTest, TheBestPairingClearsBothOfTwoEqualCharges) {
  // Nearest-first from the 12/10 record would take 12/09 and leave 12/06 without a partner.
  make({check(9002, "CARD", "12.00", "12/10/24"), check(9001, "CARD", "12.00", "12/06/24")});
  file("s.csv", "Date,Amount\n2024-12-09,-12.00\n2024-12-13,-12.00\n");
  Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--apply"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Matched (2):")) << r.out;
  EXPECT_TRUE(has(r.out,
                  "record      1  check   9002  12/10/24       -12.00  CARD\n"
                  "      = line 3     2024-12-13"))
      << r.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, true}));
}

TEST_F(StatementMatchTest, ChecksAndCreditsByTheirOwnRules) {
  struct Case {
    const char* name;
    std::vector<Rec> records;
    std::string csv;
    std::vector<bool> canceled;
    std::vector<std::string> says;
  } cases[] = {
      {"a check paid and reversed clears nothing, not even a deposit of that amount",
       {check(2003, "PLUMBER", "50.00", "11/01/24"), deposit("50.00", "11/08/24", "REFUND")},
       "Date,Amount,Check\n2024-11-05,-50.00,2003\n2024-11-08,50.00,2003\n",
       {false, false},
       {"Matched (0):", "Checks the bank paid and reversed, not cleared (1):",
        "2024-11-05       -50.00  check 2003\n  line 3     2024-11-08        50.00  check 2003"}},
      {"a credit with a slip number is a deposit",
       {check(5501, "SHOP", "250.00", "11/01/24"), deposit("250.00", "11/10/24", "PAYROLL")},
       "Date,Amount,Check\n2024-11-11,250.00,5501\n",
       {false, true},
       {"Matched (1):", "record      2  deposit"}},
      {"a check clears weeks after it was written",
       {check(101, "RENT", "800.00", "10/01/24")},
       "Date,Amount,Check\n2024-11-20,-800.00,101\n",
       {true},
       {"Matched (1):"}},
      {"but not months after",
       {check(101, "RENT", "800.00", "08/01/24")},
       "Date,Amount,Check\n2024-11-20,-800.00,101\n",
       {false},
       {"Matched (0):", "more than 60 days apart"}},
      {"a deposit already canceled is named",
       {deposit("250.00", "11/10/24", "PAYROLL", true)},
       "Date,Amount\n2024-11-11,250.00\n",
       {true},
       {"Already cleared (1):", "(already canceled: record 1)",
        "Statement items not in the register (0):"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.records);
    file("s.csv", c.csv);
    Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--apply"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& s : c.says) EXPECT_TRUE(has(r.out, s)) << s << "\n" << r.out;
    EXPECT_EQ(canceledFlags(h), c.canceled) << r.out;
    std::filesystem::remove(dir() / "CHECKS.ZXS");
  }
}

}  // namespace
}  // namespace zx::test
