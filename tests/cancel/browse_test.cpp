// Browse-mode cancellation on the scripted terminal: the start question, paging, the slots,
// the actions and what reaches the register.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "cancel/cancel.h"
#include "tests/cancel/cancel_support.h"

namespace zx::test {
namespace {

using End = Harness::End;

constexpr std::string_view kActionsLine = "<E>XIT/SAVE, <N>EXT-10, <P>REVIOUS-10, <Q>UIT/ABANDON ";

void startAt(Harness& h, std::string_view answer) {
  h.type(answer);
  h.enter();
}

// Types the action letter (which fills the one-character field) and ends the form.
void act(Harness& h, std::string_view letter) {
  h.type(letter);
  h.press(key::kPgDn);
}

// The form as it was first shown for each READ: the cursor still in the action field.
std::vector<Screen> freshForms(const Harness& h) {
  std::vector<Screen> out;
  for (const Screen& s : h.term.waits())
    if (s.rowText(5).starts_with(kActionsLine) && s.row() == 5 && s.col() == 55) out.push_back(s);
  return out;
}

// The REC# column of a form.
std::vector<std::string> recColumn(const Screen& s) {
  std::vector<std::string> out;
  for (int r = 8; r <= 17; ++r) out.push_back(s.text(r, 1, 4));
  return out;
}

// The REC# column expected for a page starting at `s` of a register of `n` records.
std::vector<std::string> pageFrom(int s, int n) {
  std::vector<std::string> out;
  for (int k = 0; k < 10; ++k) {
    std::string number = std::to_string(s + k <= n ? s + k : 1);
    out.push_back(std::string(4 - number.size(), ' ') + number);
  }
  return out;
}

struct PagingCase {
  const char* name;
  int records;
  std::string start;    // typed at the start question ("" takes the default)
  std::string actions;  // one action per form shown, the last one leaves
  std::vector<int> pageStarts;
  friend void PrintTo(const PagingCase& c, std::ostream* os) { *os << c.name; }
};

class Paging : public ::testing::TestWithParam<PagingCase> {};

TEST_P(Paging, ShowsThePagesInTurn) {
  const PagingCase& pc = GetParam();
  Harness h;
  h.makeRegister("CHECKS.DBF", lowerCaseChecks(pc.records));
  startAt(h, pc.start);
  for (char a : pc.actions) act(h, std::string(1, a));
  ASSERT_EQ(h.runModule(CCANCLB, "CHECKS"), End::kReturned);

  std::vector<Screen> forms = freshForms(h);
  ASSERT_EQ(forms.size(), pc.pageStarts.size());
  for (std::size_t i = 0; i < forms.size(); ++i)
    EXPECT_EQ(recColumn(forms[i]), pageFrom(pc.pageStarts[i], pc.records)) << "form " << i;
  EXPECT_TRUE(h.rt->console.bell());
}

INSTANTIATE_TEST_SUITE_P(
    Browse, Paging,
    ::testing::Values(PagingCase{"From12", 25, "12", "NNPQ", {12, 16, 16, 6}},
                      PagingCase{"LowerCaseActions", 25, "12", "nnpq", {12, 16, 16, 6}},
                      PagingCase{"From3Previous", 25, "3", "PQ", {3, 1}},
                      PagingCase{"OverlappingLastPage", 25, "1", "NNNQ", {1, 11, 16, 16}},
                      PagingCase{"PreviousOnFirstPage", 25, "1", "PE", {1, 1}},
                      PagingCase{"DefaultShowsLastTen", 25, "", "Q", {16}},
                      PagingCase{"AboveLastPage", 25, "24", "0", {16}},
                      PagingCase{"ExactlyTen", 10, "7", "NPE", {1, 1, 1}},
                      PagingCase{"FewerThanTen", 7, "5", "NQ", {1, 1}}),
    [](const auto& instance) { return std::string(instance.param.name); });

// The heading line, the action line and the colours of the form.
TEST(Browse, FormLayout) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {check(101, "GROCER", "12.50", "03/05/24", "F", true)});
  startAt(h, "1");
  act(h, "Q");
  ASSERT_EQ(h.runModule(CCANCLB, "CHECKS"), End::kReturned);

