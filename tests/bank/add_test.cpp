// The bank's own items added by --add.
#include <gtest/gtest.h>

#include "register/register.h"
#include "runtime/files/dbf.h"
#include "tests/bank/command_support.h"

namespace zx::test {
namespace {

using StatementMatchTest = CommandTest;

TEST_F(StatementMatchTest, AddAppendsTheBanksOwnItemsCanceled) {
  make({check(9000, "SERVICE CHARGE", "3.00", "10/31/24", "X", true),
        check(9002, "SERVICE CHARGE", "3.00", "09/30/24", "X", true),
        check(9003, "SERVICE CHARGE", "3.00", "08/31/24", "B", true)});
  file("s.ofx", ofx({{"F1", "20241130", "-3.00", "", "Service charge"},
                     {"F2", "20241130", "-1.50", "", "Wire fee to a bank with a long name"},
                     {"I1", "20241130", "0.42", "", "Interest paid"}}));
  const std::vector<std::string> args = {"statement", "CHECKS.DBF",    "s.ofx", "--apply",
                                         "--add",     "--number-from", "9000"};
  Ran r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Added 3 record(s), canceled.")) << r.out;
  std::vector<Rec> recs = h.readRegister("CHECKS");
  ASSERT_EQ(recs.size(), 6u);
  // Numbers in use are skipped; the memo is the one this payee has most; the payee is cut to
  // the field's width; the credit is a deposit as deposit entry writes it.
  EXPECT_EQ(recs[3], check(9001, "SERVICE CHARGE", "3.00", "11/30/24", "X", true));
  EXPECT_EQ(recs[4], check(9004, "WIRE FEE TO A BANK WITH A", "1.50", "11/30/24", "B", true));
  EXPECT_EQ(recs[5], deposit("0.42", "11/30/24", "INTEREST PAI", true));
  const std::string raw = readAll(reg());
  EXPECT_TRUE(has(raw, std::string(reg::kDepositMarker) + "          ")) << "deposit marker";

  // Another run adds nothing again.
  Ran again = run(args);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(has(again.out, "Already cleared (3):")) << again.out;
  EXPECT_EQ(h.readRegister("CHECKS").size(), 6u);

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"statement", "CHECKS.DBF", "s.ofx", "--add"},
        {"statement", "CHECKS.DBF", "s.ofx", "--review"}}) {
    Ran u = run(bad);
    EXPECT_EQ(u.status, 2) << u.err;
  }
}

// A check the bank paid that the register lacks is the user's to enter: --add never makes it a
// charge under another number.
TEST_F(StatementMatchTest, AddLeavesAChequeTheRegisterLacksToTheUser) {
  make({});
  file("s.ofx", ofx({{"F1", "20241130", "-45.10", "101", "CHECK 101"},
                     {"F2", "20241130", "-3.00", "", "Service charge"}}));
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply", "--add", "--number-from", "9000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "check 101 is not in the register: enter it")) << r.err;
  std::vector<Rec> recs = h.readRegister("CHECKS");
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0], check(9000, "SERVICE CHARGE", "3.00", "11/30/24", "B", true));
}

// Every value --add writes is checked before the first write: a number past NO's width or an
// amount too large for AMT stops the run with the register and its database as they were.
TEST_F(StatementMatchTest, AddChecksEveryValueBeforeItWritesAny) {
  struct Case {
    const char* name;
    std::vector<std::string> amounts;
    const char* from;
    const char* says;
  } cases[] = {
      {"numbers past 999999", {"-1.00", "-2.00", "-3.00", "-4.00"}, "999998", "NO cannot hold"},
      {"an amount too large for AMT",
       {"-1.00", "-2.00", "-3.00", "-12345678.00", "-5.00", "-6.00", "-7.00"},
       "9000",
       "AMT cannot hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make({check(101, "GAS CO", "45.10", "11/03/24")});
    std::filesystem::remove(dir() / "CHECKS.ZXS");
    std::vector<Txn> txns{{"G", "20241105", "-45.10", "", "GAS CO"}};
    for (std::size_t i = 0; i < c.amounts.size(); ++i)
      txns.push_back({"F" + std::to_string(i), "20241130", c.amounts[i], "", "FEE"});
    file("s.ofx", ofx(txns));
    const std::string before = readAll(reg());
    Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply", "--add", "--number-from", c.from});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
    EXPECT_TRUE(has(r.err, "nothing written")) << r.err;
    EXPECT_EQ(readAll(reg()), before);
    EXPECT_FALSE(std::filesystem::exists(dir() / "CHECKS.ZXS"));
  }
}

// --memo is a memo key as the console takes it: one character of the register's code page.
TEST_F(StatementMatchTest, TheMemoKeyIsOneCharacterOfTheCodePage) {
  file("s.ofx", ofx({{"F1", "20241130", "-3.00", "", "FEE"}}));
  for (const char* bad : {"AB", "\x1b", "\xe2\x82\xac" /* the euro sign: not in the code page */}) {
    SCOPED_TRACE(bad);
    make({check(101, "GAS CO", "45.10", "11/03/24")});
    const std::string before = readAll(reg());
    Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply", "--add", "--number-from", "9000",
                 "--memo", bad});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(has(r.err, "--memo needs a memo key")) << r.err;
    EXPECT_EQ(readAll(reg()), before);
  }
  make({check(101, "GAS CO", "45.10", "11/03/24")});
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply", "--add", "--number-from", "9000",
               "--memo", "\xc3\xa9"});  // é, stored as the console stores it: É in code page 437
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<Rec> recs = h.readRegister("CHECKS");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].memo, "\x90");
}

}  // namespace
}  // namespace zx::test
