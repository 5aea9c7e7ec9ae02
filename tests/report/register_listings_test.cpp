// The register listings: which records each shows, in which order and on which rows, the
// record line, the closing prompts and the stop on a full screen.
#include <gtest/gtest.h>

#include "report/report.h"
#include "runtime/files/dbf.h"
#include "tests/report/report_support.h"

namespace zx::test {
namespace {

// The blanks at both ends belong to these prompts: the tests compare as many columns from column 0
// as the string is long, so trimming one would weaken or break the check.
const std::string kFullClosing =
    "              ( Press <SPACE-BAR> to return to Main Menu )          ";
const std::string kUncClosing = "   (  Press <SPACE-BAR> to return to the Main Menu )    ";
const std::string kEndClosing = "   (  Press <SPACE-BAR> to return to Menu )    ";

struct ListingCase {
  const char* name;
  Module module;
  std::vector<Rec> records;
  // Record numbers count from 1, so number n is compared with records[n - 1]. An empty list means
  // that no record line is expected.
  std::vector<int> shown;  // record numbers, in the order listed
  int firstRow;            // row of the first record line
  std::string closing;
};
// Shown by its name in the test listing.
void PrintTo(const ListingCase& c, std::ostream* os) {
  *os << c.name;
}

// Works on its own copy of the records and hands that back. Numbers count from 1, and at() throws
// for 0 or for a number past the end instead of changing memory outside the vector.
std::vector<Rec> withCanceled(std::vector<Rec> recs, const std::vector<int>& canceled) {
  for (int n : canceled) recs.at(n - 1).can = true;
  return recs;
}

// Both ends are included, so numbers(15, 25) gives eleven values; a start above the end gives an
// empty list.
std::vector<int> numbers(int from, int to) {
  std::vector<int> v;
  for (int i = from; i <= to; ++i) v.push_back(i);
  return v;
}

// Records 3 and 4 are the canceled ones, so the uncanceled listing is expected to show 1, 2 and 5.
// The deposits and the negative check number must not keep a record out of a listing.
std::vector<Rec> checksAndDeposits() {
  return {check(101, "GROCER", "12.50", "03/05/24", "F"), deposit("500.00", "03/06/24", "PAY"),
          check(102, "RENT", "300.00", "03/07/24", "H", true), deposit("40.00", "", "", true),
          check(-3, "ODD", "7.00")};
}

// Fixture for the parameterized cases, which googletest names Report/Listings. The plain TEST
// cases below form a separate suite called Listings, so the two kinds do not clash over the
// fixture class.
class Listings : public testing::TestWithParam<ListingCase> {};

// Lists that fit on the first screen: every record line exact, in order, with the closing
// prompt two lines below the last one and nothing between.
TEST_P(Listings, ShowTheirRecordsOnceInRecordOrder) {
  const ListingCase& c = GetParam();
  Harness h;
  h.makeRegister("CHECKS.DBF", c.records);
  h.type(" ");
  ASSERT_EQ(h.runModule(c.module, "CHECKS"), Harness::End::kReturned);
  ASSERT_EQ(h.waits(), 1u);  // no stop before the closing prompt
  const Screen& s = h.waitScreen(0);
  int row = c.firstRow;
  // The record line takes 79 columns and the added blank is the 80th of the screen row. After the
  // loop, row is the line below the last record, or still firstRow when nothing is listed.
  for (int n : c.shown) EXPECT_EQ(s.rowText(row++), recordLine(n, c.records.at(n - 1)) + " ");
  EXPECT_EQ(trimmedRow(s, row), "") << "one empty line before the prompt";
  EXPECT_EQ(s.text(row + 1, 0, static_cast<int>(c.closing.size())), c.closing);
  EXPECT_EQ(s.at(row + 1, 0).attr, kReverse);
  // For an empty list this looks at the blank row where the first record would have stood; it too
  // must be outside the reverse video of the prompt.
  EXPECT_EQ(s.at(c.firstRow, 0).attr, kNormal);
}

INSTANTIATE_TEST_SUITE_P(
    Report, Listings,
    testing::Values(
        ListingCase{"whole_11", CHFLIST, someChecks(11), numbers(1, 11), 7, kFullClosing},
        ListingCase{"whole_5", CHFLIST, someChecks(5), numbers(1, 5), 7, kFullClosing},
        ListingCase{"whole_empty", CHFLIST, {}, {}, 7, kFullClosing},
        ListingCase{"whole_with_deposits", CHFLIST, checksAndDeposits(), numbers(1, 5), 7,
                    kFullClosing},
        ListingCase{"uncanceled_mixed", UNCLIST, checksAndDeposits(), {1, 2, 5}, 9, kUncClosing},
        ListingCase{"uncanceled_11",
                    UNCLIST,
                    withCanceled(someChecks(11), {2, 3, 11}),
                    {1, 4, 5, 6, 7, 8, 9, 10},
                    9,
                    kUncClosing},
        ListingCase{"uncanceled_5", UNCLIST, someChecks(5), numbers(1, 5), 9, kUncClosing},
        ListingCase{"uncanceled_all_canceled",
                    UNCLIST,
                    withCanceled(someChecks(5), {1, 2, 3, 4, 5}),
                    {},
                    9,
                    kUncClosing},
        ListingCase{"end_25", CHLIST2, someChecks(25), numbers(15, 25), 5, kEndClosing},
        ListingCase{"end_12", CHLIST2, someChecks(12), numbers(2, 12), 5, kEndClosing},
        ListingCase{"end_11", CHLIST2, someChecks(11), numbers(1, 11), 5, kEndClosing},
        ListingCase{"end_5", CHLIST2, someChecks(5), numbers(1, 5), 5, kEndClosing},
        ListingCase{"end_empty", CHLIST2, {}, {}, 5, kEndClosing}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(Listings, RecordLineIsSeventyNineCharacters) {
  Harness h;
  Rec r = check(4711, "HARDWARE STORE", "1234.56", "12/31/23", "HOME", true);
  h.makeRegister("CHECKS.DBF", {r});
  h.type(" ");
  ASSERT_EQ(h.runModule(CHFLIST, "CHECKS"), Harness::End::kReturned);
  const std::string line = h.waitScreen(0).rowText(7);
  EXPECT_EQ(line,
            "      1    4711 HARDWARE STORE               1234.56 12/31/23 HOME         .T.  ");
  // Trimming removes the blank that ends the last field as well as the 80th column, leaving 78
  // characters; adding one back gives the 79 of the record line.
  EXPECT_EQ(trimRight(line).size() + 1, 79u);  // the last field's blank ends it
}

// A register another program wrote with a wider payee field: a record line wider than the
// screen goes on at the start of the next row, as the activity report's lines do, and the stop
// on a full screen counts the rows, so that no row scrolls away unseen.
constexpr int kWide = 45;  // lines of 99 columns

void makeWideRegister(Harness& h, const std::vector<Rec>& recs) {
  dbf::Table::create(h.drive() / "WIDE.DBF",
                     dbf::makeHeader({{"NO", 'N', 6},
                                      {"CTO", 'C', kWide},
                                      {"AMT", 'N', 10, 2},
                                      {"DATE", 'C', 8},
                                      {"MEMO", 'C', 12},
                                      {"CAN", 'L', 1}}),
                     "WIDE.DBF");
  h.run([&](Runtime& rt) {
    rt.tables.use("WIDE");
    for (const Rec& r : recs) {
      rt.tables.appendBlank();
      rt.tables.replace({{"NO", Decimal::integer(r.no, 6)},
                         {"CTO", r.cto},
                         {"AMT", Decimal::parse(r.amt).value()},
                         {"DATE", r.date},
                         {"MEMO", r.memo},
                         {"CAN", false}});
    }
    rt.tables.close();
  });
}

// Record `recno`'s line on rows `row` and `row` + 1.
void showsWide(const Screen& s, int row, int recno, const std::vector<Rec>& recs) {
  const std::string line = recordLine(recno, recs.at(std::size_t(recno - 1)), kWide);
  EXPECT_EQ(s.rowText(row), line.substr(0, 80)) << "record " << recno;
  EXPECT_EQ(s.rowText(row + 1), padRight(line.substr(80), 80)) << "record " << recno;
}

TEST(Listings, AWideLineIsCarriedOntoTheNextRow) {
  struct Case {
    Module module;
    int top;  // the row of the first record line
  };
  for (const Case& c : {Case{CHFLIST, 7}, Case{UNCLIST, 9}}) {
    Harness h;
    const std::vector<Rec> recs = someChecks(19);
    makeWideRegister(h, recs);
    h.type("  ");
    ASSERT_EQ(h.runModule(c.module, "WIDE"), Harness::End::kReturned);
    ASSERT_EQ(h.waits(), 2u);  // one stop, then the closing prompt
    const Screen& first = h.waitScreen(0);
    const int fit = (Screen::kRows - c.top) / 2;  // whole lines of two rows
    for (int i = 1; i <= fit; ++i) showsWide(first, c.top + 2 * (i - 1), i, recs);
    const Screen& last = h.waitScreen(1);
    const int at = rowWith(
        last, padLeft(std::to_string(fit + 1), 7) + "     " + std::to_string(100 + fit + 1));
    ASSERT_GE(at, 0);
    for (int i = fit + 1; i <= 19; ++i) showsWide(last, at + 2 * (i - fit - 1), i, recs);
  }
  // The end of the register (menu choice 7) likewise.
  Harness h;
  const std::vector<Rec> recs = someChecks(3);
  makeWideRegister(h, recs);
  h.type(" ");
  ASSERT_EQ(h.runModule(CHLIST2, "WIDE"), Harness::End::kReturned);
  for (int i = 1; i <= 3; ++i) showsWide(h.waitScreen(0), 5 + 2 * (i - 1), i, recs);
}

TEST(Listings, DeletionMarkIsShown) {
  Harness h;
  std::vector<Rec> recs = someChecks(3);
  h.makeRegister("CHECKS.DBF", recs);
  markDeleted(h.drive() / "CHECKS.DBF", 2);
  h.type(" ");
  ASSERT_EQ(h.runModule(CHFLIST, "CHECKS"), Harness::End::kReturned);
  std::string marked = recordLine(2, recs[1]) + " ";
  // The record number ends in column 6, column 7 stays blank and the mark stands in column 8. The
  // rest of the line must be the same as for an unmarked record.
  marked[8] = '*';
  EXPECT_EQ(h.waitScreen(0).rowText(8), marked);
  EXPECT_EQ(h.waitScreen(0).rowText(9), recordLine(3, recs[2]) + " ");
}

struct BannerCase {
  Module module;
  std::vector<std::pair<int, std::string>> lines;  // row 2, 3... texts at column 10 or 5/12
  // Runs parallel to lines: cols[i] is the column where the text of lines[i] starts, so both need
  // the same length.
  std::vector<int> cols;
};

TEST(Listings, Banners) {
  const std::vector<BannerCase> cases = {
      {CHFLIST,
       {{2, "       CHECK REGISTER FILE LISTING ROUTINE.       "},
        {5, " WHEN SCREEN FILLS, PRESS <SPACE-BAR> TO GET NEXT SCREENFUL... "}},
       {10, 5}},
      {UNCLIST,
       {{2, "         CHECK REGISTER FILE LISTING ROUTINE.       "},
        {5, " FOR LISTING UNCANCELED ITEMS ONLY. "},
        {7, " WHEN SCREEN FILLS, PRESS <SPACE-BAR> FOR NEXT SCREENFUL... "}},
       {10, 12, 5}},
      {CHLIST2, {{2, "        CHECK REGISTER FILE END LISTING ROUTINE.        "}}, {10}},
  };
  for (const BannerCase& b : cases) {
    Harness h;
    // Two records keep the listing on one screen, so the first wait is the closing one and the
    // banner has not scrolled away.
    h.makeRegister("CHECKS.DBF", someChecks(2));
    h.type(" ");
    ASSERT_EQ(h.runModule(b.module, "CHECKS"), Harness::End::kReturned);
    const Screen& s = h.waitScreen(0);
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
      auto [row, text] = b.lines[i];
      EXPECT_EQ(s.text(row, b.cols[i], static_cast<int>(text.size())), text);
      EXPECT_EQ(s.at(row, b.cols[i]).attr, kReverse);
    }
    // The notice line under the title, as wide as it, in the same pair.
    const int width = static_cast<int>(b.lines[0].second.size());
    // The title starts at column 10 in every case. A title of 50 characters covers columns 10 to
    // 59, so column 60 must already be outside the strip.
    EXPECT_EQ(s.at(3, 10).attr, kReverse);
    EXPECT_EQ(s.at(3, 10 + width - 1).attr, kReverse);
    EXPECT_NE(s.at(3, 10 + width).attr, kReverse);
  }
}

// A listing longer than a screen stops, with nothing written, each time the screen is full;
// any key goes on; nothing is lost between screenfuls.
TEST(Listings, StopsOnAFullScreen) {
  Harness h;
  std::vector<Rec> recs = someChecks(60);
  h.makeRegister("CHECKS.DBF", recs);
  h.type("x");  // other keys than the space bar go on too
  h.press(key::kEnter);
  h.type(" ");
  ASSERT_EQ(h.runModule(CHFLIST, "CHECKS"), Harness::End::kReturned);
  // Two full screens and the closing prompt, one wait for each of the three keys queued above.
  ASSERT_EQ(h.waits(), 3u);

  const Screen& first = h.waitScreen(0);  // records 1-18 on rows 7-24
  for (int r = 7; r <= 24; ++r) EXPECT_EQ(first.rowText(r), recordLine(r - 6, recs[r - 7]) + " ");
  // The banner is still on this screen with PRESS in capitals, so the search relies on the mixed
  // case of the closing prompt.
  EXPECT_EQ(rowWith(first, "Press"), -1) << "no prompt at a stop";

  const Screen& second = h.waitScreen(1);  // the last line seen stays on top: 18, then 19-42
  // The 24 new lines scroll the screen until record 18 has moved from row 24 to row 0, and row 24
  // holds record 42.
  for (int r = 0; r <= 24; ++r)
    EXPECT_EQ(second.rowText(r), recordLine(18 + r, recs[17 + r]) + " ") << "row " << r;

  const Screen& last = h.waitScreen(2);  // 43-60, then the closing prompt
  // Eighteen records, an empty line and the prompt scroll the screen by 20 rows: record 42 goes
  // from row 24 to row 4, so 43 is on row 5 and 60 on row 22.
  EXPECT_EQ(last.rowText(22), recordLine(60, recs[59]) + " ");
  EXPECT_EQ(last.rowText(5), recordLine(43, recs[42]) + " ");
  EXPECT_EQ(trimmedRow(last, 23), "");
  EXPECT_EQ(last.text(24, 0, static_cast<int>(kFullClosing.size())), kFullClosing);
}

TEST(Listings, EscAtAStopAsksToTerminate) {
  struct Case {
    int answer;
    Harness::End end;
  };
  for (Case c : {Case{'Y', Harness::End::kQuit}, Case{'N', Harness::End::kReturned}}) {
    Harness h;
    // Thirty records overflow the 18 rows of the first screen, so Esc arrives at a stop and not at
    // the closing prompt. After N, the space still queued must bring the listing to its normal
    // return.
    h.makeRegister("CHECKS.DBF", someChecks(30));
    h.press(key::kEsc);
    h.press(c.answer);
    h.type(" ");
    ASSERT_EQ(h.runModule(CHFLIST, "CHECKS"), c.end);
    EXPECT_GE(h.findWait("Terminate"), 0);
    if (c.end == Harness::End::kQuit) {
      EXPECT_EQ(h.quitStatus(), 0);
    }
  }
}

TEST(Listings, UncanceledListingStopsToo) {
  Harness h;
  std::vector<Rec> recs = someChecks(40);
  // Even indexes are odd record numbers, so records 1, 3, ... 39 are canceled.
  for (int i = 0; i < 40; i += 2) recs[i].can = true;  // 20 uncanceled: 2, 4, ... 40
  h.makeRegister("CHECKS.DBF", recs);
  h.type("  ");
  ASSERT_EQ(h.runModule(UNCLIST, "CHECKS"), Harness::End::kReturned);
  // The stop depends on the lines shown, not the records read: 16 lines reach record 32. The last
  // four, the empty line and the prompt then scroll six rows, which puts 34 on row 19 and 40 on
  // row 22.
  ASSERT_EQ(h.waits(), 2u);
  const Screen& first = h.waitScreen(0);  // 16 lines on rows 9-24
  EXPECT_EQ(first.rowText(9), recordLine(2, recs[1]) + " ");
  EXPECT_EQ(first.rowText(24), recordLine(32, recs[31]) + " ");
  const Screen& last = h.waitScreen(1);
  EXPECT_EQ(last.rowText(22), recordLine(40, recs[39]) + " ");
  EXPECT_EQ(last.rowText(19), recordLine(34, recs[33]) + " ");
}

TEST(Listings, RecordOrderAfterTheReportsIndex) {
  Harness h;
  // Memo order would be 2, 3, 1, so a listing that followed the index could not pass for record
  // order.
  std::vector<Rec> recs = {check(101, "A", "1.00", "", "Z"), check(102, "B", "2.00", "", "A"),
                           check(103, "C", "3.00", "", "M")};
  h.makeRegister("CHECKS.DBF", recs);
  h.type("t");
  h.enter();
  h.type("x");  // leaves the memo index controlling
  h.type(" ");
  // Both modules run on the same Runtime, so the table and the index left by the report are still
  // in place when the listing starts.
  auto end = h.run([](Runtime& rt) {
    rt.DBF = "CHECKS";
    rt.tables.use(rt.DBF);
    CCHRPORT(rt);
    CHFLIST(rt);
  });
  ASSERT_EQ(end, Harness::End::kReturned);
  // The report has waits of its own before this one, so the closing screen is taken from the end
  // and not by a fixed number.
  const Screen& s = h.waitScreen(h.waits() - 1);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(s.rowText(6 + n), recordLine(n, recs[n - 1]) + " ");
}

}  // namespace
}  // namespace zx::test
