// Deposit cancellation on the scripted terminal: the deposits offered in record order, the two
// questions, the report that none is left.
#include <gtest/gtest.h>

#include "cancel/cancel.h"
#include "tests/cancel/cancel_support.h"

namespace zx::test {
namespace {

using End = Harness::End;

// Runs the deposit cancellation module CDEPCANC against a register written to disk and checks it
// from two sides: the screens captured at each wait for a key, and the register read back
// afterwards. The keys are queued before the module runs, so a script must hold an answer for each
// wait in the order the questions come. Expected registers are built from the same data as the
// input, with just the CAN flags changed, so a stray write to another record fails the comparison.
constexpr std::string_view kCancelThisOne = "        Cancel this one? (Y/N)        ";
constexpr std::string_view kAnyMore = "       Any more deposits to cancel? (Y/N)     ";
constexpr std::string_view kNoneLeft = "            No more uncanceled deposits             ";

// Uncanceled deposits at records 4, 9 and 20 among checks (canceled or not) and a deposit
// already canceled.
std::vector<Rec> register20() {
  // Vector index is record number minus one, so r[3] is record 4. The loop first fills all twenty
  // places with checks, canceled at multiples of three; the deposits then replace some, including
  // the canceled check at record 9.
  std::vector<Rec> r;
  for (int i = 1; i <= 20; ++i) r.push_back(check(100 + i, "PAYEE", "1.00", "", "", i % 3 == 0));
  r[1] = deposit("75.00", "02/01/24", "OLD", true);
  r[3] = deposit("500.00", "03/06/24", "PAY");
  r[8] = deposit("20.00", "03/09/24", "GIFT");
  r[19] = deposit("3.10", "03/20/24");
  return r;
}

// The record numbers offered, one per "Cancel this one?" question (the cursor on its row).
std::vector<std::string> offered(const Harness& h) {
  // Row 19 can hold the question while the module waits elsewhere, so a wait counts as an offer
  // only if its cursor is on that row. The ten characters at row 14, column 61 are the record
  // number.
  std::vector<std::string> out;
  for (std::size_t i : waitsShowing(h, 19, kCancelThisOne))
    if (h.waitScreen(i).row() == 19) out.push_back(h.waitScreen(i).text(14, 61, 10));
  return out;
}

// Right-justifies to the ten columns of the record number field: 20 becomes eight blanks and "20".
// The text must not exceed ten characters, or the unsigned subtraction wraps.
std::string recNo(int n) {
  std::string s = std::to_string(n);
  return std::string(10 - s.size(), ' ') + s;
}

struct FlowCase {
  const char* name;
  std::string keys;  // the answers in turn ('\r' for Enter)
  std::vector<int> offered;
  std::vector<int> canceled;
  bool noneLeftShown;
  friend void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }
};

class Flow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(Flow, OffersInRecordOrder) {
  const FlowCase& fc = GetParam();
  Harness h;
  h.makeRegister("CHECKS.DBF", register20());
  // Each character is queued as one key press; '\r' goes through enter() instead of being typed.
  for (char k : fc.keys) k == '\r' ? h.enter() : h.type(std::string(1, k));
  ASSERT_EQ(h.runModule(CDEPCANC, "CHECKS"), End::kReturned);

  std::vector<std::string> expectedOffers;
  for (int n : fc.offered) expectedOffers.push_back(recNo(n));
  EXPECT_EQ(offered(h), expectedOffers);
  EXPECT_EQ(h.findWait(kNoneLeft) >= 0, fc.noneLeftShown);
  std::vector<Rec> expected = register20();
  // The lists hold record numbers counted from 1, hence the minus one.
  for (int n : fc.canceled) expected[n - 1].can = true;
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), expected);
}

