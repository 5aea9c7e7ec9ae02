// Deposit entry on the scripted terminal: amount, form, confirmation, append.
#include <gtest/gtest.h>

#include "entry/entry.h"
#include "register/register.h"
#include "tests/entry/entry_support.h"

namespace zx::test {
namespace {

using End = Harness::End;

constexpr std::string_view kAmountScreen = " AMOUNT OF DEPOSIT ( <0> TO EXIT ) $";
constexpr std::string_view kPrompt =
    "         ARE ALL FIELDS CORRECT  ( <Y> / <N> / <Q>uit ) ?    ";

struct Pass {
  std::string amount;      // typed on the amount screen; "" keeps the proposal
  std::string date;        // six digits typed on the form; "" keeps the date
  std::string formAmount;  // typed over the amount on the form; "" keeps it
  std::string memo;
  std::string answer;  // keys at the confirmation
};

void pass(Harness& h, const Pass& p) {
  h.type(p.amount);
  h.enter();
  if (p.date.empty()) h.enter();
  h.type(p.date);  // six digits fill the date field
  h.type(p.formAmount);
  h.enter();
  h.type(p.memo);
  h.press(key::kPgDn);
  h.type(p.answer);
}

void leave(Harness& h) {
  h.type("0");
  h.enter();
}

const Screen& lastWait(const Harness& h) {
  return h.waitScreen(h.waits() - 1);
}
// The amount screen on which the user typed the 0 that left.
const Screen& leavingScreen(const Harness& h) {
  return h.waitScreen(h.waits() - 2);
}

const std::vector<Rec> kRegister = {check(101, "GROCER", "12.50", "03/05/24", "F")};

struct AnswerCase {
  const char* name;
  std::string answer;
  bool appended;
  bool left;  // the module returned at the answer, without another amount screen
};
void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << c.name;
}

class Answer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answer, DecidesTheDeposit) {
  const AnswerCase& ac = GetParam();
  Harness h;
  h.makeRegister("CHECKS.DBF", kRegister);
  pass(h, {"250", "040124", "", "paycheck", ac.answer});
  leave(h);
  ASSERT_EQ(h.runModule(CDEPOSIT, "CHECKS"), End::kReturned);

  std::vector<Rec> expected = kRegister;
  if (ac.appended) expected.push_back(deposit("250.00", "04/01/24", "PAYCHECK"));
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), expected);

  if (ac.left) {
    EXPECT_EQ(lastWait(h).text(20, 0, static_cast<int>(kPrompt.size())), kPrompt);
  } else {
    EXPECT_EQ(leavingScreen(h).text(5, 10, 35), kAmountScreen.substr(0, 35));
    EXPECT_EQ(leavingScreen(h).text(5, 45, 10), "      0.01");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Deposit, Answer,
    ::testing::Values(AnswerCase{"Y", "Y", true, false}, AnswerCase{"LowerY", "y", true, false},
                      AnswerCase{"N", "N", false, false}, AnswerCase{"Enter", "\r", false, false},
                      AnswerCase{"Q", "Q", false, true}, AnswerCase{"LowerQ", "q", false, true}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A dropped entry keeps the date typed; the next pass proposes 0.01, a blank memo and the same
// record number, and Enter on 0.01 keeps it.
TEST(Deposit, AfterNoTheDateStaysAndEnterKeepsTheProposal) {
  Harness h;
  h.makeRegister("CHECKS.DBF", kRegister);
  pass(h, {"75", "040224", "", "gift", "N"});
  pass(h, {"", "", "", "", "Y"});
  leave(h);
  ASSERT_EQ(h.runModule(CDEPOSIT, "CHECKS"), End::kReturned);

  EXPECT_EQ(seenAt(h, kPrompt, 7, 60, 8), (std::vector<std::string>{"04/02/24"}));
  EXPECT_EQ(seenAt(h, kPrompt, 14, 61, 11), (std::vector<std::string>{"          2"}));
  EXPECT_EQ(seenAt(h, kPrompt, 14, 10, 12),
            (std::vector<std::string>{"gift        ", "            "}));
  std::vector<Rec> expected = kRegister;
  expected.push_back(deposit("0.01", "04/02/24"));
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), expected);
}

// Sessions of passes: what reaches the register, the record numbers the confirmations showed,
// and what the screens showed or never showed.
struct SessionCase {
  const char* name;
  std::vector<Pass> passes;
  std::vector<Rec> appended;
  std::vector<std::string> recordNumbers;  // at the confirmation, one per record proposed
  std::string shown;                       // on some screen ("" for no check)
  std::string neverShown;                  // on no screen ("" for no check)
  std::string proposedLast;  // the amount proposed on the screen that left ("" for no check)
};
void PrintTo(const SessionCase& c, std::ostream* os) {
  *os << c.name;
}

class Session : public ::testing::TestWithParam<SessionCase> {};

