// Record correction on the scripted terminal: the record number question, the form, the rewrite.
#include <gtest/gtest.h>

#include "entry/entry.h"
#include "tests/entry/entry_support.h"

namespace zx::test {
namespace {

using End = Harness::End;

constexpr std::string_view kQuestion = "FILE RECORD NUMBER OF CHECK/DEPOSIT ? (0 to EXIT) ";
constexpr std::string_view kForm = " CANCELED (T/F) ? ";

const std::vector<Rec> kRegister = {
    check(101, "GROCER", "12.50", "03/05/24", "F", true),
    deposit("500.00", "03/06/24", "PAY", true),
    check(102, "PHONE CO", "40.00", "03/07/24", "T"),
};

void leave(Harness& h) {
  h.type("0");
  h.enter();
}

// The record number question shown just before the user left.
const Screen& lastQuestion(const Harness& h) {
  return h.waitScreen(h.waits() - 2);
}

TEST(Edit, EnterSelectsTheLastRecordAndTheScreens) {
  Harness h;
  h.makeRegister("CHECKS.DBF", kRegister);
  h.enter();
  h.press(key::kPgDn);
  leave(h);
  ASSERT_EQ(h.runModule(ZRBXEDIT, "CHECKS"), End::kReturned);

  const Screen& q = h.waitScreen(0);
  EXPECT_EQ(q.text(1, 10, 60), "  PERSONAL CHECK REGISTER DATA CORRECTION/EDITING ROUTINE   ");
  EXPECT_EQ(q.text(2, 10, 60), std::string(1, ' ') +
                                   "Your checking account register - every cent accounted for" +
                                   std::string(2, ' '));
  EXPECT_EQ(q.at(1, 10).attr, kReverseText);
  EXPECT_EQ(q.at(2, 69).attr, kReverseText);
  EXPECT_EQ(q.text(4, 0, 50), kQuestion);
  EXPECT_EQ(q.at(4, 0).attr, kReverseText);
  EXPECT_EQ(q.at(4, 49).attr, kReverseText);
  EXPECT_EQ(q.text(4, 51, 10), "         3");

  const int form = h.findWait(kForm);
  ASSERT_GE(form, 0);
  const Screen& f = h.waitScreen(form);
  EXPECT_EQ(f.text(4, 0, 50), kQuestion);  // the question stays visible
  EXPECT_EQ(f.text(7, 1, 19), " CHECK/DEPOSIT NO. ");
  EXPECT_EQ(f.text(7, 20, 6), "   102");
  EXPECT_EQ(f.text(7, 31, 29), "                       DATE  ");
  EXPECT_EQ(f.text(7, 60, 8), "03/07/24");
  EXPECT_EQ(f.text(10, 1, 9), " PAY TO  ");
  EXPECT_EQ(f.text(10, 10, 25), "PHONE CO                 ");
  EXPECT_EQ(f.text(10, 52, 8), "AMOUNT $");
  EXPECT_EQ(f.text(10, 60, 10), "     40.00");
  EXPECT_EQ(f.text(14, 1, 9), "    MEMO ");
  EXPECT_EQ(f.text(14, 10, 12), "T           ");
  EXPECT_EQ(f.text(14, 47, 18), " CANCELED (T/F) ? ");
  EXPECT_EQ(f.text(14, 66, 1), "F");
  EXPECT_EQ(f.at(7, 1).attr, kNormalText);
  EXPECT_EQ(f.at(14, 47).attr, kNormalText);
  EXPECT_EQ(f.at(5, 0).attr, kReverseText);
  // The memo key table, its first row without the trailing blank.
  EXPECT_EQ(f.text(17, 0, 30), "KEY for MEMO/PURPOSE of Check ");
  EXPECT_EQ(f.at(17, 28).attr, kReverseText);
  EXPECT_EQ(f.at(17, 29).attr, kNormalText);
  EXPECT_EQ(f.text(18, 0, 64), "A - MORTGAGE PAYMENT     B - BANK CHARGES     C - CAR EXP., etc.");
  EXPECT_EQ(f.text(23, 0, 39), "For Other Items - Make a Notation....  ");
  EXPECT_EQ(f.at(23, 38).attr, kReverseText);

  EXPECT_EQ(h.readRegister("CHECKS.DBF"), kRegister);
  EXPECT_EQ(h.screen().rowText(4), std::string(80, ' '));  // cleared on the way out
}

// Empty register: 0 is proposed and Enter leaves; any other number is refused.
TEST(Edit, EmptyRegisterShowsZeroAndEnterLeaves) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {});
  h.type("1");
  h.enter();
  h.enter();
  ASSERT_EQ(h.runModule(ZRBXEDIT, "CHECKS"), End::kReturned);
  EXPECT_EQ(h.waitScreen(0).text(4, 51, 10), "         0");
  const int refused = h.findWait("The register has no records yet");
  ASSERT_GE(refused, 0);
  EXPECT_EQ(h.waitScreen(refused).text(4, 51, 10), "         0");
  EXPECT_FALSE(everShown(h, kForm));
  EXPECT_TRUE(h.readRegister("CHECKS.DBF").empty());
}

