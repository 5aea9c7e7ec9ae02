/*
 * Checks report forms from their bytes to the printed lines. parseFrm and writeFrm turn a fixed
 * layout of 1990 bytes into an FrmForm and back, and refuse what is damaged or does not fit.
 * runReport takes a form, a heading, a date and a printing flag, pulls rows from a Records source
 * and pushes lines and form feeds into a Lines sink, whose list the tests compare. A source hands
 * out its rows once, so each run needs a new one.
 */
#include "runtime/frm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "runtime/errors.h"

namespace zx {
namespace {

// The worked example: two columns, grouped on MEMO.
std::string workedExampleBytes() {
  // The image starts as zeros, and the replacements below put in as many bytes as they take out,
  // so its size stays 1990.
  std::string b(1990, '\0');
  // Stores a 16-bit number low byte first.
  auto put = [&](std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  put(0, 2);
  // The pool bytes in use: the last text starts at 55 and is 17 long, which makes 72.
  put(2, 72);
  // Lengths count the closing NUL, and each offset is the sum of the lengths before it: 26, then
  // 26 + 5 = 31, then 31 + 9 = 40. Other parts of the form refer to a text by its place in these
  // two tables, counted from 0.
  const unsigned lengths[] = {26, 5, 9, 4, 7, 4, 17};
  const unsigned offsets[] = {0, 26, 31, 40, 44, 51, 55};
  for (int i = 0; i < 7; ++i) put(4 + 2 * i, lengths[i]), put(114 + 2 * i, offsets[i]);
  const char pool[] =
      "CHECK ACTIVITY;BY PURPOSE\0MEMO\0Purpose:\0CTO\0Pay to\0AMT\0Amount;(dollars)";
  // sizeof takes in the NUL that ends the literal, so the last text is closed like the others.
  b.replace(224, sizeof pool, std::string(pool, sizeof pool));
  // These entries give the columns checked in the next test: 0x19 is the width 25, 'N' means no
  // total, and 3 and 4 are the numbers of the texts CTO and Pay to.
  const unsigned char col1[] = {0x19, 0, 0, 0, 0, 'N', 0, 0, 3, 0, 4, 0};
  const unsigned char col2[] = {0x0A, 0, 0, 0, 0, 'Y', 2, 0, 5, 0, 6, 0};
  // Begins with text numbers, where 0xFFFF stands for an absent text, here the subgroup and its
  // heading. 0x50, 0x3A and 0x08 are the page width 80, the 58 lines and the left margin 8.
  const unsigned char params[] = {0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00,
                                  0xFF, 0xFF, 0x50, 0x00, 0x3A, 0x00, 0x08, 0x00,
                                  0x00, 0x00, 0x02, 0x00, 'N',  'N',  'N',  0x00};
  b.replace(1676, 12, reinterpret_cast<const char*>(col1), 12);
  b.replace(1688, 12, reinterpret_cast<const char*>(col2), 12);
  b.replace(1964, 24, reinterpret_cast<const char*>(params), 24);
  put(1988, 2);
  return b;
}

TEST(Frm, WorkedExampleParsesAndIsWrittenBackByteForByte) {
  std::string bytes = workedExampleBytes();
  FrmForm f = parseFrm(bytes, "EXAMPLE.FRM");
  EXPECT_EQ(f.title, "CHECK ACTIVITY;BY PURPOSE");
  EXPECT_EQ(f.group, "MEMO");
  EXPECT_EQ(f.groupHeading, "Purpose:");
  EXPECT_EQ(f.subgroup, "");
  EXPECT_EQ(f.subgroupHeading, "");
  EXPECT_EQ(f.pageWidth, 80);
  EXPECT_EQ(f.linesPerPage, 58);
  EXPECT_EQ(f.leftMargin, 8);
  EXPECT_EQ(f.rightMargin, 0);
  EXPECT_FALSE(f.doubleSpace || f.summaryOnly || f.groupEject);
  EXPECT_FALSE(f.ejectBefore || f.ejectAfter || f.plain);
  ASSERT_EQ(f.columns.size(), 2u);
  EXPECT_EQ(f.columns[0], (FrmColumn{25, false, 0, "CTO", "Pay to"}));
  EXPECT_EQ(f.columns[1], (FrmColumn{10, true, 2, "AMT", "Amount;(dollars)"}));
  // Equal bytes ask more than equal fields: the writer must number the texts and fill the pool in
  // the order of the example, and mark the empty subgroup as absent instead of storing an empty
  // text.
  EXPECT_EQ(writeFrm(f), bytes);
}

TEST(Frm, RoundTripKeepsEveryField) {
  FrmForm f;
  f.title = "T1;T2";
  f.group = "MEMO";
  f.groupHeading = "Memo:";
  f.subgroup = "SUBSTR(CTO,1,1)";
  f.subgroupHeading = "Letter";
  f.pageWidth = 132;
  f.linesPerPage = 66;
  f.leftMargin = 3;
  f.rightMargin = 4;
  f.doubleSpace = f.summaryOnly = f.groupEject = true;
  f.ejectBefore = false;
  f.ejectAfter = f.plain = true;
  // 24 columns is the most the writer takes, since 25 are refused below. The fields vary with i so
  // that a swapped or shifted column shows, and columns 0, 4, 8 and so on have an empty heading.
  for (int i = 0; i < 24; ++i)
    f.columns.push_back({i + 1, i % 2 == 0, i % 3, "NO+" + std::to_string(i), i % 4 ? "H" : ""});
  EXPECT_EQ(parseFrm(writeFrm(f), "X"), f);
  // The page settings of a new FrmForm must themselves pass the reader's layout checks.
  FrmForm defaults;
  defaults.columns.push_back({7, false, 0, "NO", ""});
  EXPECT_EQ(parseFrm(writeFrm(defaults), "X"), defaults);
}

TEST(Frm, WriterRefusesWhatTheFormatCannotHold) {
  FrmForm tooMany;
  tooMany.columns.assign(25, FrmColumn{5, false, 0, "NO", ""});
  EXPECT_THROW(writeFrm(tooMany), RuntimeError);
  FrmForm tooLong;
  // 1440 characters and the closing NUL make 1441 bytes, one more than the pool holds.
  tooLong.title = std::string(1440, 'x');
  EXPECT_THROW(writeFrm(tooLong), RuntimeError);
  // The writer refuses a column without contents, whereas the reader skips one.
  FrmForm noContents;
  noContents.columns.push_back({5, false, 0, "", "H"});
  EXPECT_THROW(writeFrm(noContents), RuntimeError);
  FrmForm negative;
  negative.leftMargin = -1;
  EXPECT_THROW(writeFrm(negative), RuntimeError);
}

TEST(Frm, DamagedFilesAreRefused) {
  const std::string good = workedExampleBytes();
  std::vector<std::pair<const char*, std::string>> cases;
  cases.emplace_back("empty", "");
  cases.emplace_back("short", good.substr(0, 1989));
  cases.emplace_back("long", good + '\0');
  std::string b = good;
  b[0] = 3;
  cases.emplace_back("signature", b);
  b = good;
  // This is the high byte of the closing word, so its 2 becomes 258.
  b[1989] = 1;
  cases.emplace_back("trailer", b);
  b = good;
  b[1982] = 25;
  cases.emplace_back("columns", b);
  b = std::string(1990, '\xFF');
  cases.emplace_back("all ones", b);
  // Page layouts that cannot make a page.
  auto layout = [](int width, int lines, int left, int right) {
    // Starts from a good form and changes the page numbers alone, so a refusal must come from
    // them. The writer lets these layouts through; refusing them is the reader's part.
    FrmForm f = parseFrm(workedExampleBytes(), "X");
    f.pageWidth = width;
    f.linesPerPage = lines;
    f.leftMargin = left;
    f.rightMargin = right;
    return writeFrm(f);
  };
  cases.emplace_back("page width 0", layout(0, 58, 0, 0));
  cases.emplace_back("lines per page 0", layout(80, 0, 8, 0));
  cases.emplace_back("left margin as wide as the page", layout(80, 58, 80, 0));
  cases.emplace_back("right margin past the page", layout(80, 58, 0, 200));
  cases.emplace_back("margins leave no column", layout(80, 58, 40, 40));
  // The nearest layout that must be accepted: 80 - 40 - 39 leaves one column, and one line per
  // page is enough.
  EXPECT_EQ(parseFrm(layout(80, 1, 40, 39), "X").leftMargin, 40) << "one column is a page";
  for (const auto& [what, bytes] : cases) {
    try {
      parseFrm(bytes, "CCHRPORT.FRM");
      ADD_FAILURE() << what;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kFormDamaged) << what;
      EXPECT_EQ(e.name(), "CCHRPORT.FRM");
    }
  }
}

TEST(Frm, OutOfRangeTextNumbersReadAsEmpty) {
  std::string b = workedExampleBytes();
  b[1964] = 60;                 // title number past the 55 slots
  b[114 + 2 * 3] = char(0xA0);  // CTO offset 1440 + ...: past the pool
  b[114 + 2 * 3 + 1] = 0x05;
  b[4 + 2 * 5] = char(0xFF);  // AMT length far past the pool end: cut at the NUL
  b[4 + 2 * 5 + 1] = char(0xFF);
  b[1676 + 5] = 'y';  // lower-case totals flag
  b[1984] = 'x';      // neither Y nor N
  // None of these changes makes the form damaged. A text that cannot be found reads as empty, and
  // losing CTO takes its column away, so AMT becomes column 0.
  FrmForm f = parseFrm(b, "X");
  EXPECT_EQ(f.title, "");
  ASSERT_EQ(f.columns.size(), 1u);  // the column without contents is skipped
  EXPECT_EQ(f.columns[0].contents, "AMT");
  EXPECT_FALSE(f.doubleSpace);
}

// ---- the generator

using Record = std::map<std::string, Value>;

// Serves rows from a vector and is its own expression context: record() returns the object itself,
// through which expressions reach the private lookup. next() must have returned true before a
// lookup, because at_ indexes the vector unchecked.
class Records : public ReportSource, private ExprContext {
 public:
  explicit Records(std::vector<Record> r) : records_(std::move(r)) {}
  // at_ starts at the largest size_t, so the first call wraps it to 0. With no records, 0 < 0 is
  // false at once.
  bool next() override { return ++at_ < records_.size(); }
  const ExprContext& record() const override { return *this; }
  // Answers from a fixed list and not from the rows, so a name can be checked before the first
  // next(). CAN is known even where a row has no value for it; lookup then returns nullopt.
  bool knows(std::string_view name) const override {
    for (const char* field : {"NO", "CTO", "AMT", "MEMO", "DATE", "CAN"})
      if (name == field) return true;
    return false;
  }

