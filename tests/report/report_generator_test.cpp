#include "runtime/report/report_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/files/dbf.h"

namespace zx {
namespace {

using Record = std::map<std::string, Value>;

class Records : public ReportSource, private ExprContext {
 public:
  explicit Records(std::vector<Record> r) : records_(std::move(r)) {}
  bool next() override { return ++at_ < records_.size(); }
  const ExprContext& record() const override { return *this; }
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

struct Lines : ReportSink {
  void line(std::string_view text) override { out.emplace_back(text); }
  void formFeed() override { out.emplace_back("<FF>"); }
  std::vector<std::string> out;
};

Record check(int no, const char* cto, std::int64_t cents, const char* memo) {
  return {{"NO", Decimal::fromUnits(no, {.width = 6, .decimals = 0})},
          {"CTO", std::string(cto)},
          {"AMT", Decimal::fromUnits(cents, {.width = 9, .decimals = 2})},
          {"MEMO", std::string(memo)},
          {"DATE", std::string("03/05/24")}};
}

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

std::vector<Record> fixtureRecords() {
  return {check(101, "ACME", 1250, "A"), check(102, "A VERY LONG PAYEE NAME", 99, "A"),
          check(-3, "BANK", 5, "B")};
}

TEST(FrmReport, GroupsSubtotalsAndTotal) {
  Records source(fixtureRecords());
  Lines sink;
  runReport(fixtureForm(), "MARCH;checks", Date{2024, 3, 5}, false, source, sink);
  const std::vector<std::string> expected = {
      "  Page No.     1",
      "                 MARCH",
      "                 checks",
      "  03/05/24",
      "                ACTIVITY",
      "                BY MEMO",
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
  f.linesPerPage = 9;  // header of 7 lines (one heading line), room for two more
  f.ejectBefore = true;
  f.ejectAfter = true;
  std::vector<Record> records;
  for (int i = 1; i <= 3; ++i) records.push_back(check(i, "X", std::int64_t{100} * i, "A"));
  const std::vector<std::string> header = {"  Page No.     %",
                                           "",
                                           "  03/05/24",
                                           "",
                                           "    No. Payee         Amount",
                                           "                     dollars",
                                           ""};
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
      EXPECT_EQ(sink.out, std::vector<std::string>{}) << "printing " << printing;
    }
  }
}

// Heading and title lines are centred in the page's width, margins aside, and used whole: only
// a line longer than the page starts at the left margin.
TEST(FrmReport, HeadingLinesAreCentredOnThePage) {
  struct Case {
    int width, left, right;
    std::string line;
    std::string shown;  // as the heading line and as the title line
  };
  const std::vector<Case> cases = {
      {40, 2, 0, "SHORT", std::string(17, ' ') + "SHORT"},
      {40, 2, 0, std::string(60, 'L'), "  " + std::string(60, 'L')},
      {40, 2, 0, std::string(40, 'P'), std::string(40, 'P')},  // the whole page, into the margin
      {80, 8, 0, std::string(76, 'T'), "  " + std::string(76, 'T')},
      {80, 8, 0, std::string(81, 'W'), std::string(8, ' ') + std::string(81, 'W')},
      {80, 0, 30, "MID", std::string(38, ' ') + "MID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    FrmForm f = fixtureForm();
    f.pageWidth = c.width;
    f.leftMargin = c.left;
    f.rightMargin = c.right;
    f.title = "T;" + c.line;
    Records source(fixtureRecords());
    Lines sink;
    runReport(f, "SHORT;" + c.line, Date{2024, 3, 5}, false, source, sink);
    ASSERT_GE(sink.out.size(), 7u);
    EXPECT_EQ(sink.out[1], std::string(std::size_t(c.width - 5) / 2, ' ') + "SHORT");
    EXPECT_EQ(sink.out[2], c.shown);
    EXPECT_EQ(sink.out[4], std::string(std::size_t(c.width - 1) / 2, ' ') + "T");
    EXPECT_EQ(sink.out[5], c.shown);
  }
}

// Forms of one page without groups or title, each with its records, and the lines that show
// how the layout came out.
struct LayoutCase {
  const char* name;
  void (*shape)(FrmForm&);  // the changes to the fixture form, its group and title cleared
  std::vector<Record> records;
  Date today;
  std::vector<std::string> whole;                  // the whole report (empty: not checked)
  std::vector<std::pair<int, std::string>> lines;  // line n; from the end when negative
  std::vector<std::string> contains;               // lines found somewhere in it
  std::size_t widest;                              // no line longer (0: not checked)
  friend void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, ShowsTheLinesItShould) {
  const LayoutCase& lc = GetParam();
  FrmForm f = fixtureForm();
  f.group.clear();
  f.title.clear();
  lc.shape(f);
  Records source(lc.records);
  Lines sink;
  runReport(f, "", lc.today, false, source, sink);
  if (!lc.whole.empty()) {
    EXPECT_EQ(sink.out, lc.whole);
  }
  const int n = static_cast<int>(sink.out.size());
  for (const auto& [at, text] : lc.lines) {
    const int i = at < 0 ? n + at : at;
    ASSERT_TRUE(i >= 0 && i < n) << "line " << at << " of " << n;
    EXPECT_EQ(sink.out[static_cast<std::size_t>(i)], text) << "line " << at;
  }
  for (const std::string& text : lc.contains)
    EXPECT_NE(std::find(sink.out.begin(), sink.out.end(), text), sink.out.end()) << text;
  if (lc.widest) {
    for (const std::string& l : sink.out) EXPECT_LE(l.size(), lc.widest) << l;
  }
}

Record flagged(Record r, bool can) {
  r["CAN"] = can;
  return r;
}

// Columns wider than the page are cut to it, numbers too wide for their column are asterisks
// (a total is shown whole), and double spacing adds a blank line after each record.
void cutToTwentyDoubleSpaced(FrmForm& f) {
  f.pageWidth = 20;
  f.rightMargin = 2;
  f.doubleSpace = true;
  f.columns = {{3, true, 2, "AMT", ""}, {30, false, 0, "CTO", ""}};
}

INSTANTIATE_TEST_SUITE_P(
    FrmReport, Layout,
    ::testing::Values(
        LayoutCase{"EmptySourceShowsAZeroTotal",
                   [](FrmForm&) {},
                   {},
                   Date{},
                   {},
                   {{-2, "  *** Total ***"}, {-1, "                        0.00"}},
                   {},
                   0},
        LayoutCase{"ColumnsCutToThePageAndDoubleSpacing",
                   cutToTwentyDoubleSpaced,
                   {check(1, "ABCDEFGHIJKLMNOP", 123456, "A")},
                   Date{2024, 3, 5},
                   {"  Page No.     1", "", "  03/05/24", "", "", "  *** ABCDEFGHIJKL", "",
                    "  *** Total ***", "  1234.56"},
                   {},
                   {},
                   0},
        // A left margin past the page (which the reader refuses) still leaves one usable
        // column.
        LayoutCase{"ALeftMarginPastThePageLeavesOneColumn",
                   [](FrmForm& f) {
                     cutToTwentyDoubleSpaced(f);
                     f.leftMargin = 50;
                     f.columns[0].total = false;
                   },
                   {check(1, "ABC", 1, "A")},
                   Date{2024, 3, 5},
                   {},
                   {},
                   {},
                   20},
        // A total too wide for its column is shown whole, right-aligned under the column and
        // reaching into the space on its left, and never over the figure before it; a detail
        // number too wide is still asterisks.
        LayoutCase{"TotalsWiderThanTheirColumnAreShownWhole",
                   [](FrmForm& f) {
                     f.columns = {
                         {6, false, 0, "CTO", ""}, {4, true, 2, "AMT", ""}, {3, true, 0, "NO", ""}};
                   },
                   {check(500, "A", 99999, "A"), check(600, "B", 1, "A")},
                   Date{2024, 3, 5},
                   {},
                   {{-2, "  *** Total ***"}, {-1, "      1000.00 1100"}},
                   {"  A      **** 500"},
                   0},
        // A column the page cuts gets its total at the page's edge; one past the page gets none.
        LayoutCase{"ATotalThePageCutsEndsAtItsEdge",
                   [](FrmForm& f) {
                     f.pageWidth = 14;  // 12 usable columns after the margin of 2
                     f.columns = {{6, false, 0, "CTO", ""},
                                  {10, true, 2, "AMT", ""},
                                  {3, true, 0, "NO", ""}};
                   },
                   {check(500, "A", 99999, "A"), check(600, "B", 1, "A")},
                   Date{2024, 3, 5},
                   {},
                   {{-1, "       1000.00"}},
                   {},
                   0},
        // A logical in a column narrower than ".T." still tells true from false.
        LayoutCase{"LogicalsInNarrowColumnsShowTOrF",
                   [](FrmForm& f) {
                     f.columns = {{1, false, 0, "CAN", ""},
                                  {2, false, 0, "CAN", ""},
                                  {3, false, 0, "CAN", ""}};
                   },
                   {flagged(check(1, "A", 1, "A"), true), flagged(check(2, "B", 1, "A"), false)},
                   Date{2024, 3, 5},
                   {},
                   {{5, "  T T  .T."}, {6, "  F F  .F."}},
                   {},
                   0}),
    [](const auto& instance) { return std::string(instance.param.name); });

// Over every page size that leaves room for the largest block: a page never passes the lines
// per page; a totals label, a group or subgroup heading never ends a page; a page body never
// begins with a blank line; and every line of the unbroken report is printed, in order.
TEST(FrmReport, PageBreaksKeepBlocksTogether) {
  FrmForm f = fixtureForm();
  f.title.clear();
  f.subgroup = "LEFT(CTO, 1)";
  f.subgroupHeading = "Letter";
  f.ejectBefore = false;
  constexpr int kRecords = 18;
  std::vector<Record> records;
  records.reserve(kRecords);
  const char* payees[] = {"AX", "AY", "BX", "BY", "BZ", "CX"};
  for (int i = 0; i < kRecords; ++i)
    records.push_back(check(i, payees[i % 6], std::int64_t{100} * i, i < 8 ? "A" : "B"));
  constexpr std::size_t kHeader = 7;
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
      std::vector<std::string> whole;
      for (const auto& page : bodyOf(1000))
        for (std::size_t i = kHeader; i < page.size(); ++i)
          if (!page[i].empty()) whole.push_back(page[i]);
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
  const std::vector<std::string> subtotals = {
      "                                                  130.50",
      "                                                   88.00",
      "                                                  218.50"};
  std::vector<std::string> totals;
  for (std::size_t i = 0; i + 1 < sink.out.size(); ++i) {
    EXPECT_LE(sink.out[i].size(), 80u);
    const std::string& l = sink.out[i];
    if (l == "  ** Subtotal **" || l == "  *** Total ***") totals.push_back(sink.out[i + 1]);
  }
  EXPECT_EQ(totals, subtotals);
  EXPECT_NE(std::find(sink.out.begin(), sink.out.end(), "  ** Memo key: R"), sink.out.end());
}

// A form prints a sound page when a page holds its header and one line more; the header of a
// plain form is on the first page only, without page number, heading and date.
TEST(FrmReport, FormsThatCannotPrintASoundPageAreDamaged) {
  struct Case {
    const char* name;
    std::function<void(FrmForm&)> change;
    bool damaged;
  };
  // The fixture's header: page number, heading, date, two title lines, blank, two column
  // heading lines, blank: 9 lines.
  const std::vector<Case> cases = {
      {"header and one line", [](FrmForm& f) { f.linesPerPage = 10; }, false},
      {"header only", [](FrmForm& f) { f.linesPerPage = 9; }, true},
      {"plain, header and one line",
       [](FrmForm& f) {
         f.plain = true;
         f.linesPerPage = 7;
       },
       false},
      {"plain, header only",
       [](FrmForm& f) {
         f.plain = true;
         f.linesPerPage = 6;
       },
       true},
      {"no columns", [](FrmForm& f) { f.columns.clear(); }, true},
      {"a column 0 wide", [](FrmForm& f) { f.columns[0].width = 0; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrmForm f = fixtureForm();
    c.change(f);
    if (!c.damaged) {
      EXPECT_NO_THROW(checkForm(f, "CCHRPORT.FRM"));
      continue;
    }
    try {
      checkForm(f, "CCHRPORT.FRM");
      ADD_FAILURE() << "accepted";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kFormDamaged);
      EXPECT_EQ(e.name(), "CCHRPORT.FRM");
    }
  }
}

}  // namespace
}  // namespace zx

namespace zx {
namespace {

// A number field read in place (N7.2), with its stored text offered or not, or in the
// record's bytes (at offset 4 of 16).
class StoredNumbers : public ReportSource, private ExprContext {
 public:
  enum class Offer { kValue, kStoredText, kRecordBytes };
  StoredNumbers(std::vector<std::string> texts, Offer offer)
      : texts_(std::move(texts)), offer_(offer) {}
  bool next() override { return ++at_ < texts_.size(); }
  const ExprContext& record() const override { return *this; }
  bool knows(std::string_view name) const override { return name == "AMT"; }
  int fieldPosition(std::string_view name) const override { return name == "AMT" ? 0 : -1; }
  ValueView fieldValue(int) const override {
    held_ = *lookup("AMT");
    return std::get<Decimal>(held_);
  }
  bool numberField(int, int& length, int& decimals) const override {
    length = 7;
    decimals = 2;
    return offer_ != Offer::kValue;
  }
  std::string_view storedText(int) const override { return texts_[at_]; }
  std::string_view recordBytes() const override {
    if (offer_ != Offer::kRecordBytes) return {};
    record_ = "\x01\x02\x03\x04" + texts_[at_] + "\x05\x06\x07\x08\x09";
    return record_;
  }
  std::pair<std::size_t, std::size_t> fieldPlace(int) const override {
    if (offer_ != Offer::kRecordBytes) return {0, 0};
    return {4, 7};
  }

