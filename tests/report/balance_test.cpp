// The balance inquiry: the two totals, the statement balance read with INPUT, the current
// balance and the screen they stand on.
#include <gtest/gtest.h>

#include <algorithm>

#include "register/register.h"
#include "report/report.h"
#include "tests/report/report_support.h"

namespace zx::test {
namespace {

const std::string kDeposits = "      TOTAL OUTSTANDING DEPOSITS  =               $ ";
const std::string kChecks = "      TOTAL OUTSTANDING CHECKS    =               $ ";
const std::string kPrompt = "      ENTER ENDING BALANCE FROM BANK STATEMENT =  $ ";
const std::string kBalance = "       CURRENT CHECKING ACCOUNT BALANCE =    $  ";
const std::string kClosing =
    "               ( HIT <SPACE-BAR> TO RETURN TO THE MENU )                   ";

// Runs CBALANCE on `records` answering `answer`, and returns the screen of the closing wait.
Screen runBalance(Harness& h, const std::vector<Rec>& records, std::string_view answer) {
  h.makeRegister("CHECKS.DBF", records);
  h.type(answer);
  h.enter();
  h.type(" ");
  EXPECT_EQ(h.runModule(CBALANCE, "CHECKS"), Harness::End::kReturned);
  return h.waitScreen(h.waits() - 1);
}

// A row inside the box (columns 2 to 77: the box's sides are drawn over columns 1 and 78).
std::string inBox(const Screen& s, int row) {
  return trimRight(s.text(row, 2, 76));
}

// The text after a label on a row inside the box, without the blanks of its right alignment.
std::string valueAfter(const Screen& s, int row, const std::string& label) {
  std::string text = inBox(s, row);
  EXPECT_EQ(text.substr(0, label.size() - 2), label.substr(2)) << "row " << row;
  std::string rest = text.substr(std::min(text.size(), label.size() - 2));
  std::size_t first = rest.find_first_not_of(' ');
  return first == std::string::npos ? "" : rest.substr(first);
}

// The label and the value in the display form of AMT, as a row inside the box shows them.
std::string totalRow(const std::string& label, const std::string& amount) {
  return (label + amount).substr(2);
}

struct BalanceCase {
  const char* name;
  std::vector<Rec> records;
  std::string answer;
  std::string deposits;  // T_OUT in the display form of AMT
  std::string checks;    // OUTSTAND likewise
  std::string balance;   // the current balance, without its padding
};

void PrintTo(const BalanceCase& c, std::ostream* os) {
  *os << c.name;
}

class BalanceCases : public testing::TestWithParam<BalanceCase> {};

TEST_P(BalanceCases, TotalsAndCurrentBalance) {
  const BalanceCase& c = GetParam();
  Harness h;
  Screen s = runBalance(h, c.records, c.answer);
  EXPECT_EQ(inBox(s, 10), totalRow(kDeposits, c.deposits));
  EXPECT_EQ(inBox(s, 12), totalRow(kChecks, c.checks));
  EXPECT_EQ(valueAfter(s, 17, kBalance), c.balance);
  // The register is only read.
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), c.records);
}

