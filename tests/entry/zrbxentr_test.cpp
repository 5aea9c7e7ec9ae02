// Check and charge entry on the scripted terminal: the proposals, the two screens, the append.
#include <gtest/gtest.h>

#include "entry/entry.h"
#include "tests/entry/entry_support.h"

namespace zx::test {
namespace {

using End = Harness::End;

constexpr std::string_view kNumberScreen = " Enter <0> to EXIT ";
constexpr std::string_view kDetailForm = "Enter <RETURN>";

// Leaves the module from the check number screen.
void leave(Harness& h) {
  h.type("0");
  h.enter();
}

struct ProposalCase {
  const char* name;
  std::vector<Rec> records;
  std::string number;  // as shown in the 7 positions of the check number field
  std::string date;    // as shown in the date field
  std::string recno;   // as shown in the 11 positions of the record number field
  std::int64_t storedNo;
  std::string storedDate;
};
void PrintTo(const ProposalCase& c, std::ostream* os) {
  *os << c.name;
}

class Proposal : public ::testing::TestWithParam<ProposalCase> {};

// Accepting the proposal and leaving every field as it is appends exactly what was proposed.
TEST_P(Proposal, ShownAndAppendedUnchanged) {
  const ProposalCase& pc = GetParam();
  Harness h;
  h.makeRegister("CHECKS.DBF", pc.records);
  h.enter();            // the proposed number
  h.press(key::kPgDn);  // the detail form as proposed
  leave(h);
  ASSERT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kReturned);

  const Screen& number = h.waitScreen(0);
  EXPECT_EQ(number.text(7, 12, 7), pc.number);
  int form = h.findWait(kDetailForm);
  ASSERT_GE(form, 0);
  EXPECT_EQ(h.waitScreen(form).text(7, 61, 8), pc.date);
  EXPECT_EQ(h.waitScreen(form).text(14, 51, 11), pc.recno);

  std::vector<Rec> expected = pc.records;
  expected.push_back(check(pc.storedNo, "", "0.00", pc.storedDate, ""));
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entry, Proposal,
    ::testing::Values(
        ProposalCase{"EmptyRegister", {}, "      1", "  /  /  ", "          1", 1, ""},
        ProposalCase{"DepositsAfterLastCheck",
                     {check(101, "GROCER", "12.50", "03/05/24", "F"),
                      check(102, "PHONE CO", "40.00", "03/06/24", "T"),
                      deposit("500.00", "03/07/24"), deposit("20.00", "03/08/24")},
                     "    103",
                     "03/08/24",
                     "          5",
                     103,
                     "03/08/24"},
        ProposalCase{"AllDeposits",
                     {deposit("500.00", "03/07/24"), deposit("20.00", "03/08/24")},
                     "      1",
                     "03/08/24",
                     "          3",
                     1,
                     "03/08/24"},
        ProposalCase{"ChecksOutOfNumberOrder",
                     {check(500, "RENT", "900.00", "03/01/24", "A"),
                      check(120, "GROCER", "12.50", "03/02/24", "F")},
                     "    121",
                     "03/02/24",
                     "          3",
                     121,
                     "03/02/24"},
        ProposalCase{
            "DateOfLastDepositProposed",
            {check(101, "GROCER", "12.50", "03/05/24", "F"), deposit("500.00", "03/09/24")},
            "    102",
            "03/09/24",
            "          3",
            102,
            "03/09/24"},
        // A record numbered 0 that is not a deposit written by deposit entry ends the search.
        ProposalCase{"ZeroNumberedChargeEndsTheSearch",
                     {check(101, "GROCER", "12.50", "03/05/24", "F"),
                      check(0, "BANK FEE", "3.00", "03/06/24", "B"), deposit("50.00", "03/07/24")},
                     "      1",
                     "03/07/24",
                     "          4",
                     1,
                     "03/07/24"}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(Entry, ZeroAtOnceAppendsNothing) {
  Harness h;
  const std::vector<Rec> records = {check(101, "GROCER", "12.50", "03/05/24", "F")};
  h.makeRegister("CHECKS.DBF", records);
  leave(h);
  EXPECT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kReturned);
  EXPECT_EQ(h.findWait(kDetailForm), -1);
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), records);
}