TEST_P(Session, WritesWhatWasConfirmed) {
  const SessionCase& sc = GetParam();
  Harness h;
  h.makeRegister("CHECKS.DBF", kRegister);
  for (const Pass& p : sc.passes) pass(h, p);
  leave(h);
  ASSERT_EQ(h.runModule(CDEPOSIT, "CHECKS"), End::kReturned);

  std::vector<Rec> expected = kRegister;
  expected.insert(expected.end(), sc.appended.begin(), sc.appended.end());
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), expected);
  EXPECT_EQ(seenAt(h, kPrompt, 14, 61, 11), sc.recordNumbers);
  if (!sc.shown.empty()) {
    EXPECT_TRUE(everShown(h, sc.shown));
  }
  if (!sc.neverShown.empty()) {
    EXPECT_FALSE(everShown(h, sc.neverShown));
  }
  if (!sc.proposedLast.empty()) {
    EXPECT_EQ(leavingScreen(h).text(5, 45, 10), sc.proposedLast);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Deposit, Session,
    ::testing::Values(
        // The date typed for one deposit is proposed for the next; the record number rises.
        SessionCase{"DateCarriedToTheNextDeposit",
                    {{"100", "040324", "", "a", "Y"}, {"200", "", "", "b", "Y"}},
                    {deposit("100.00", "04/03/24", "A"), deposit("200.00", "04/03/24", "B")},
                    {"          2", "          3"},
                    "",
                    "",
                    ""},
        // No field is validated: an amount changed to 0 on the form is appended with Y.
        SessionCase{"AmountChangedToZeroOnTheFormIsAppended",
                    {{"30", "", "0", "", "Y"}},
                    {deposit("0.00", "03/05/24")},
                    {"          2"},
                    "",
                    "",
                    ""},
        // Esc at the confirmation asks the terminate question; N there drops the entry like N.
        SessionCase{"EscAtTheConfirmation",
                    {{"30", "", "", "x", "\x1bN"}},
                    {},
                    {"          2"},
                    "Terminate ZORBIX3 (Y/N) ",
                    "",
                    "      0.01"},
        SessionCase{"ZeroAmountLeavesAtOnce", {}, {}, {}, "", " FILE RECORD NO. ", ""}),
    [](const auto& instance) { return std::string(instance.param.name); });

// Empty register: blank date, record 1; the stored payee is the marker, not the form's label.
TEST(Deposit, EmptyRegisterAndTheScreens) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {});
  pass(h, {"1234.5", "050124", "", "salary", "Y"});
  leave(h);
  ASSERT_EQ(h.runModule(CDEPOSIT, "CHECKS"), End::kReturned);

  const Screen& a = h.waitScreen(0);
  EXPECT_EQ(a.text(2, 10, 52), "               DEPOSIT ENTRY ROUTINE.               ");
  EXPECT_EQ(a.text(3, 10, 52), std::string(2, ' ') +
                                   "Your checking account register, kept to the cent" +
                                   std::string(2, ' '));
  EXPECT_EQ(a.at(2, 10).attr, kReverseText);
  EXPECT_EQ(a.at(3, 61).attr, kReverseText);
  EXPECT_EQ(a.text(5, 10, 35), " AMOUNT OF DEPOSIT ( <0> TO EXIT ) ");
  EXPECT_EQ(a.at(5, 10).attr, kReverseText);
  EXPECT_EQ(a.text(5, 45, 10), "      0.01");

  const int form = h.findWait(" FILE RECORD NO. ");
  ASSERT_GE(form, 0);
  const Screen& f = h.waitScreen(form);
  EXPECT_EQ(f.text(7, 53, 7), " DATE  ");
  EXPECT_EQ(f.text(7, 60, 8), "  /  /  ");
  EXPECT_EQ(f.text(10, 1, 51), "    **  DEPOSIT **                                 ");
  EXPECT_EQ(f.text(10, 52, 8), "AMOUNT $");
  EXPECT_EQ(f.text(10, 60, 10), "   1234.50");
  EXPECT_EQ(f.text(14, 1, 9), "    MEMO ");
  EXPECT_EQ(f.text(14, 44, 17), " FILE RECORD NO. ");
  EXPECT_EQ(f.text(14, 61, 11), "          1");
  EXPECT_EQ(f.at(10, 1).attr, kNormalText);
  EXPECT_EQ(f.at(5, 0).attr, kReverseText);
  EXPECT_EQ(f.rowText(17), std::string(80, ' '));  // no memo key table here

  const Screen& q = h.waitScreen(h.findWait(kPrompt));
  EXPECT_EQ(q.rowText(18), std::string(80, ' '));
  EXPECT_EQ(q.text(20, 0, static_cast<int>(kPrompt.size())), kPrompt);
  EXPECT_EQ(q.at(20, 0).attr, kReverseText);

  EXPECT_EQ(h.readRegister("CHECKS.DBF"),
            (std::vector<Rec>{deposit("1234.50", "05/01/24", "SALARY")}));
  std::string CTO;
  h.run([&](Runtime& rt) {
    rt.tables.use("CHECKS");
    CTO = rt.tables.text(reg::CTO);
  });
  EXPECT_EQ(CTO, padRight(reg::kDepositMarker, reg::kCtoWidth));
}

}  // namespace
}  // namespace zx::test