// In AllThree the six Ys alternate between the offer and the "any more" question, and the final
// blank answers the none-left screen. In NoAtNine the N declines record 9 and ends the routine
// without another question.
INSTANTIATE_TEST_SUITE_P(
    Deposits, Flow,
    ::testing::Values(FlowCase{"AllThree", "YYYYYY ", {4, 9, 20}, {4, 9, 20}, true},
                      FlowCase{"NoAtNine", "YYN", {4, 9}, {4}, false},
                      FlowCase{"NoMoreAfterFirst", "YN", {4}, {4}, false},
                      FlowCase{"EnterCountsAsNo", "\r", {4}, {}, false},
                      FlowCase{"LowerCaseYes", "yyyn", {4, 9}, {4, 9}, false}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(Deposits, OfferScreen) {
  Harness h;
  h.makeRegister("CHECKS.DBF", register20());
  h.type("YN");
  ASSERT_EQ(h.runModule(CDEPCANC, "CHECKS"), End::kReturned);
  // Guards the two waitScreen calls below: wait 0 is the offer, wait 1 the "any more" question.
  ASSERT_GE(h.waits(), 2u);
  const Screen& s = h.waitScreen(0);
  EXPECT_EQ(s.text(1, 10, 50), "           DEPOSIT CANCELLATION ROUTINE           ");
  EXPECT_EQ(s.at(1, 10).attr, kBlackOnWhite);
  EXPECT_EQ(s.at(0, 5).attr, kWhiteOnBlack);
  EXPECT_EQ(s.rowText(4), rowWith({{0, " The Earliest Uncanceled Deposit is:  "}}));
  EXPECT_EQ(s.rowText(7), rowWith({{0, "\xb3"}, {53, " DATE  "}, {60, "03/06/24"}, {79, "\xb3"}}));
  EXPECT_EQ(s.rowText(10), rowWith({{0, "\xb3"},
                                    {1, "    **  DEPOSIT **                                    "},
                                    {52, "AMOUNT $"},
                                    {60, "    500.00"},
                                    {79, "\xb3"}}));
  EXPECT_EQ(s.rowText(14), rowWith({{0, "\xb3"},
                                    {1, "    MEMO "},
                                    {10, "PAY"},
                                    {44, " FILE RECORD NO. "},
                                    {61, recNo(4)},
                                    {79, "\xb3"}}));
  EXPECT_EQ(s.at(10, 60).attr, kWhiteOnBlack);
  EXPECT_EQ(s.at(10, 1).attr, kBlackOnWhite);
  EXPECT_EQ(s.rowText(19), rowWith({{0, kCancelThisOne}}));
  EXPECT_EQ(s.at(19, 0).attr, kBlackOnWhite);
  const Screen& more = h.waitScreen(1);
  EXPECT_EQ(more.rowText(21), rowWith({{0, kAnyMore}}));
}

// No uncanceled deposit to offer: checks are never offered, whatever their flag.
TEST(Deposits, NoneLeft) {
  std::vector<Rec> allCanceled = register20();
  // Number 0 picks out the deposits, so the checks keep their mixed flags.
  for (Rec& r : allCanceled)
    if (r.no == 0) r.can = true;
  const std::vector<std::vector<Rec>> registers = {
      allCanceled,
      {},
      {check(101, "A", "1.00"), check(-5, "NEGATIVE", "2.00"),
       check(102, "B", "3.00", "", "", true)},
  };
  for (const std::vector<Rec>& records : registers) {
    SCOPED_TRACE(records.size());
    Harness h;
    h.makeRegister("CHECKS.DBF", records);
    h.type(" ");
    ASSERT_EQ(h.runModule(CDEPCANC, "CHECKS"), End::kReturned);
    // Exactly one wait means that no offer or "any more" question came before the report.
    ASSERT_EQ(h.waits(), 1u);
    const Screen& s = h.waitScreen(0);
    EXPECT_EQ(s.rowText(5), rowWith({{0, kNoneLeft}}));
    EXPECT_EQ(s.at(5, 0).attr, kBlackOnWhite);
    EXPECT_EQ(
        s.rowText(8),
        rowWith({{0, "         ( Press <SPACE-BAR> to return to the Main Menu. )            "}}));
    EXPECT_EQ(s.at(8, 20).attr, kBlackOnWhite);
    EXPECT_EQ(h.readRegister("CHECKS.DBF"), records);
  }
}

}  // namespace
}  // namespace zx::test