// Payee and memo typed in lower case are stored in upper case; the date is carried to the next
// item, the proposal follows the number just entered, and the record number rises.
TEST(Entry, ItemsOfOneVisit) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {deposit("500.00", "03/01/24")});
  h.type("230");
  h.enter();
  h.type("031524");  // fills the date field, on to the payee
  h.type("grocer");
  h.enter();
  h.type("12.50");
  h.enter();
  h.type("f");
  h.press(key::kPgDn);
  h.enter();  // proposed 231
  h.enter();  // the date typed for the item before
  h.type("Phone Co");
  h.enter();
  h.type("40");
  h.enter();
  h.type("t");
  h.press(key::kPgDn);
  leave(h);
  ASSERT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kReturned);

  EXPECT_EQ(proposedAt(h, kNumberScreen, 7, 12, 7),
            (std::vector<std::string>{"      1", "    231", "    232"}));
  EXPECT_EQ(proposedAt(h, kDetailForm, 7, 61, 8),
            (std::vector<std::string>{"03/01/24", "03/15/24"}));
  EXPECT_EQ(seenAt(h, kDetailForm, 14, 51, 11),
            (std::vector<std::string>{"          2", "          3"}));
  EXPECT_EQ(h.readRegister("CHECKS.DBF"),
            (std::vector<Rec>{deposit("500.00", "03/01/24"),
                              check(230, "GROCER", "12.50", "03/15/24", "F"),
                              check(231, "PHONE CO", "40.00", "03/15/24", "T")}));
}

// Esc on the number screen lets the number in the field decide; however the detail form ends,
// Esc included, the item is appended with what the fields hold.
TEST(Entry, EscOnDetailFormStillAppends) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {check(7, "GROCER", "1.00", "03/05/24")});
  h.press(key::kEsc);   // the proposed 8 stands
  h.press(key::kDown);  // past the date
  h.type("water co");
  h.press(key::kEsc);
  EXPECT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kExhausted);  // back on the number screen
  EXPECT_EQ(h.screen().text(7, 12, 7), "      9");
  EXPECT_EQ(h.readRegister("CHECKS.DBF"),
            (std::vector<Rec>{check(7, "GROCER", "1.00", "03/05/24"),
                              check(8, "WATER CO", "0.00", "03/05/24")}));
}

TEST(Entry, ScreensAsShown) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {check(41, "GROCER", "1.00", "03/05/24")});
  h.enter();
  h.press(key::kPgDn);
  leave(h);
  ASSERT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kReturned);

  const Screen& n = h.waitScreen(0);
  EXPECT_EQ(n.text(2, 10, 51), "       PERSONAL CHECK & CHARGES ENTRY ROUTINE      ");
  EXPECT_EQ(n.text(3, 10, 51), std::string(1, ' ') +
                                   "Your checking account register, kept to the cent" +
                                   std::string(2, ' '));
  EXPECT_EQ(n.at(2, 10).attr, kReverseText);
  EXPECT_EQ(n.at(3, 60).attr, kReverseText);
  EXPECT_EQ(n.text(7, 1, 11), " CHECK NO. ");
  EXPECT_EQ(n.text(7, 30, 19), " Enter <0> to EXIT ");
  EXPECT_EQ(n.at(7, 1).attr, kReverseText);
  EXPECT_EQ(n.at(7, 48).attr, kReverseText);
  EXPECT_EQ(n.rowText(17), std::string(80, ' '));

  const Screen& f = h.waitScreen(h.findWait(kDetailForm));
  EXPECT_EQ(f.text(7, 1, 11), " CHECK NO. ");
  EXPECT_EQ(f.text(7, 12, 7), "     42");
  EXPECT_EQ(f.text(7, 24, 37), "                               DATE  ");
  EXPECT_EQ(f.text(10, 1, 9), " PAY TO  ");
  EXPECT_EQ(f.text(10, 52, 8), "AMOUNT $");
  EXPECT_EQ(f.text(10, 60, 10), "      0.00");
  EXPECT_EQ(f.text(14, 1, 9), "    MEMO ");
  EXPECT_EQ(f.text(14, 34, 17), " FILE RECORD NO. ");
  EXPECT_EQ(f.text(14, 64, 14), "Enter <RETURN>");
  EXPECT_EQ(f.at(10, 1).attr, kNormalText);
  EXPECT_EQ(f.at(14, 64).attr, kNormalText);
  EXPECT_EQ(f.at(5, 0).attr, kReverseText);  // the box
  EXPECT_EQ(f.at(16, 79).attr, kReverseText);

  // The memo key table, in the reverse pair from column 0, nothing after its texts.
  const std::vector<std::string> table = {
      "KEY for MEMO/PURPOSE of Check ",
      "A - MORTGAGE PAYMENT     B - BANK CHARGES     C - CAR EXP., etc.",
      "D - DUES & PUBLICATIONS  F - FOOD STORE, etc. I - INSURANCE     ",
      "L - LEGAL EXPENSES       P - CREDIT CARD PYTS U - UTILITIES     ",
      "M - MOTORCYCLE EXP, etc. T - TELEPHONE        X - TAXES         ",
      "H - HOUSEHOLD EXP, etc.  Z - MEDICAL, etc.    $ - CASH ADV.     ",
      "For Other Items - Make a Notation....  ",
  };
  for (int i = 0; i < 7; ++i) {
    const int row = 17 + i;
    const int len = static_cast<int>(table[i].size());
    EXPECT_EQ(f.rowText(row), table[i] + std::string(80 - len, ' ')) << "row " << row;
    EXPECT_EQ(f.at(row, 0).attr, kReverseText) << "row " << row;
    EXPECT_EQ(f.at(row, len - 1).attr, kReverseText) << "row " << row;
    EXPECT_EQ(f.at(row, len).attr, kNormalText) << "row " << row;
  }
}