INSTANTIATE_TEST_SUITE_P(
    Balance, BalanceCases,
    testing::Values(
        BalanceCase{"mixed",
                    {check(101, "GROCER", "12.50", "03/05/24", "F"), deposit("500.00", "03/06/24"),
                     check(102, "RENT", "300.00", "03/07/24", "H", true),
                     deposit("40.00", "03/08/24", "", true), check(-5, "ODD", "7.00"),
                     check(103, "BANK CHARGE", "1.25", "03/09/24", "B")},
                    "1000",
                    "    500.00",
                    "     13.75",
                    "1486.25"},
        BalanceCase{"empty register", {}, "250.10", "      0.00", "      0.00", "250.10"},
        BalanceCase{"all canceled",
                    {check(101, "A", "5.00", "", "", true), deposit("9.00", "", "", true)},
                    "75",
                    "      0.00",
                    "      0.00",
                    "75.00"},
        BalanceCase{"statement of zero",
                    {check(101, "GROCER", "12.50"), deposit("2.00")},
                    "0",
                    "      2.00",
                    "     12.50",
                    "-10.50"},
        BalanceCase{"expression answer",
                    {check(101, "GROCER", "12.50")},
                    "1000+200",
                    "      0.00",
                    "     12.50",
                    "1187.50"},
        BalanceCase{"deposit numbered like a check",
                    {[] {
                      Rec r = deposit("20.00");
                      r.no = 7;
                      return r;
                    }()},
                    "100",
                    "      0.00",
                    "     20.00",
                    "80.00"}),
    [](const auto& instance) {
      std::string n = instance.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

TEST(Balance, ScreenRowsAndColours) {
  Harness h;
  Screen s = runBalance(h, {check(101, "GROCER", "12.50"), deposit("500.00")}, "1200");
  EXPECT_EQ(s.text(3, 5, 67),
            "     CHECKBOOK - BANK STATEMENT RECONCILIATION/BALANCE ROUTINE     ");
  EXPECT_EQ(s.at(3, 5).attr, kReverse);
  EXPECT_EQ(s.at(4, 5).attr, kReverse);
  EXPECT_EQ(s.at(4, 71).attr, kReverse);
  EXPECT_EQ(inBox(s, 7), " TODAY'S DATE IS  " + Date::today().dtoc());
  EXPECT_EQ(s.at(7, 3).attr, kNormal);
  EXPECT_EQ(inBox(s, 14), kPrompt.substr(2) + "1200");
  EXPECT_EQ(valueAfter(s, 17, kBalance), "1687.50");
  EXPECT_EQ(s.text(23, 0, 75), kClosing);
  EXPECT_EQ(s.at(23, 0).attr, kReverse);
  // The box is drawn last, over the finished screen: its corners are there and its sides run
  // through the rows of text.
  for (int r : {1, 21})
    for (int c : {1, 78}) EXPECT_NE(s.at(r, c).ch, ' ') << r << "," << c;
  EXPECT_NE(s.at(10, 1).ch, ' ');
  EXPECT_NE(s.at(10, 78).ch, ' ');
}

TEST(Balance, RecordsMarkedDeletedCountLikeAnyOther) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {check(101, "GROCER", "12.50"), deposit("500.00")});
  markDeleted(h.drive() / "CHECKS.DBF", 1);
  markDeleted(h.drive() / "CHECKS.DBF", 2);
  h.type("0");
  h.enter();
  h.type(" ");
  ASSERT_EQ(h.runModule(CBALANCE, "CHECKS"), Harness::End::kReturned);
  const Screen& s = h.waitScreen(h.waits() - 1);
  EXPECT_EQ(inBox(s, 10), totalRow(kDeposits, "    500.00"));
  EXPECT_EQ(inBox(s, 12), totalRow(kChecks, "     12.50"));
}

// Every refused answer, not a number or one too large to work the balance out with, is told
// and asked again.
TEST(Balance, RefusedAnswerIsAskedAgain) {
  for (const char* refused : {"\"abc\"", "123456789012345678"}) {
    SCOPED_TRACE(refused);
    Harness h;
    h.makeRegister("CHECKS.DBF", {check(101, "GROCER", "12.50")});
    h.type(refused);
    h.enter();
    h.type("100");
    h.enter();
    h.type(" ");
    ASSERT_EQ(h.runModule(CBALANCE, "CHECKS"), Harness::End::kReturned);
    const Screen& s = h.waitScreen(h.waits() - 1);
    int balanceRow = rowWith(s, "CURRENT CHECKING ACCOUNT BALANCE");
    ASSERT_GE(balanceRow, 0);
    EXPECT_EQ(valueAfter(s, balanceRow, kBalance), "87.50");
    const int told = rowWith(s, "ntax error, try again:");  // the box's side is over column 1
    EXPECT_GE(told, 0);
    EXPECT_LT(told, balanceRow);
  }
}

TEST(Balance, TotalsIgnoreTheMemoIndexLeftByTheReport) {
  Harness h;
  std::vector<Rec> recs = {check(101, "A", "1.00", "", "Z"), deposit("10.00", "", "A"),
                           check(102, "B", "2.00", "", "M", true),
                           check(103, "C", "4.00", "", "B")};
  h.makeRegister("CHECKS.DBF", recs);
  h.type("title");
  h.enter();
  h.type("x");  // neither P nor S: the report returns at once, its index left controlling
  h.type("0");
  h.enter();
  h.type(" ");
  auto end = h.run([](Runtime& rt) {
    rt.DBF = "CHECKS";
    rt.tables.use(rt.DBF);
    CCHRPORT(rt);
    CBALANCE(rt);
  });
  ASSERT_EQ(end, Harness::End::kReturned);
  const Screen& s = h.waitScreen(h.waits() - 1);
  EXPECT_EQ(inBox(s, 10), totalRow(kDeposits, "     10.00"));
  EXPECT_EQ(inBox(s, 12), totalRow(kChecks, "      5.00"));
  EXPECT_EQ(valueAfter(s, 17, kBalance), "5.00");
}

}  // namespace
}  // namespace zx::test