  std::vector<Screen> forms = freshForms(h);
  ASSERT_EQ(forms.size(), 1u);
  const Screen& s = forms[0];
  EXPECT_EQ(s.text(2, 10, 61), "  CHECK & DEPOSIT CANCELLATION/EDIT ROUTINE  -  BROWSE MODE  ");
  EXPECT_EQ(s.at(2, 10).attr, kBlackOnWhite);
  EXPECT_EQ(s.at(3, 10).attr, kBlackOnWhite);
  EXPECT_EQ(s.at(1, 5).attr, kWhiteOnBlack);  // the box corner
  EXPECT_EQ(s.at(4, 75).attr, kWhiteOnBlack);
  EXPECT_EQ(s.rowText(5),
            rowWith({{0, kActionsLine}, {55, " "}, {57, " Then <PgDn> for Action "}}));
  EXPECT_EQ(s.rowText(7), rowWith({{1, "REC#"},
                                   {9, "No"},
                                   {25, "TO"},
                                   {45, "MEMO"},
                                   {58, "DATE"},
                                   {68, "AMOUNT"},
                                   {77, "CAN"}}));
  EXPECT_EQ(s.rowText(8), rowWith({{1, "   1"},
                                   {7, "   101"},
                                   {15, "GROCER                   "},
                                   {42, "F           "},
                                   {56, "03/05/24"},
                                   {66, "     12.50"},
                                   {78, "T"}}));
  // Input fields in the normal pair's enhanced colour, text in its standard colour.
  EXPECT_EQ(s.at(5, 55).attr, kBlackOnWhite);
  EXPECT_EQ(s.at(8, 78).attr, kBlackOnWhite);
  EXPECT_EQ(s.at(8, 15).attr, kBlackOnWhite);
  EXPECT_EQ(s.at(7, 1).attr, kWhiteOnBlack);
  // Slots past the end of the register: record number 1, zero, blanks, 0.00, false.
  EXPECT_EQ(
      s.rowText(9),
      rowWith(
          {{1, "   1"}, {7, "     0"}, {15, std::string(25, ' ')}, {66, "      0.00"}, {78, "F"}}));
}

// The start question and the ways out before any form.
TEST(Browse, StartQuestion) {
  Harness h;
  h.makeRegister("CHECKS.DBF", lowerCaseChecks(25));
  startAt(h, "0");
  ASSERT_EQ(h.runModule(CCANCLB, "CHECKS"), End::kReturned);
  const Screen& q = h.waitScreen(0);
  EXPECT_EQ(q.text(10, 0, 66),
            " AT WHAT FILE RECORD NUMBER DO YOU WISH TO START ? ( 0 TO EXIT )  ");
  EXPECT_EQ(q.text(10, 67, 10), "        25");  // the default: the record count
  EXPECT_TRUE(freshForms(h).empty());
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), lowerCaseChecks(25));
  EXPECT_TRUE(h.rt->console.bell());
}

// Keys typed on the forms and what reaches the register: the records the pages left with N, P
// or E wrote (upper-cased), the flags set, and the pages shown.
using Keys = std::vector<std::variant<std::string, int>>;
struct WriteCase {
  const char* name;
  int records;
  std::string start;
  Keys keys;
  int upperFrom, upperTo;  // the records written back upper-cased (0, 0: none)
  std::vector<int> canceled;
  std::vector<int> pageStarts;  // of each form shown
  friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class Writes : public ::testing::TestWithParam<WriteCase> {};

TEST_P(Writes, OnlyPagesLeftWithAMoveOrExit) {
  const WriteCase& wc = GetParam();
  Harness h;
  h.makeRegister("CHECKS.DBF", lowerCaseChecks(wc.records));
  startAt(h, wc.start);
  for (const auto& k : wc.keys) {
    if (const std::string* text = std::get_if<std::string>(&k))
      h.type(*text);
    else
      h.press(std::get<int>(k));
  }
  ASSERT_EQ(h.runModule(CCANCLB, "CHECKS"), End::kReturned);

  std::vector<Screen> forms = freshForms(h);
  ASSERT_EQ(forms.size(), wc.pageStarts.size());
  for (std::size_t i = 0; i < forms.size(); ++i)
    EXPECT_EQ(recColumn(forms[i]), pageFrom(wc.pageStarts[i], wc.records)) << "form " << i;
  std::vector<Rec> expected = lowerCaseChecks(wc.records);
  for (int r = wc.upperFrom; r >= 1 && r <= wc.upperTo; ++r)
    expected[r - 1] = upperCased(expected[r - 1]);
  for (int r : wc.canceled) expected[r - 1].can = true;
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), expected);
  EXPECT_TRUE(h.rt->console.bell());
}