// The bell rings when a field fills on the number screen, and never on the detail form.
TEST(Entry, BellOnlyOnTheNumberScreen) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {});
  h.type("0000123");                    // fills the 7 positions: one beep
  h.type("031524");                     // fills the date
  h.type("ABCDEFGHIJKLMNOPQRSTUVWXY");  // fills the payee
  h.enter();                            // the amount as proposed
  h.type("ABCDEFGHIJKL");               // fills the memo
  h.press(key::kPgDn);
  leave(h);
  ASSERT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kReturned);
  EXPECT_EQ(h.term.beeps(), 1);
  EXPECT_EQ(h.readRegister("CHECKS.DBF"),
            (std::vector<Rec>{
                check(123, "ABCDEFGHIJKLMNOPQRSTUVWXY", "0.00", "03/15/24", "ABCDEFGHIJKL")}));
}

// A check number wider than NO is refused with a message and asked again; nothing is stored.
// The proposal after check 999999 does not fit either.
TEST(Entry, NumberTooWideIsRefused) {
  struct Case {
    std::int64_t lastNo;
    std::string keys;  // on the number screen
    std::string proposal;
  };
  for (const Case& tc : {Case{101, "1234567", "    102"}, Case{101, "-123456", "    102"},
                         Case{999999, "\r", "1000000"}}) {
    SCOPED_TRACE(tc.keys);
    Harness h;
    const std::vector<Rec> records = {check(tc.lastNo, "GROCER", "12.50", "03/05/24", "F")};
    h.makeRegister("CHECKS.DBF", records);
    h.type(tc.keys);  // seven positions fill the field; Enter takes the proposal
    h.type("55");
    h.enter();
    h.press(key::kPgDn);
    leave(h);
    ASSERT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kReturned);

    int refused = h.findWait("Check number too large for the register (at most 6 positions)");
    ASSERT_GE(refused, 0);
    const Screen& s = h.waitScreen(refused);
    EXPECT_EQ(s.at(9, 2).attr, kReverseText);
    EXPECT_EQ(s.text(7, 12, 7), tc.proposal);  // the proposal again
    int form = h.findWait(kDetailForm);
    ASSERT_GT(form, refused);
    EXPECT_EQ(h.waitScreen(form).rowText(9).find("too large"), std::string::npos);

    std::vector<Rec> expected = records;
    expected.push_back(check(55, "", "0.00", "03/05/24"));
    EXPECT_EQ(h.readRegister("CHECKS.DBF"), expected);
  }
}

// An amount typed wider than the variable is refused at the key: the check appended holds what
// the field showed, however the form was ended.
TEST(Entry, AnAmountTooWideForTheFieldIsRefusedAtTheKey) {
  for (int end : {key::kPgDn, key::kCtrlW, key::kEsc}) {
    SCOPED_TRACE(end);
    Harness h;
    h.makeRegister("CHECKS.DBF", {check(101, "GROCER", "12.50", "03/05/24", "F")});
    h.enter();  // the proposed number 102
    h.enter();  // the date
    h.type("POWER CO");
    h.enter();
    h.type("99999999");  // eight integer digits: the last one is refused
    h.press(end);
    leave(h);
    ASSERT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kReturned);
    // The waits for the eighth digit and for the ending key show the same seven digits.
    int typed = h.findWait("9999999 ");
    ASSERT_GE(typed, 0);
    EXPECT_EQ(h.waitScreen(typed).text(10, 60, 10), "9999999   ");
    EXPECT_EQ(h.waitScreen(typed + 1).text(10, 60, 10), "9999999   ");
    EXPECT_EQ(h.readRegister("CHECKS.DBF").back(),
              check(102, "POWER CO", "9999999.00", "03/05/24", ""));
  }
}