 private:
  std::optional<Value> lookup(std::string_view name) const override {
    const Record& r = records_[at_];
    auto it = r.find(std::string(name));
    if (it == r.end()) return std::nullopt;
    return it->second;
  }
  std::vector<Record> records_;
  std::size_t at_ = static_cast<std::size_t>(-1);
};

// Form feeds go into the same list as the lines, so one comparison also checks where they fall.
struct Lines : ReportSink {
  void line(std::string_view text) override { out.emplace_back(text); }
  void formFeed() override { out.emplace_back("<FF>"); }
  std::vector<std::string> out;
};

// Amounts are given in cents: 1250 with two decimals is 12.50. CAN is left out, and the test that
// needs it adds it.
Record check(int no, const char* cto, std::int64_t cents, const char* memo) {
  return {{"NO", Decimal(no, 0, 6)},
          {"CTO", std::string(cto)},
          {"AMT", Decimal(cents, 2, 9)},
          {"MEMO", std::string(memo)},
          {"DATE", std::string("03/05/24")}};
}

// The margin leaves 38 of the 40 columns usable. The report columns take 5 + 1 + 10 + 1 + 9 = 26
// of them, with one space between neighbours. A semicolon in a title or heading starts a new line.
FrmForm fixtureForm() {
  FrmForm f;
  f.title = "ACTIVITY;BY MEMO";
  f.group = "MEMO";
  f.groupHeading = "Memo:";
  f.pageWidth = 40;
  f.leftMargin = 2;
  f.linesPerPage = 58;
  f.columns = {{5, false, 0, "NO", "  No."},
               {10, false, 0, "CTO", "Payee"},
               {9, true, 2, "AMT", "   Amount;  dollars"}};
  return f;
}

// The rows are already in MEMO order, and include a payee longer than its column and a negative
// number.
std::vector<Record> fixtureRecords() {
  return {check(101, "ACME", 1250, "A"), check(102, "A VERY LONG PAYEE NAME", 99, "A"),
          check(-3, "BANK", 5, "B")};
}

TEST(FrmReport, GroupsSubtotalsAndTotal) {
  Records source(fixtureRecords());
  Lines sink;
  runReport(fixtureForm(), "MARCH;checks", Date{2024, 3, 5}, false, source, sink);
  // The page head runs: page number, the heading given with the command, date, the form's title, a
  // blank line, column headings, a blank line. MARCH is centred in the usable width, (38 - 5) / 2
  // = 16 places after the margin of 2. The long payee is cut at ten characters, and the subtotals
  // 13.49 and 0.05 add up to 13.54.
  const std::vector<std::string> expected = {
      "  Page No.     1",
      "                  MARCH",
      "                  checks",
      "  03/05/24",
      "                 ACTIVITY",
      "                 BY MEMO",
      "",
      "    No. Payee         Amount",
      "                     dollars",
      "",
      "  ** Memo: A",
      "    101 ACME           12.50",
      "    102 A VERY LON      0.99",
      "  ** Subtotal **",
      "                       13.49",
      "",
      "  ** Memo: B",
      "     -3 BANK            0.05",
      "  ** Subtotal **",
      "                        0.05",
      "",
      "  *** Total ***",
      "                       13.54",
  };
  EXPECT_EQ(sink.out, expected);
}

TEST(FrmReport, PageBreaksWithFormFeedsWhenPrinting) {
  FrmForm f = fixtureForm();
  f.group.clear();
  f.title.clear();
  // Two records fill page 1. The third leaves one line on page 2, which the blank line before the
  // total takes; the total's label and figure stay together and go to page 3.
  f.linesPerPage = 9;  // header of 7 lines (one heading line), room for two more
  f.ejectBefore = true;
  f.ejectAfter = true;
  std::vector<Record> records;
  for (int i = 1; i <= 3; ++i) records.push_back(check(i, "X", 100 * i, "A"));
  const std::vector<std::string> header = {"  Page No.     %",
                                           "",
                                           "  03/05/24",
                                           "",
                                           "    No. Payee         Amount",
                                           "                     dollars",
                                           ""};
  // Puts the page number in place of the % sign, which works for one digit.
  auto page = [&](int n) {
    std::vector<std::string> h = header;
    h[0].back() = static_cast<char>('0' + n);
    return h;
  };
  for (bool printing : {true, false}) {
    Records source(records);
    Lines sink;
    runReport(f, "", Date{2024, 3, 5}, printing, source, sink);
    std::vector<std::string> expected;
    // This feed comes from ejectBefore and the last one from ejectAfter; those between separate
    // the pages. Without printing, the pages break at the same places but no feed is sent.
    if (printing) expected.push_back("<FF>");
    for (auto& l : page(1)) expected.push_back(l);
    expected.push_back("      1 X               1.00");
    expected.push_back("      2 X               2.00");
    if (printing) expected.push_back("<FF>");
    for (auto& l : page(2)) expected.push_back(l);
    expected.push_back("      3 X               3.00");
    expected.push_back("");
    if (printing) expected.push_back("<FF>");
    for (auto& l : page(3)) expected.push_back(l);
    expected.push_back("  *** Total ***");
    expected.push_back("                        6.00");
    if (printing) expected.push_back("<FF>");
    EXPECT_EQ(sink.out, expected) << "printing " << printing;
  }
}

TEST(FrmReport, OptionsSubgroupsAndPlainPages) {
  FrmForm f = fixtureForm();
  f.title.clear();
  f.subgroup = "LEFT(CTO, 1)";
  f.subgroupHeading = "Letter";
  // summaryOnly drops the record lines and keeps headings and totals. plain drops the page number,
  // the date and the command's heading, while the empty title still leaves its blank line.
  f.summaryOnly = true;
  f.plain = true;
  f.leftMargin = 0;
  Records source({check(1, "AX", 100, "A"), check(2, "AY", 200, "A"), check(3, "BX", 300, "A")});
  Lines sink;
  runReport(f, "IGNORED ON PLAIN PAGES", Date{2024, 3, 5}, false, source, sink);
  const std::vector<std::string> expected = {
      "",
      "  No. Payee         Amount",
      "                   dollars",
      "",
      "** Memo: A",
      "* Letter A",
      "* Subsubtotal *",
      "                      3.00",
      "",
      "* Letter B",
      "* Subsubtotal *",
      "                      3.00",
      "",
      "** Subtotal **",
      "                      6.00",
      "",
      "*** Total ***",
      "                      6.00",
  };
  EXPECT_EQ(sink.out, expected);
}

TEST(FrmReport, EmptySourceDoubleSpacingAndClampedLayout) {
  FrmForm f = fixtureForm();
  f.group.clear();
  f.title.clear();
  {
    // A source without records still gets a page head and a total of zero.
    Records none({});
    Lines sink;
    runReport(f, "", Date{}, false, none, sink);
    ASSERT_GE(sink.out.size(), 2u);
    EXPECT_EQ(sink.out[sink.out.size() - 2], "  *** Total ***");
    EXPECT_EQ(sink.out.back(), "                        0.00");
  }
  // Columns wider than the page are cut to it, numbers too wide for their column are
  // asterisks (a total is shown whole), and double spacing adds a blank line after each record.
  f.pageWidth = 20;
  f.rightMargin = 2;
  f.doubleSpace = true;
  f.columns = {{3, true, 2, "AMT", ""}, {30, false, 0, "CTO", ""}};
  Records one({check(1, "ABCDEFGHIJKLMNOP", 123456, "A")});
  Lines sink;
  runReport(f, "", Date{2024, 3, 5}, false, one, sink);
  // The margins leave 16 columns: 3 for AMT, a space, and 12 of the 30 for CTO. Two empty headings
  // make no heading line. The blank line after the record also serves as the one before the total;
  // the two do not add up.
  const std::vector<std::string> expected = {
      "  Page No.     1",   "", "  03/05/24",      "",         "",
      "  *** ABCDEFGHIJKL", "", "  *** Total ***", "  1234.56"};
  EXPECT_EQ(sink.out, expected);
  // A left margin past the page (which the reader refuses) still leaves one usable column.
  f.leftMargin = 50;
  f.columns[0].total = false;
  Records again({check(1, "ABC", 1, "A")});
  Lines narrow;
  runReport(f, "", Date{2024, 3, 5}, false, again, narrow);
  // The limit holds for the page number and date lines too, not just for the columns.
  for (const std::string& l : narrow.out) EXPECT_LE(l.size(), 20u) << l;
}

// A form that cannot work is refused before anything is printed: an expression that does not
// compile, a name that is not a field (in a column or a group), or one that fails on the first
// record.
TEST(FrmReport, BadExpressionsAreRefusedBeforeAnyLine) {
  struct Case {
    const char* contents;
    const char* group;
    int error;
    const char* name;
  };
  // An unknown name is reported by itself in capitals, so payee comes back as PAYEE, while a
  // syntax error carries the whole expression. CTO + AMT adds a number to text and is refused with
  // that same error.
  const std::vector<Case> cases = {
      {"NOSUCH", "MEMO", kFieldNotFound, "NOSUCH"},
      {"UPPER(CTO) + payee", "MEMO", kFieldNotFound, "PAYEE"},
      {"CTO", "LEFT(KIND, 1)", kFieldNotFound, "KIND"},
      {"&CTO", "MEMO", kSyntax, "&CTO"},
      {"AMT +", "MEMO", kSyntax, "AMT +"},
      {"CTO + AMT", "MEMO", kSyntax, "CTO + AMT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    FrmForm f = fixtureForm();
    f.columns[1].contents = c.contents;
    f.group = c.group;
    for (bool printing : {false, true}) {
      Records source(fixtureRecords());
      Lines sink;
      try {
        runReport(f, "", Date{}, printing, source, sink);
        ADD_FAILURE() << "no error";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), c.error);
        EXPECT_EQ(e.name(), c.name);
      }
      // With printing on, not even a form feed may come out before the refusal.
      EXPECT_EQ(sink.out, std::vector<std::string>{}) << "printing " << printing;
    }
  }
}

// The heading given with the command is used whole: a line longer than the usable width
// starts at the left margin; shorter lines stay centred.
TEST(FrmReport, HeadingLinesLongerThanThePageArePrintedWhole) {
  const std::string longLine(60, 'L');
  FrmForm f = fixtureForm();
  f.title = "T;" + std::string(45, 'F');
  Records source(fixtureRecords());
  Lines sink;
  runReport(f, "SHORT;" + longLine, Date{2024, 3, 5}, false, source, sink);
  ASSERT_GE(sink.out.size(), 7u);
  EXPECT_EQ(sink.out[1], std::string(2 + 16, ' ') + "SHORT");
  EXPECT_EQ(sink.out[2], "  " + longLine);
  // The form's title follows the same rule: T is set (38 - 1) / 2 = 18 places after the margin,
  // and 45 characters are too many to centre.
  EXPECT_EQ(sink.out[4], std::string(2 + 18, ' ') + "T");
  EXPECT_EQ(sink.out[5], "  " + std::string(45, 'F'));
}

// A total too wide for its column is shown whole, right-aligned under the column and reaching
// into the space on its left, and never over the figure before it; a detail number too wide
// is still asterisks.
TEST(FrmReport, TotalsWiderThanTheirColumnAreShownWhole) {
  FrmForm f = fixtureForm();
  f.group.clear();
  f.title.clear();
  f.columns = {{6, false, 0, "CTO", ""}, {4, true, 2, "AMT", ""}, {3, true, 0, "NO", ""}};
  Records source({check(500, "A", 99999, "A"), check(600, "B", 1, "A")});
  Lines sink;
  runReport(f, "", Date{2024, 3, 5}, false, source, sink);
  ASSERT_GE(sink.out.size(), 2u);
  EXPECT_EQ(sink.out[sink.out.size() - 2], "  *** Total ***");
  // AMT ends at place 2 + 6 + 1 + 4 = 13, and so does 1000.00, which takes three places on its
  // left. 1100 aligned under NO would end at 17 and touch it, so it moves one place right and a
  // space remains.
  EXPECT_EQ(sink.out.back(), "      1000.00 1100");
  EXPECT_NE(std::find(sink.out.begin(), sink.out.end(), "  A      **** 500"), sink.out.end());

  // A column the page cuts gets its total at the page's edge; one past the page gets none.
  f.pageWidth = 14;  // 12 usable columns after the margin of 2
  // CTO and a space take 7 of the 12 columns, so AMT keeps 5 of its 10 and its total ends at place
  // 14. Nothing is left for NO.
  f.columns = {{6, false, 0, "CTO", ""}, {10, true, 2, "AMT", ""}, {3, true, 0, "NO", ""}};
  Records again({check(500, "A", 99999, "A"), check(600, "B", 1, "A")});
  Lines cut;
  runReport(f, "", Date{2024, 3, 5}, false, again, cut);
  EXPECT_EQ(cut.out.back(), "       1000.00");
}

// A logical in a column narrower than ".T." still tells true from false.
TEST(FrmReport, LogicalsInNarrowColumnsShowTOrF) {
  FrmForm f = fixtureForm();
  f.group.clear();
  f.title.clear();
  // Widths 1 and 2 cannot hold .T. and get the bare letter, left-aligned; width 3 gets the dotted
  // form.
  f.columns = {{1, false, 0, "CAN", ""}, {2, false, 0, "CAN", ""}, {3, false, 0, "CAN", ""}};
  Record yes = check(1, "A", 1, "A"), no = check(2, "B", 1, "A");
  yes["CAN"] = true;
  no["CAN"] = false;
  Records source({yes, no});
  Lines sink;
  runReport(f, "", Date{2024, 3, 5}, false, source, sink);
  ASSERT_GE(sink.out.size(), 7u);
  // Without column headings the page head is five lines, so the first record is at index 5.
  EXPECT_EQ(sink.out[5], "  T T  .T.");
  EXPECT_EQ(sink.out[6], "  F F  .F.");
}

// Over every page size that leaves room for the largest block: a page never passes the lines
// per page; a totals label, a group or subgroup heading never ends a page; a page body never
// begins with a blank line; and every line of the unbroken report is printed, in order.
TEST(FrmReport, PageBreaksKeepBlocksTogether) {
  FrmForm f = fixtureForm();
  f.title.clear();
  f.subgroup = "LEFT(CTO, 1)";
  f.subgroupHeading = "Letter";
  f.ejectBefore = false;
  std::vector<Record> records;
  const char* payees[] = {"AX", "AY", "BX", "BY", "BZ", "CX"};
  // The payees give letter runs of two, three and one records. MEMO turns from A to B at record 8,
  // just where AY gives way to BX, so there a subgroup and a group end together.
  for (int i = 0; i < 18; ++i)
    records.push_back(check(i, payees[i % 6], 100 * i, i < 8 ? "A" : "B"));
  // Page number, blank, date, blank, two lines of column headings, blank. A change to the headings
  // in fixtureForm can change this count.
  constexpr std::size_t kHeader = 7;
  // rfind from position 0 tests for a prefix, needed because the group's value follows the
  // heading.
  auto isHeading = [](const std::string& l) {
    return l.rfind("  ** Memo:", 0) == 0 || l.rfind("  * Letter", 0) == 0;
  };
  auto isLabel = [](const std::string& l) {
    return l == "  * Subsubtotal *" || l == "  ** Subtotal **" || l == "  *** Total ***";
  };
  for (bool summary : {false, true}) {
    for (bool doubleSpace : {false, true}) {
      f.summaryOnly = summary;
      f.doubleSpace = doubleSpace;
      // Runs the report at one page size and cuts the output at the form feeds, so printing must
      // be on. With ejectBefore on, the feed ahead of the first line would leave an empty first
      // page here.
      auto bodyOf = [&](int linesPerPage) {
        f.linesPerPage = linesPerPage;
        Records source(records);
        Lines sink;
        runReport(f, "", Date{2024, 3, 5}, true, source, sink);
        std::vector<std::vector<std::string>> pages(1);
        for (const std::string& l : sink.out) {
          if (l == "<FF>")
            pages.emplace_back();
          else
            pages.back().push_back(l);
        }
        return pages;
      };
      // At 1000 lines per page nothing breaks, which gives the text to compare with. Page heads
      // and blank lines are left out on both sides, since a break may drop a blank line.
      std::vector<std::string> whole;
      for (const auto& page : bodyOf(1000))
        for (std::size_t i = kHeader; i < page.size(); ++i)
          if (!page[i].empty()) whole.push_back(page[i]);
      // The smallest page tried has four lines below its head.
      for (int lines = kHeader + 4; lines <= 40; ++lines) {
        SCOPED_TRACE("summary " + std::to_string(summary) + ", double " +
                     std::to_string(doubleSpace) + ", lines " + std::to_string(lines));
        const auto pages = bodyOf(lines);
        std::vector<std::string> printed;
        for (std::size_t p = 0; p < pages.size(); ++p) {
          const auto& page = pages[p];
          ASSERT_GT(page.size(), kHeader) << "page " << p;
          EXPECT_LE(page.size(), static_cast<std::size_t>(lines)) << "page " << p;
          EXPECT_EQ(page[0].rfind("  Page No.", 0), 0u) << "page " << p;
          EXPECT_NE(page[kHeader], "") << "page " << p;
          // On a page with another after it, a heading or label at the foot would be cut off from
          // its record or figure.
          if (p + 1 < pages.size()) {
            EXPECT_FALSE(isHeading(page.back())) << "page " << p << ": " << page.back();
            EXPECT_FALSE(isLabel(page.back())) << "page " << p << ": " << page.back();
          }
          for (std::size_t i = kHeader; i < page.size(); ++i)
            if (!page[i].empty()) printed.push_back(page[i]);
        }
        EXPECT_EQ(printed, whole);
      }
    }
  }
}

// The activity report's own form, as the build made it from data/CCHRPORT.txt.
TEST(FrmReport, OurActivityFormFitsTheScreen) {
  // Binary mode and stream buffer iterators keep the bytes as they are, white space included;
  // parseFrm refuses a size that is off by even one byte.
  std::ifstream in(std::string(ZX_DATA_DIR) + "/CCHRPORT.FRM", std::ios::binary);
  ASSERT_TRUE(in);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  FrmForm f = parseFrm(bytes, "CCHRPORT.FRM");
  EXPECT_EQ(f.group, "MEMO");
  EXPECT_FALSE(f.ejectBefore);  // the report asks for the form feed itself
  Records source(
      {check(101, "ACME", 12550, "H"), check(-2, "BANK", 500, "H"), check(103, "CITY", 8800, "R")});
  Lines sink;
  runReport(f, "TITLE", Date{2024, 3, 5}, false, source, sink);
  // H adds 125.50 and 5.00, R has 88.00 alone, and the third figure is the grand total.
  const std::vector<std::string> subtotals = {
      "                                                  130.50",
      "                                                   88.00",
      "                                                  218.50"};
  std::vector<std::string> totals;
  // Stops one line early so that i + 1 stays in range: a total's figures stand on the line after
  // its label.
  for (std::size_t i = 0; i + 1 < sink.out.size(); ++i) {
    EXPECT_LE(sink.out[i].size(), 80u);
    const std::string& l = sink.out[i];
    if (l == "  ** Subtotal **" || l == "  *** Total ***") totals.push_back(sink.out[i + 1]);
  }
  EXPECT_EQ(totals, subtotals);
  EXPECT_NE(std::find(sink.out.begin(), sink.out.end(), "  ** Memo key: R"), sink.out.end());
}

}  // namespace
}  // namespace zx