// Each pass rewrites the record with what the form holds, however it ends, and the next
// question proposes the last record again.
struct CorrectionCase {
  const char* name;
  std::string keys;  // after the record number and Enter, up to the end of the form
  std::size_t index;
  Rec after;
};
void PrintTo(const CorrectionCase& c, std::ostream* os) {
  *os << c.name;
}

class Correction : public ::testing::TestWithParam<CorrectionCase> {};

TEST_P(Correction, RewritesTheRecord) {
  const CorrectionCase& cc = GetParam();
  Harness h;
  std::vector<Rec> records = kRegister;
  records.push_back(check(103, "water co", "9.99", "03/08/24", "u"));
  records.push_back(
      check(104, "caf\x82 M\x81ller", "1.00", "03/09/24", "\x87\x86\x91\xa4\x84\x94 \x85\xe1"));
  h.makeRegister("CHECKS.DBF", records);
  h.type(std::to_string(cc.index + 1));
  h.enter();
  h.type(cc.keys);
  leave(h);
  ASSERT_EQ(h.runModule(ZRBXEDIT, "CHECKS"), End::kReturned);

  records[cc.index] = cc.after;
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), records);
  EXPECT_EQ(lastQuestion(h).text(4, 51, 10), "         5");
}

Rec renumbered(Rec r, std::int64_t no) {
  r.no = no;
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Edit, Correction,
    ::testing::Values(
        // Down to the flag past number, date, payee, amount, memo; F fills it and ends the form.
        CorrectionCase{"ClearTheCanceledFlag", "\r\r\r\r\rF", 0,
                       check(101, "GROCER", "12.50", "03/05/24", "F", false)},
        CorrectionCase{"DepositBecomesACheck", "123\x17", 1,
                       renumbered(deposit("500.00", "03/06/24", "PAY", true), 123)},
        CorrectionCase{"LowerCaseStoredUpper", "\x17", 3,
                       check(103, "WATER CO", "9.99", "03/08/24", "U")},
        // é ü ç å æ ñ ä ö have capitals in code page 437; à and ß have none and stay.
        CorrectionCase{"AccentedLettersStoredUpper", "\x17", 4,
                       check(104, "CAF\x90 M\x9aLLER", "1.00", "03/09/24",
                             "\x80\x8f\x92\xa5\x8e\x99 \x85\xe1")},
        // A refused first key leaves the first-key rule: 9 still replaces the number.
        CorrectionCase{"ARefusedFirstKeyLeavesTheRule", "x9\x17", 0,
                       check(9, "GROCER", "12.50", "03/05/24", "F", true)},
        CorrectionCase{"EscStillRewrites", "77\x1b", 3,
                       check(77, "WATER CO", "9.99", "03/08/24", "U")}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A record number the register does not have: a message, the question again, nothing written.
TEST(Edit, OutOfRangeNumbersAreRefused) {
  for (const char* typed : {"-1", "4", "999999"}) {
    SCOPED_TRACE(typed);
    Harness h;
    h.makeRegister("CHECKS.DBF", kRegister);
    h.type(typed);
    h.enter();
    leave(h);
    ASSERT_EQ(h.runModule(ZRBXEDIT, "CHECKS"), End::kReturned);
    EXPECT_FALSE(h.error().has_value());
    const int refused = h.findWait("Record number out of range (1 to 3)");
    ASSERT_GE(refused, 0);
    EXPECT_EQ(h.waitScreen(refused).at(6, 2).attr, kReverseText);
    EXPECT_EQ(h.waitScreen(refused).text(4, 51, 10), "         3");
    EXPECT_FALSE(everShown(h, kForm));
    EXPECT_EQ(h.readRegister("CHECKS.DBF"), kRegister);
  }
}

// A register with a narrower AMT (N6.2): an amount typed wider than it is refused at the key,
// and the record gets exactly what the field showed, not the digits typed after a refusal.
TEST(Edit, AnAmountWiderThanANarrowRegistersFieldIsRefusedAtTheKey) {
  Harness h;
  makeNarrowRegister(h, "NARROW.DBF", {check(101, "GROCER", "12.50", "03/05/24", "F")});
  h.enter();  // record 1
  h.enter();  // check number
  h.enter();  // date
  h.enter();  // payee
  h.type("12345.67");
  h.press(key::kCtrlW);
  leave(h);
  ASSERT_EQ(h.runModule(ZRBXEDIT, "NARROW"), End::kReturned);
  EXPECT_EQ(h.waitScreen(h.waits() - 3).text(10, 60, 6), "123.67");
  EXPECT_EQ(h.readRegister("NARROW.DBF"),
            std::vector<Rec>{check(101, "GROCER", "123.67", "03/05/24", "F")});
  EXPECT_EQ(h.term.beeps(), 2);
}

}  // namespace
}  // namespace zx::test