// A register with narrower fields than the template's: the refusals name its own limits.
TEST(Entry, RefusalsNameTheRegistersOwnLimits) {
  Harness h;
  makeNarrowRegister(h, "NARROW.DBF", {check(101, "GROCER", "12.50", "03/05/24", "F")});
  h.type("1234");  // fits the check number variable, not NO
  h.enter();
  h.type("55");
  h.enter();
  h.enter();
  h.enter();
  h.type("12345.67");  // fits the amount variable, not AMT
  h.press(key::kPgDn);
  h.enter();
  h.enter();
  h.type("123.45");
  h.press(key::kPgDn);
  leave(h);
  ASSERT_EQ(h.runModule(ZRBXENTR, "NARROW"), End::kReturned);
  EXPECT_GE(h.findWait(" Check number too large for the register (at most 3 positions) "), 0);
  EXPECT_GE(h.findWait(" Amount too large for the register (at most 999.99) "), 0);
  EXPECT_EQ(h.readRegister("NARROW.DBF").back(), check(55, "", "123.45", "03/05/24", ""));
}

// A key a number field refuses changes nothing, the editor's state included: the number typed
// after it still replaces the proposal, at the check number as in the amount.
TEST(Entry, ARefusedFirstKeyLeavesTheProposalToTheNextKey) {
  Harness h;
  const std::vector<Rec> records = {check(7, "GROCER", "12.50", "03/05/24", "F")};
  h.makeRegister("CHECKS.DBF", records);
  h.type("x5");
  h.enter();
  h.enter();  // the date
  h.enter();  // the payee
  h.type("x12.5");
  h.press(key::kPgDn);
  leave(h);
  ASSERT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kReturned);
  std::vector<Rec> expected = records;
  expected.push_back(check(5, "", "12.50", "03/05/24", ""));
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), expected);
  EXPECT_EQ(h.term.beeps(), 2);  // the two x
}

// A negative amount a narrow register cannot hold is refused with the bound it passed.
TEST(Entry, ANegativeAmountIsRefusedWithTheLowerBound) {
  Harness h;
  makeNarrowRegister(h, "NARROW.DBF", {check(101, "GROCER", "12.50", "03/05/24", "F")});
  h.enter();
  h.enter();
  h.enter();
  h.type("-999.99");
  h.press(key::kPgDn);
  h.enter();
  h.enter();
  h.type("-99.99");
  h.press(key::kPgDn);
  leave(h);
  ASSERT_EQ(h.runModule(ZRBXENTR, "NARROW"), End::kReturned);
  EXPECT_GE(h.findWait(" Amount too small for the register (at least -99.99) "), 0);
  EXPECT_LT(h.findWait("at most 999.99"), 0);
  EXPECT_EQ(h.readRegister("NARROW.DBF").back(), check(102, "", "-99.99", "03/05/24", ""));
}

// The accented letters with a capital in code page 437 are stored as capitals too; the others
// stay as typed.
TEST(Entry, AccentedPayeeAndMemoAreStoredUpper) {
  Harness h;
  const std::vector<Rec> records = {check(7, "GROCER", "12.50", "03/05/24", "F")};
  h.makeRegister("CHECKS.DBF", records);
  h.enter();
  h.enter();
  h.type("Caf\x82 M\x81ller \x85");  // Café Müller à
  h.enter();
  h.enter();
  h.type("\xa4\x84\x94");  // ñäö
  h.press(key::kPgDn);
  leave(h);
  ASSERT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kReturned);
  EXPECT_EQ(h.readRegister("CHECKS.DBF").back(),
            check(8, "CAF\x90 M\x9aLLER \x85", "0.00", "03/05/24", "\xa5\x8e\x99"));
}

// A character the code page lacks cannot be stored in a field of the register: the key beeps
// and changes nothing.
TEST(Entry, AFieldRefusesACharacterTheCodePageLacksWithABeep) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {check(7, "GROCER", "12.50", "03/05/24", "F")});
  h.enter();
  h.enter();
  h.press(key::foreign(U'\u20ac'));
  h.type("5 CAFE");
  h.press(key::kPgDn);
  h.type("0\r");
  ASSERT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kReturned);
  EXPECT_EQ(h.term.beeps(), 1);
  EXPECT_EQ(h.readRegister("CHECKS.DBF").back(), check(8, "5 CAFE", "0.00", "03/05/24", ""));
}

}  // namespace
}  // namespace zx::test
