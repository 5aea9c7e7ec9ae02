// The report's account of the statement: its period and the balance's date, the items posted
// after the balance, a check paid for another amount listed once, and where the difference of
// the reconciliation comes from.
#include <gtest/gtest.h>

#include "tests/bank/command_support.h"

namespace zx::test {
namespace {

using StatementReport = CommandTest;

std::string stmttrn(const std::string& id, const std::string& date, const std::string& amount,
                    const std::string& check, const std::string& name) {
  return "<STMTTRN><TRNTYPE>OTHER<DTPOSTED>" + date + "<TRNAMT>" + amount + "<FITID>" + id +
         (check.empty() ? "" : "<CHECKNUM>" + check) + "<NAME>" + name + "</STMTTRN>\n";
}

// A QFX whose LEDGERBAL is as of the day before the interest posts.
TEST_F(StatementReport, TheBalancesDateAndTheItemsPostedAfterIt) {
  make({deposit("1000.00", "11/01/24", "OPENING", true), check(101, "GAS CO", "45.10", "11/05/24"),
        deposit("1.23", "11/30/24", "INTEREST")});
  std::string qfx = ofxFile(stmttrn("A", "20241107", "-45.10", "101", "CHECK 101") +
                                stmttrn("B", "20241130", "1.23", "", "INTEREST PAID"),
                            "954.90", "20241101", "20241130");
  qfx.replace(qfx.find("<DTASOF>20241130"), 16, "<DTASOF>20241129");
  file("s.qfx", qfx);
  Ran r = run({"statement", "CHECKS.DBF", "s.qfx"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"Statement period 2024-11-01 to 2024-11-30, ending balance 954.90 as of 2024-11-29\n",
        "  statement ending balance            954.90  (as of 2024-11-29)\n",
        "  posted after 2024-11-29               1.23  (1: transaction 2 (2024-11-30, 1.23))\n",
        "  current balance                     956.13\n",
        "  difference                            0.00\n"})
    EXPECT_TRUE(has(r.out, line)) << line << r.out;
}

// A check the bank paid for another amount is listed once, and the difference says so.
TEST_F(StatementReport, ACheckPaidForAnotherAmountIsListedOnceAndExplained) {
  make({deposit("1000.00", "11/01/24", "OPENING", true), check(103, "PHONE", "60.00", "11/12/24"),
        check(104, "LATE", "20.00", "11/28/24")});
  file("s.ofx", ofxFile(stmttrn("A", "20241114", "-66.00", "103", "CHECK 103") +
                            stmttrn("B", "20241130", "-3.00", "", "SERVICE CHARGE"),
                        "931.00", "20241101", "20241130"));
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "check 103 (record 2): register -60.00, statement -66.00")) << r.out;
  const std::string outstanding = r.out.substr(r.out.find("Register items not on the statement"));
  EXPECT_FALSE(has(outstanding.substr(0, outstanding.find("Reconciliation")), "PHONE")) << r.out;
  EXPECT_TRUE(has(outstanding, "LATE")) << r.out;
  EXPECT_TRUE(has(r.out,
                  "  difference                          -69.00\n"
                  "  the difference: -3.00 in 1 statement item(s) not in the register "
                  "(fees, interest); -66.00 in checks the bank paid for another amount "
                  "(check 103: -66.00, register -60.00)\n"))
      << r.out;
}

// A CSV's own ending balance gives the reconciliation; without one the report says how to get it.
TEST_F(StatementReport, ACsvsStatedBalanceOrTheWayToGiveIt) {
  make(
      {deposit("1000.00", "11/01/24", "OPENING", true), check(101, "GAS CO", "45.10", "11/05/24")});
  const std::string rows =
      "Date,Description,Amount,Running Bal.\n11/01/2024,Beginning balance as of 11/01/2024,,"
      "\"1,000.00\"\n11/15/2024,CHECK 101,-45.10,954.90\n";
  file("bofa.csv", "Description,,Summary Amt.\nEnding balance as of 11/30/2024,,\"954.90\"\n\n" +
                       rows + "11/30/2024,Ending balance as of 11/30/2024,,\"954.90\"\n");
  Ran r = run({"statement", "CHECKS.DBF", "bofa.csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Ending balance 954.90 as of 2024-11-30 (stated on line 7 of the file)\n"))
      << r.out;
  EXPECT_TRUE(has(r.out, "  difference                            0.00\n")) << r.out;

  file("plain.csv", rows);
  Ran none = run({"statement", "CHECKS.DBF", "plain.csv"});
  ASSERT_EQ(none.status, 0) << none.err;
  EXPECT_TRUE(has(none.out,
                  "No reconciliation: the statement gives no ending balance "
                  "(--balance AMOUNT gives it).\n"))
      << none.out;
  Ran given = run({"statement", "CHECKS.DBF", "plain.csv", "--balance", "954.90"});
  EXPECT_TRUE(has(given.out, "Ending balance 954.90 (given with --balance)\n")) << given.out;
}

// The wrong file given as the statement, and a register in its place.
TEST_F(StatementReport, TheWrongFileIsRefusedSayingWhatItIs) {
  make({check(101, "GAS CO", "45.10", "11/05/24")});
  file("s.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  Ran pdf = run({"statement", "CHECKS.DBF", "s.pdf"});
  EXPECT_EQ(pdf.status, 1);
  EXPECT_TRUE(has(pdf.err, "save it from the bank as OFX, QFX or CSV")) << pdf.err;
  Ran swapped = run({"statement", "CHECKS.DBF", "CHECKS.DBF"});
  EXPECT_EQ(swapped.status, 1);
  EXPECT_TRUE(has(swapped.err, "CHECKS.DBF: this is a register")) << swapped.err;
}

}  // namespace
}  // namespace zx::test