INSTANTIATE_TEST_SUITE_P(
    Browse, Writes,
    ::testing::Values(
        // Q drops the page on the screen; pages left with N or P stay written, upper-cased:
        // record 12 canceled, the page left, on the next one (16-25 or 2-11) its first record
        // canceled, then abandoned.
        WriteCase{"QuitKeepsThePageLeftWithNext",
                  25,
                  "12",
                  Keys{"NT", key::kPgDn, "QT", key::kPgDn},
                  12,
                  21,
                  {12},
                  {12, 16}},
        WriteCase{"QuitKeepsThePageLeftWithPrevious",
                  25,
                  "12",
                  Keys{"PT", key::kPgDn, "QT", key::kPgDn},
                  12,
                  21,
                  {12},
                  {12, 2}},
        WriteCase{
            "QuitRightAfterEditsWritesNothing", 12, "1", Keys{"QTTT", key::kPgDn}, 0, 0, {}, {1}},
        // With 7 records, lines 8-10 are shown but never written, however they are edited.
        WriteCase{"SlotsPastTheEndAreNeverWritten",
                  7,
                  "3",
                  Keys{"N", key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kEnter,
                       key::kEnter, key::kEnter, "TTT", key::kPgDn, "E", key::kPgDn},
                  1,
                  7,
                  {},
                  {1, 1}}),
    [](const auto& instance) { return std::string(instance.param.name); });

// E writes the page: typed texts and every other text shown in upper case; no beep meanwhile.
TEST(Browse, ExitSavesInUpperCaseWithoutBell) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {check(101, "", "12.50", "", ""),
                                check(102, "phone co", "40.00", "03/06/24", "util")});
  startAt(h, "1");
  h.type("E");                             // the action; on to the first flag
  for (int i = 0; i < 11; ++i) h.enter();  // flags 2-10, REC#, to the check number
  h.type("777");
  h.enter();
  h.type("grocer");
  h.enter();
  h.type("food");
  h.enter();
  h.type("ab/cd/ef");  // fills the date; on to the amount
  h.type("99.99");
  h.press(key::kPgDn);
  bool bellDuringForm = true;
  h.term.onWait = [&](const Screen&) { bellDuringForm = bellDuringForm && !h.rt->console.bell(); };
  ASSERT_EQ(h.runModule(CCANCLB, "CHECKS"), End::kReturned);

  EXPECT_EQ(h.readRegister("CHECKS.DBF"),
            (std::vector<Rec>{check(777, "GROCER", "99.99", "AB/CD/EF", "FOOD"),
                              check(102, "PHONE CO", "40.00", "03/06/24", "UTIL")}));
  EXPECT_TRUE(bellDuringForm);
  EXPECT_EQ(h.term.beeps(), 0);
  EXPECT_TRUE(h.rt->console.bell());
}

// PgDn with no action shows the same page again, the edits kept, and they can still be saved.
TEST(Browse, NoActionRedrawsWithEditsKept) {
  Harness h;
  h.makeRegister("CHECKS.DBF", lowerCaseChecks(3));
  startAt(h, "1");
  h.enter();    // no action; on to the first flag
  h.type("T");  // record 1 canceled on the form
  h.press(key::kPgDn);
  act(h, "E");
  ASSERT_EQ(h.runModule(CCANCLB, "CHECKS"), End::kReturned);

  std::vector<Screen> forms = freshForms(h);
  ASSERT_EQ(forms.size(), 2u);
  EXPECT_EQ(recColumn(forms[1]), pageFrom(1, 3));
  EXPECT_EQ(forms[1].text(8, 78, 1), "T");
  EXPECT_EQ(forms[1].text(5, 55, 1), " ");
  std::vector<Rec> expected;
  for (const Rec& r : lowerCaseChecks(3)) expected.push_back(upperCased(r));
  expected[0].can = true;
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), expected);
}

// An empty register: the default answer 0 leaves; any other answer says so and leaves.
TEST(Browse, EmptyRegister) {
  for (std::string answer : {"", "5"}) {
    SCOPED_TRACE("answer '" + answer + "'");
    Harness h;
    h.makeRegister("CHECKS.DBF", {});
    startAt(h, answer);
    if (!answer.empty()) h.type(" ");  // the key after the message
    ASSERT_EQ(h.runModule(CCANCLB, "CHECKS"), End::kReturned);
    EXPECT_EQ(h.waitScreen(0).text(10, 67, 10), "         0");
    int message = h.findWait("The register has no records.");
    EXPECT_EQ(message >= 0, !answer.empty());
    EXPECT_TRUE(freshForms(h).empty());
    EXPECT_TRUE(h.readRegister("CHECKS.DBF").empty());
    EXPECT_TRUE(h.rt->console.bell());
  }
}

}  // namespace
}  // namespace zx::test