 private:
  std::optional<Value> lookup(std::string_view) const override {
    const auto n = dbf::parseNumber(texts_[at_], 2);
    return Decimal::fromUnits(n->units, {.width = 7, .decimals = 2});
  }
  std::vector<std::string> texts_;
  Offer offer_;
  std::size_t at_ = static_cast<std::size_t>(-1);
  mutable Value held_;
  mutable std::string record_;
};

// A column may copy a number's stored text only where that is the form it shows: every other
// stored form, width or decimals gives the cells and totals of the number read and shown.
TEST(FrmReport, NumbersReadInPlaceShowAsTheNumbersTheyHold) {
  const std::vector<std::string> texts = {"  12.50", "  12.5 ", "0012.50", "  -0.00", "   -.50",
                                          "    .50", "   0.50", " -12.50", "1234.56", "   0.00",
                                          "     12", "-999.99", " +12.50", "   1.5",  "   -0.5"};
  for (const std::string& text : texts) ASSERT_TRUE(dbf::parseNumber(text, 2)) << text;
  for (int width : {11, 7, 6, 5}) {
    for (int decimals : {2, 1, 0}) {
      FrmForm f;
      f.plain = true;
      f.pageWidth = 40;
      f.leftMargin = 0;
      f.columns = {{width, true, decimals, "AMT", "Amount"}, {width, false, decimals, "AMT", ""}};
      auto run = [&](StoredNumbers::Offer offer) {
        StoredNumbers source(texts, offer);
        Lines sink;
        runReport(f, "", Date{2024, 3, 5}, false, source, sink);
        return sink.out;
      };
      const std::vector<std::string> shown = run(StoredNumbers::Offer::kStoredText);
      EXPECT_EQ(shown, run(StoredNumbers::Offer::kValue))
          << "width " << width << " decimals " << decimals;
      EXPECT_EQ(shown, run(StoredNumbers::Offer::kRecordBytes))
          << "width " << width << " decimals " << decimals;
      if (width == 11 && decimals == 2) {
        EXPECT_NE(std::find(shown.begin(), shown.end(), "      12.50       12.50"), shown.end());
        EXPECT_NE(std::find(shown.begin(), shown.end(), "       0.50        0.50"), shown.end());
      }
    }
  }
}

// Text fields CTO (C10) and MEMO (C3) read through the record's names only, by their stored
// text, or from the record's bytes.
class StoredTexts : public ReportSource, private ExprContext {
 public:
  enum class Offer { kNames, kStoredText, kRecordBytes };
  StoredTexts(std::vector<std::string> records, Offer offer)
      : records_(std::move(records)), offer_(offer) {}
  bool next() override { return ++at_ < records_.size(); }
  const ExprContext& record() const override { return *this; }
  bool knows(std::string_view name) const override { return name == "CTO" || name == "MEMO"; }
  int fieldPosition(std::string_view name) const override {
    if (offer_ == Offer::kNames) return -1;
    return name == "CTO" ? 0 : name == "MEMO" ? 1 : -1;
  }
  ValueView fieldValue(int position) const override { return storedText(position); }
  bool textField(int) const override { return true; }
  std::string_view storedText(int position) const override {
    return std::string_view(records_[at_]).substr(position ? 10 : 0, position ? 3 : 10);
  }
  std::string_view recordBytes() const override {
    return offer_ == Offer::kRecordBytes ? std::string_view(records_[at_]) : std::string_view();
  }
  std::pair<std::size_t, std::size_t> fieldPlace(int position) const override {
    if (offer_ != Offer::kRecordBytes) return {0, 0};
    return position ? std::pair<std::size_t, std::size_t>{10, 3}
                    : std::pair<std::size_t, std::size_t>{0, 10};
  }

 private:
  std::optional<Value> lookup(std::string_view name) const override {
    return std::string(storedText(name == "CTO" ? 0 : 1));
  }
  std::vector<std::string> records_;
  Offer offer_;
  std::size_t at_ = static_cast<std::size_t>(-1);
};

// However the source gives a text field, its cells (cut, padded, at a margin, cut again at the
// page's edge) and the groups on it are the same.
TEST(FrmReport, TextsReadInPlaceShowAsTheTextTheyHold) {
  FrmForm f;
  f.plain = true;
  f.pageWidth = 30;
  f.leftMargin = 3;
  f.group = "MEMO";
  f.columns = {
      {6, false, 0, "CTO", ""}, {12, false, 0, "CTO", ""}, {12, false, 0, "TRIM(CTO)", ""}};
  const std::vector<std::string> records = {"ACME STORE  A", "BANK        A", "GROCERIES   B",
                                            "            B"};
  auto run = [&](StoredTexts::Offer offer) {
    StoredTexts source(records, offer);
    Lines sink;
    runReport(f, "", Date{2024, 3, 5}, false, source, sink);
    return sink.out;
  };
  const std::vector<std::string> shown = run(StoredTexts::Offer::kNames);
  EXPECT_EQ(shown, run(StoredTexts::Offer::kStoredText));
  EXPECT_EQ(shown, run(StoredTexts::Offer::kRecordBytes));
  // The last record's payee is blank: its line is printed, empty.
  const std::vector<std::string> expected = {"",
                                             "",
                                             "   **   A",
                                             "   ACME S ACME STORE   ACME ST",
                                             "   BANK   BANK         BANK",
                                             "",
                                             "   **   B",
                                             "   GROCER GROCERIES    GROCERI",
                                             ""};
  EXPECT_EQ(shown, expected);
}

}  // namespace
}  // namespace zx
