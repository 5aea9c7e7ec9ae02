// The activity report: its questions, the records it reports and their order, the heading,
// the destinations, the form feed, the printer bracket and the memo index it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "register/register.h"
#include "report/report.h"
#include "runtime/files/frm.h"
#include "tests/report/report_support.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// The two closings differ in their blanks, two after the bracket here and one in the screen
// report's, so neither text contains the other and a search tells which kind of report ran.
const std::string kPrintedClosing = "   (  Press <SPACE-BAR> to return to the Main Menu )    ";
const std::string kScreenClosing =
    "           ( Press <SPACE-BAR> to return to the Main Menu )           ";

// A small form of our own: grouped on MEMO, number, payee and a totalled amount, no margin.
FrmForm fixtureForm() {
  FrmForm f;
  f.title = "ACTIVITY";
  f.group = "MEMO";
  f.groupHeading = "Memo:";
  f.pageWidth = 80;
  // Fifty-eight lines hold the whole report on mixedRegister() on one page, so FormFeeds can
  // expect no form feed besides the one asked for. Tests about page breaks lower this number.
  f.linesPerPage = 58;
  f.leftMargin = 0;
  f.ejectBefore = false;
  // In a detail line the columns stand one blank apart: 6 for the number, 12 for the payee, 10 for
  // the amount. A longer payee is cut, and the amount is set to the right, so 1.25 is printed
  // after six blanks.
  f.columns = {
      {6, false, 0, "NO", "No."}, {12, false, 0, "CTO", "Paid to"}, {10, true, 2, "AMT", "Amount"}};
  return f;
}

void installForm(Harness& h, const FrmForm& form) {
  // The temporary stream is closed at the end of this statement, so the form is complete on disk
  // before a module runs. Truncating lets a test replace a form that is already there.
  std::ofstream(h.drive() / "CCHRPORT.FRM", std::ios::binary | std::ios::trunc) << writeFrm(form);
}

// By memo the checks fall into B (1.25), F (12.50 + 7.00 = 19.50) and H (300.00 + 20.00 = 320.00),
// 340.75 in all. The deposit must be left out; the canceled RENT and the negative number must stay
// in. Tests rely on these sums and on the record order, so a changed record changes their figures.
std::vector<Rec> mixedRegister() {
  return {check(101, "GROCER", "12.50", "03/05/24", "F"),
          deposit("500.00", "03/06/24", "PAY"),
          check(102, "RENT", "300.00", "03/07/24", "H", true),
          check(-5, "ODD", "7.00", "03/08/24", "F"),
          check(103, "ALPHA", "1.25", "03/09/24", "B"),
          check(104, "HARDWARE", "20.00", "03/10/24", "H")};
}

// A harness whose printer is a file, with the fixture form and `records` as CHECKS.DBF.
void prepare(Harness& h, const std::vector<Rec>& records, const FrmForm& form = fixtureForm()) {
  // The printer is set here without a charset, so a test that needs one calls usePrinterFile again
  // after prepare().
  h.usePrinterFile();
  installForm(h, form);
  h.makeRegister("CHECKS.DBF", records);
}

std::string printed(const Harness& h) {
  // Binary mode keeps line ends and form feeds as they were written. A file that can't be opened
  // gives an empty string, so a test for no output passes whether the printer file is empty or was
  // not made.
  std::ifstream in(h.drive() / "PRINTER.TXT", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  // A line end at the end of the text adds no empty last line. A form feed is not a separator and
  // stays at the front of the line it precedes, as in "\f  Page No.     2".
  for (std::string l; std::getline(s, l, '\n');) out.push_back(l);
  return out;
}

// Index of the first line containing `text` at or after `from`, or -1.
int lineWith(const std::vector<std::string>& ls, std::string_view text, std::size_t from = 0) {
  // A `from` at or past the end skips the loop and gives -1, so a caller can pass the line after
  // its last match without a check.
  for (std::size_t i = from; i < ls.size(); ++i)
    if (ls[i].find(text) != std::string::npos) return static_cast<int>(i);
  return -1;
}

int count(const std::string& text, std::string_view what) {
  int n = 0;
  // The search moves on by one character, so overlapping matches count too: "aa" is found twice in
  // "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Types the title, the destination and then the remaining keys.
void answer(Harness& h, std::string_view title, std::string_view keys) {
  // The keys are queued before the module starts and are taken in order, so two calls in a row
  // serve two reports. The title needs Enter; `keys` gets none added, as the later questions each
  // take a single key.
  h.type(title);
  h.enter();
  h.type(keys);
}

std::string ltrim(const std::string& s) {
  std::size_t first = s.find_first_not_of(' ');
  // A blank or empty line has no first character to cut from and gives an empty string; substr
  // with npos would throw.
  return first == std::string::npos ? "" : s.substr(first);
}

TEST(ActivityReport, ReportsChecksAndChargesInMemoOrderWithTotals) {
  Harness h;
  prepare(h, mixedRegister());
  // The keys after the title are p for the printer, n for no form feed, and a blank for the
  // closing prompt.
  answer(h, "March", "pn ");
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);

  const std::string out = printed(h);
  const auto ls = lines(out);
  // Memo order, record order within a key; no deposit; canceled and negative numbers in.
  std::vector<int> at;
  // RENT stands before HARDWARE under memo H because its record comes first, which alphabetical
  // order would reverse.
  for (const char* payee : {"ALPHA", "GROCER", "ODD", "RENT", "HARDWARE"})
    at.push_back(lineWith(ls, payee));
  for (std::size_t i = 0; i < at.size(); ++i) {
    // A payee that was not found stops the test here, so the -1 is never used as an index further
    // down.
    ASSERT_GE(at[i], 0) << i;
    if (i) {
      EXPECT_GT(at[i], at[i - 1]) << i;
    }
  }
  // The deposit is looked for by its name and by its amount, so a line showing either of them
  // fails.
  EXPECT_EQ(out.find("DEPOSIT"), std::string::npos);
  EXPECT_EQ(out.find("500.00"), std::string::npos);
  EXPECT_NE(ls[at[2]].find("-5"), std::string::npos);

  // One subtotal per memo key, then the total, each followed by its figures.
  EXPECT_EQ(count(out, "** Subtotal **"), 3);
  EXPECT_EQ(count(out, "*** Total ***"), 1);
  int sub = -1;
  for (const char* figure : {"1.25", "19.50", "320.00"}) {
    sub = lineWith(ls, "** Subtotal **", sub + 1);
    ASSERT_GE(sub, 0);
    // The last ten characters are the amount column, so this checks the figure and its alignment:
    // 19.50 must come as five blanks and the digits. Using at() makes a subtotal on the last line
    // an exception instead of a read past the end.
    EXPECT_EQ(trimRight(ls.at(sub + 1)).substr(trimRight(ls.at(sub + 1)).size() - 10),
              padLeft(figure, 10));
  }
  int total = lineWith(ls, "*** Total ***");
  EXPECT_GT(total, sub);
  EXPECT_NE(ls.at(total + 1).find("340.75"), std::string::npos);

  // The index stays on disk, and the register is unchanged.
  EXPECT_TRUE(fs::exists(h.drive() / std::string(reg::kMemoIndex)));
  // The comparison covers the deposit and the canceled flag too, so a report that reorders, drops
  // or marks a record is caught.
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), mixedRegister());
}

// The printed report byte for byte: page headers with the heading and today's date, the
// left margin, group headings, subtotals, the total, a page break and the last line's end.
TEST(ActivityReport, PrintedReportIsExactlyTheFormsPages) {
  Harness h;
  FrmForm form = fixtureForm();
  // The semicolon splits the form's title in two, as it does the typed heading. The header thus
  // has 9 lines: page number, two of heading, date, two of title, a blank, the column headings and
  // a blank.
  form.title = "ACTIVITY;BY PURPOSE";
  form.leftMargin = 2;
  // With 9 lines of header, 17 lines per page leave 8 for the body. The breaks therefore fall
  // inside group F, after 101, and between group H's last record and its subtotal.
  form.linesPerPage = 17;
  std::vector<Rec> records = mixedRegister();
  // The payee has 24 characters and is printed as its first 12, "PAYEE LONGER". The amount brings
  // group B to 1.25 + 1234.56 = 1235.81.
  records.push_back(check(105, "PAYEE LONGER THAN TWELVE", "1234.56", "03/11/24", "B"));
  records.push_back(check(106, "GROCER", "0.05", "03/12/24", "F"));
  prepare(h, records, form);
  answer(h, "March;checks", "pn ");
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);
  // The page number line is left out because it differs from page to page; the rest of the header
  // repeats unchanged.
  const std::string header =
      "                                     March\n"
      "                                     checks\n"
      "  " +
      Date::today().dtoc() +
      "\n"
      "                                    ACTIVITY\n"
      "                                   BY PURPOSE\n"
      "\n"
      "  No.    Paid to      Amount\n"
      "\n";
  // Pages 1 and 2 are full at 17 lines, and page 3 ends early. A group that runs over a break does
  // not repeat its "** Memo:" line, and its subtotal still covers the records before the break:
  // 12.50 on page 1 with 7.00 and 0.05 on page 2 gives 19.55. The total is 1235.81 + 19.55 +
  // 320.00 = 1575.36.
  EXPECT_EQ(printed(h), "  Page No.     1\n" + header +
                            "  ** Memo: B\n"
                            "     103 ALPHA              1.25\n"
                            "     105 PAYEE LONGER    1234.56\n"
                            "  ** Subtotal **\n"
                            "                         1235.81\n"
                            "\n"
                            "  ** Memo: F\n"
                            "     101 GROCER            12.50\n"
                            "\f  Page No.     2\n" +
                            header +
                            "      -5 ODD                7.00\n"
                            "     106 GROCER             0.05\n"
                            "  ** Subtotal **\n"
                            "                           19.55\n"
                            "\n"
                            "  ** Memo: H\n"
                            "     102 RENT             300.00\n"
                            "     104 HARDWARE          20.00\n"
                            "\f  Page No.     3\n" +
                            header +
                            "  ** Subtotal **\n"
                            "                          320.00\n"
                            "\n"
                            "  *** Total ***\n"
                            "                         1575.36\n");
}

TEST(ActivityReport, FirstScreenAndQuestions) {
  Harness h;
  prepare(h, mixedRegister());
  // The x is neither P nor S and ends the module without a closing prompt, so the last wait
  // recorded is the destination question.
  answer(h, "Mixed Case title", "x");
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);
  const Screen& typing = h.waitScreen(0);  // waiting for the title's first key
  EXPECT_EQ(typing.text(5, 10, 55), "      CHECKING ACCOUNT ACTIVITY REPORT GENERATOR       ");
  EXPECT_EQ(typing.at(5, 10).attr, kReverse);
  // The banner is 55 columns wide from column 10, so column 64 is its last; checking both ends
  // shows that reverse video covers the whole block.
  EXPECT_EQ(typing.at(6, 64).attr, kReverse);
  // 0xDA and 0xD9 are code page 437's upper left and lower right corners of a single-line box, so
  // the two checks fix the frame at rows 4 to 7 and columns 5 to 70.
  EXPECT_EQ(typing.at(4, 5).ch, 0xDA);
  EXPECT_EQ(typing.at(7, 70).ch, 0xD9);
  EXPECT_EQ(trimmedRow(typing, 10), "") << "the patience message is erased";
  EXPECT_EQ(typing.text(11, 0, 48), "   Enter Report Title        (up to 52 chars)   ");
  EXPECT_EQ(typing.at(11, 0).attr, kReverse);
  EXPECT_EQ(typing.rowText(12).substr(0, 53), ":" + std::string(51, ' ') + ":");
  EXPECT_EQ(typing.at(12, 0).attr, kNormal);
  // The cursor waits below the ruler, on the row where the typed title is found afterwards.
  EXPECT_EQ(typing.row(), 13);

  const Screen& question = h.waitScreen(h.waits() - 1);
  EXPECT_EQ(trimmedRow(question, 13), "Mixed Case title");
  EXPECT_EQ(question.text(15, 0, 74),
            " Do you want a <P>rinted Report or <S>creen Report at the Console (P/S) ? ");
  EXPECT_EQ(question.at(15, 0).attr, kReverse);
  EXPECT_EQ(printed(h), "") << "neither P nor S: nothing is reported";
}

// Both flags false means the module must return without reporting. The name becomes part of the
// test's name, so it may hold only letters, digits and underscores and must be unique within the
// suite.
struct Destination {
  const char* name;
  std::string keys;  // after the title
  bool screen, printer;
};
// Shown by its name in the test listing.
void PrintTo(const Destination& c, std::ostream* os) {
  *os << c.name;
}

class Destinations : public testing::TestWithParam<Destination> {};

TEST_P(Destinations, LowerAndUpperCaseChooseAlike) {
  const Destination& d = GetParam();
  Harness h;
  prepare(h, mixedRegister());
  answer(h, "T", d.keys);
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);
  // Each text belongs to one destination, and findWait gives a negative number when no wait showed
  // it. Comparing with the flag therefore also checks that the other destination's prompts stay
  // away.
  EXPECT_EQ(h.findWait("Press  <CTL>-<S> to Pause the Scrolling") >= 0, d.screen);
  EXPECT_EQ(h.findWait("THE PROGRAM MAY HANG UP.") >= 0, d.printer);
  EXPECT_EQ(printed(h).find("GROCER") != std::string::npos, d.printer);
  // With neither destination, the printed closing is the text searched for and must be missing.
  EXPECT_EQ(h.findWait(d.screen ? kScreenClosing : kPrintedClosing) >= 0, d.screen || d.printer);
}

INSTANTIATE_TEST_SUITE_P(ActivityReport, Destinations,
                         testing::Values(Destination{"s", "s  ", true, false},
                                         Destination{"S", "S  ", true, false},
                                         Destination{"p", "pn ", false, true},
                                         Destination{"P", "PN ", false, true},
                                         Destination{"other", "x", false, false},
                                         Destination{"enter", "\r", false, false}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(ActivityReport, ScreenReport) {
  Harness h;
  prepare(h, mixedRegister());
  // After s, the first blank begins the display and the second answers the closing prompt. That is
  // why the last two waits are the begin screen and the finished report.
  answer(h, "On screen", "s  ");
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);
  const Screen& begin = h.waitScreen(h.waits() - 2);
  EXPECT_EQ(begin.text(5, 10, 52), "         CHECKING ACCOUNT ACTIVITY REPORT           ");
  EXPECT_EQ(begin.text(6, 10, 52), "             Screen Report Generator                ");
  EXPECT_EQ(begin.at(6, 61).attr, kReverse);
  EXPECT_EQ(begin.at(7, 68).ch, 0xD9);
  EXPECT_EQ(trimmedRow(begin, 10), "            Press  <CTL>-<S> to Pause the Scrolling");
  EXPECT_EQ(begin.text(13, 0, 60), "   (  Press <SPACE-BAR> to Begin or Resume the Display. )   ");
  EXPECT_EQ(begin.at(13, 0).attr, kReverse);

  const Screen& end = h.waitScreen(h.waits() - 1);
  // The prompt's row depends on how far the report has scrolled, so it is searched for rather than
  // fixed.
  const int closing = rowWith(end, kScreenClosing);
  // The rows one and two above the prompt are read next; this keeps them on the screen, and also
  // stops a prompt that was not found.
  ASSERT_GT(closing, 2);
  EXPECT_EQ(end.at(closing, 0).attr, kReverse);
  EXPECT_EQ(trimmedRow(end, closing - 1), "");
  EXPECT_NE(trimmedRow(end, closing - 2), "") << "the last report line";
  EXPECT_GE(rowWith(end, "*** Total ***"), 0);
  EXPECT_EQ(printed(h), "");
}

struct Heading {
  const char* name;
  std::string title;
  // One entry for each part between semicolons. An empty title still takes one line, so it is
  // given as a single empty string, not as an empty list.
  std::vector<std::string> lines;  // the heading lines, without their centring blanks
};
// Shown by its name in the test listing.
void PrintTo(const Heading& c, std::ostream* os) {
  *os << c.name;
}

class Headings : public testing::TestWithParam<Heading> {};

TEST_P(Headings, TitleIsTheReportHeadingAsTyped) {
  const Heading& c = GetParam();
  Harness h;
  prepare(h, mixedRegister());
  answer(h, c.title, "pn ");
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);
  const auto ls = lines(printed(h));
  const int page = lineWith(ls, "Page No.");
  ASSERT_GE(page, 0);
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    // The heading starts on the line right below the page number.
    const std::string& l = ls.at(page + 1 + i);
    EXPECT_EQ(ltrim(trimRight(l)), c.lines[i]) << i;
    if (!c.lines[i].empty() && c.lines[i].size() < 78) {  // centred in the page width
      const int left = static_cast<int>(l.size() - ltrim(l).size());
      // Blanks on both sides must fill 80 columns, give or take one for odd lengths. "March
      // checks" has 12 characters and 34 blanks before it: 68 + 12 - 80 = 0. "Household" has 9 and
      // can't be centred exactly, so it comes out one off.
      EXPECT_LE(std::abs(2 * left + static_cast<int>(c.lines[i].size()) - 80), 1) << l;
    }
  }
  // The date right after the last expected line shows that the heading took no more lines than
  // listed.
  EXPECT_NE(ls.at(page + 1 + c.lines.size()).find(Date::today().dtoc()), std::string::npos);
}

// This has 74 characters: more than the 52 the question mentions, yet under 78, so the centring
// check still applies to it.
const std::string kLong =
    "Checks and charges of the first quarter, grouped by purpose (all accounts)";

INSTANTIATE_TEST_SUITE_P(
    ActivityReport, Headings,
    testing::Values(Heading{"empty", "", {""}},
                    Heading{"as_typed", "March checks", {"March checks"}},
                    Heading{"longer_than_52", kLong, {kLong}},
                    Heading{"semicolon", "Household;March 2024", {"Household", "March 2024"}}),
    [](const auto& instance) { return std::string(instance.param.name); });

// The title keeps the characters code page 437 lacks: a UTF-8 printer prints it as typed,
// centred by its characters; the screen, and a code page 437 printer, show the stand-in.
TEST(ActivityReport, TitleKeepsCharactersTheCodePageLacks) {
  const std::string asTyped = "Q1 \u2013 2024 \u20ac \u201cCaf\u00e9\u201d";  // Q1 – 2024 € “Café”
  // Four characters become 0xFE, while é has its own code, 0x82. The literal is split before "Caf"
  // because C, a and f are hex digits and would be read as part of the escape \xfe.
  const std::string standIn =
      "Q1 \xfe 2024 \xfe \xfe"
      "Caf\x82\xfe";
  for (const std::string charset : {"utf-8", "cp437"}) {
    SCOPED_TRACE(charset);
    Harness h;
    prepare(h, mixedRegister());
    // This must follow prepare(), which also sets the printer file but names no charset.
    h.usePrinterFile("PRINTER.TXT", charset);
    // The title goes in piece by piece, since type() is given code page 437 bytes and the
    // characters outside that page are pressed as keys of their own.
    h.type("Q1 ");
    h.press(key::foreign(U'\u2013'));
    h.type(" 2024 ");
    h.press(key::foreign(U'\u20ac'));
    h.type(" ");
    h.press(key::foreign(U'\u201c'));
    h.type("Caf\x82");
    h.press(key::foreign(U'\u201d'));
    h.enter();
    h.type("pn ");
    ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);
    // No beep means that no key of the title was refused.
    EXPECT_EQ(h.term.beeps(), 0);
    const int typed = h.findWait("Do you want a <P>rinted");
    ASSERT_GE(typed, 0);
    EXPECT_EQ(trimRight(h.waitScreen(typed).rowText(13)), standIn);
    const auto ls = lines(printed(h));
    const int page = lineWith(ls, "Page No.");
    ASSERT_GE(page, 0);
    // That is 31 blanks. The UTF-8 text takes 27 bytes, so centring by bytes would give 26 blanks
    // and fail here.
    const std::string centring((80 - 18) / 2, ' ');  // 18 characters
    EXPECT_EQ(ls.at(page + 1), centring + (charset == "utf-8" ? asTyped : standIn));
  }
}

struct FormFeed {
  const char* name;
  std::string key;
  bool sent;
};
// Shown by its name in the test listing.
void PrintTo(const FormFeed& c, std::ostream* os) {
  *os << c.name;
}

class FormFeeds : public testing::TestWithParam<FormFeed> {};

TEST_P(FormFeeds, SentFirstOnlyOnYes) {
  const FormFeed& c = GetParam();
  Harness h;
  prepare(h, mixedRegister());
  answer(h, "T", "p" + c.key + " ");
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);
  const std::string out = printed(h);
  // A requested feed must be the very first output, a line end and then the form feed, ahead of
  // the page header.
  EXPECT_EQ(out.substr(0, 2) == "\n\f", c.sent);
  // The report fits on one page, so no page break adds to the count.
  EXPECT_EQ(count(out, "\f"), c.sent ? 1 : 0);
  EXPECT_NE(out.find("Page No."), std::string::npos);
  // Waits count from 0: the T, the Enter, the P/S answer, then this question. A longer title would
  // move the index.
  const Screen& question = h.waitScreen(3);
  EXPECT_EQ(question.text(17, 0, 74),
            " THIS PROGRAM IS SET TO RUN ON YOUR PRINTER. IF THE PRINTER IS NOT READY, ");
  EXPECT_EQ(question.text(18, 0, 74),
            "                     THE PROGRAM MAY HANG UP.                             ");
  EXPECT_EQ(question.text(21, 0, 57), " Do you want a Form Feed before printing starts (Y/N) ?  ");
  for (int r : {17, 18, 21}) EXPECT_EQ(question.at(r, 0).attr, kReverse) << r;
  // After the report the printer is off again, and the closing prompt stands three lines
  // below the report's last line.
  EXPECT_FALSE(h.rt->console.print());
  const Screen& end = h.waitScreen(h.waits() - 1);
  const int closing = rowWith(end, kPrintedClosing);
  // The three rows above the prompt are read below, so it must stand on row 4 or lower.
  ASSERT_GT(closing, 3);
  // Joining the two rows makes one comparison prove that both are blank.
  EXPECT_EQ(trimmedRow(end, closing - 1) + trimmedRow(end, closing - 2), "");
  EXPECT_NE(trimmedRow(end, closing - 3), "");
}

INSTANTIATE_TEST_SUITE_P(ActivityReport, FormFeeds,
                         testing::Values(FormFeed{"y", "y", true}, FormFeed{"Y", "Y", true},
                                         FormFeed{"n", "n", false}, FormFeed{"enter", "\r", false}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(ActivityReport, PageBreaksFeedThePrinterOnly) {
  Harness h;
  FrmForm form = fixtureForm();
  // The header takes 7 of the 12 lines and leaves 5 for the body, so the records and subtotals
  // can't fit on one page.
  form.linesPerPage = 12;
  prepare(h, mixedRegister(), form);
  answer(h, "T", "pn ");
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);
  const std::string out = printed(h);
  const int pages = count(out, "Page No.");
  EXPECT_GE(pages, 2);
  // Feeds stand between pages, with none before the first, as n was answered, and none after the
  // last.
  EXPECT_EQ(count(out, "\f"), pages - 1);
  const Screen& end = h.waitScreen(h.waits() - 1);
  for (int r = 0; r < Screen::kRows; ++r)
    EXPECT_EQ(end.rowText(r).find('\f'), std::string::npos) << r;
}

// The printed report is the form's lines, each text then its line end: a full page takes
// exactly the lines per page, the form feed separates pages, the last line ends with its line
// end. The screen report shows the same lines.
TEST(ActivityReport, PrintedPagesHoldExactlyTheFormsLines) {
  Harness h;
  FrmForm form = fixtureForm();
  // Without a group there are no memo lines or subtotals to count, just the records and the total.
  form.group.clear();
  form.linesPerPage = 10;  // a header of 7 lines and 3 lines of body
  prepare(h, mixedRegister(), form);
  // The first set of answers serves the screen report and the second the printed one, in the order
  // of the two CCHRPORT calls below.
  answer(h, "T", "s  ");
  answer(h, "T", "pn ");
  auto end = h.run([](Runtime& rt) {
    rt.DBF = "CHECKS";
    rt.tables.use(rt.DBF);
    CCHRPORT(rt);
    CCHRPORT(rt);
  });
  ASSERT_EQ(end, Harness::End::kReturned);

  const std::string out = printed(h);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  std::vector<std::string> pages;
  std::stringstream split(out);
  for (std::string page; std::getline(split, page, '\f');) pages.push_back(page);
  // The test must stop here on any other number, as the third page is indexed further down.
  ASSERT_EQ(pages.size(), 3u);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    EXPECT_EQ(pages[p].rfind("Page No.", 0), 0u);
    EXPECT_EQ(pages[p].back(), '\n');
    // The first two pages are full at 10 lines. The third has the 7 header lines, the total and
    // its figure, which makes 9, and puts "*** Total ***" at index 7.
    EXPECT_EQ(count(pages[p], "\n"), p < 2 ? 10 : 9);
  }
  EXPECT_EQ(lines(pages[2]).at(7), "*** Total ***");

  // The screen: the report's last lines, down to the row over the blank before the prompt.
  const int at = h.findWait(kScreenClosing);
  ASSERT_GE(at, 0);
  const Screen& screen = h.waitScreen(at);
  const int closing = rowWith(screen, kScreenClosing);
  std::vector<std::string> all;
  for (const std::string& page : pages)
    for (const std::string& l : lines(page)) all.push_back(l);
  ASSERT_GE(all.size(), static_cast<std::size_t>(closing - 1));
  for (int r = 0; r + 1 < closing; ++r)
    EXPECT_EQ(trimmedRow(screen, r), all[all.size() - (closing - 1) + r]) << r;
}

// A heading line longer than the page starts at the left margin and is printed whole, on the
// paper and on the screen, where it goes on at the start of the next row.
TEST(ActivityReport, LongHeadingIsUsedWhole) {
  std::string title;
  // The words pass 120 characters at "word18 " and are cut back to exactly 120, so the x fill is
  // not used. The cut falls inside that word, which leaves no blank at the end for a trimmed
  // comparison to lose.
  for (int i = 0; title.size() < 120; ++i) title += "word" + std::to_string(i) + " ";
  title.resize(120, 'x');
  FrmForm form = fixtureForm();
  form.leftMargin = 8;
  for (const char* keys : {"s  ", "pn "}) {
    SCOPED_TRACE(keys);
    Harness h;
    prepare(h, {check(101, "GROCER", "12.50", "03/05/24", "F")}, form);
    answer(h, title, keys);
    ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);
    const Screen& end = h.waitScreen(h.waits() - 1);
    const int page = rowWith(end, "Page No.");
    ASSERT_GE(page, 0);
    // The margin of 8 leaves 72 of the 80 columns on the first row. The other 48 characters start
    // at column 0 of the next row, without the margin, and the date moves down to the third row.
    EXPECT_EQ(end.rowText(page + 1), std::string(8, ' ') + title.substr(0, 72));
    EXPECT_EQ(trimmedRow(end, page + 2), title.substr(72));
    EXPECT_EQ(trimRight(end.rowText(page + 3)), "        " + Date::today().dtoc());
    if (keys[0] == 'p') {
      const auto ls = lines(printed(h));
      const int printedPage = lineWith(ls, "Page No.");
      ASSERT_GE(printedPage, 0);
      // On paper nothing wraps: the margin and all 120 characters are one line.
      EXPECT_EQ(ls.at(printedPage + 1), std::string(8, ' ') + title);
    }
  }
}

struct Refusal {
  const char* name;
  // Applied to a fresh fixtureForm() before it is written to disk, so each case differs from a
  // working form by this one change.
  std::function<void(FrmForm&)> change;
  int error;
  std::string at;  // the name the error shows
};
// Shown by its name in the test listing.
void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.name;
}

class Refusals : public testing::TestWithParam<Refusal> {};

// A form that cannot work is the runtime's error before any line is written: no page header on
// the screen or on the printer.
TEST_P(Refusals, BeforeAnythingIsPrinted) {
  const Refusal& c = GetParam();
  // Both destinations are tried, because each must be refused before its first line.
  for (const char* keys : {"s  ", "pn "}) {
    SCOPED_TRACE(keys);
    Harness h;
    FrmForm form = fixtureForm();
    c.change(form);
    prepare(h, mixedRegister(), form);
    answer(h, "T", keys);
    ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kError);
    EXPECT_EQ(h.error()->number(), c.error);
    EXPECT_EQ(h.error()->name(), c.at);
    // The banner and the questions may still be on the screen; the page header is what shows that
    // a report was begun.
    EXPECT_EQ(rowWith(h.screen(), "Page No."), -1);
    EXPECT_EQ(printed(h), "");
  }
}

// Unknown fields are reported under the field's own name, and an unworkable layout under the
// form's file name. The limits are exact: a margin of 80 leaves no column of an 80-wide page, and
// 7 lines per page leave none after the header.
INSTANTIATE_TEST_SUITE_P(
    ActivityReport, Refusals,
    testing::Values(
        Refusal{"unknown_field", [](FrmForm& f) { f.columns[1].contents = "PAYEE"; },
                kFieldNotFound, "PAYEE"},
        Refusal{"unknown_group_field", [](FrmForm& f) { f.group = "KIND"; }, kFieldNotFound,
                "KIND"},
        Refusal{"page_width_0", [](FrmForm& f) { f.pageWidth = 0; }, kFormDamaged, "CCHRPORT.FRM"},
        Refusal{"lines_per_page_0", [](FrmForm& f) { f.linesPerPage = 0; }, kFormDamaged,
                "CCHRPORT.FRM"},
        Refusal{"margin_as_wide_as_the_page", [](FrmForm& f) { f.leftMargin = 80; }, kFormDamaged,
                "CCHRPORT.FRM"},
        // Page No., heading, date, title, blank, column heading, blank: 7 lines.
        Refusal{"lines_per_page_for_the_header_only", [](FrmForm& f) { f.linesPerPage = 7; },
                kFormDamaged, "CCHRPORT.FRM"},
        Refusal{"no_columns", [](FrmForm& f) { f.columns.clear(); }, kFormDamaged, "CCHRPORT.FRM"},
        Refusal{"a_column_0_wide", [](FrmForm& f) { f.columns[1].width = 0; }, kFormDamaged,
                "CCHRPORT.FRM"}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(ActivityReport, PrinterNotReadyIsTheRuntimesError) {
  // With n the page header would be the first output and with y the form feed; either way the
  // error must be the same.
  for (const char* formFeed : {"n", "y"}) {
    Harness h;
    // prepare() is not used, as it would give the harness a printer file.
    installForm(h, fixtureForm());
    h.noPrinter();
    h.makeRegister("CHECKS.DBF", mixedRegister());
    answer(h, "T", std::string("p") + formFeed);
    ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kError) << formFeed;
    EXPECT_EQ(h.error()->number(), kPrinterNotReady);
    EXPECT_GE(h.findWait("THE PROGRAM MAY HANG UP."), 0);
  }
}

TEST(ActivityReport, MissingFormIsTheRuntimesError) {
  Harness h;
  h.makeRegister("CHECKS.DBF", mixedRegister());
  // remove() does not fail when there is no such file, so the test starts without a form in either
  // case.
  fs::remove(h.drive() / "CCHRPORT.FRM");
  answer(h, "T", "s ");
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kError);
  EXPECT_EQ(h.error()->number(), kFileNotFound);
  EXPECT_EQ(h.error()->name(), "CCHRPORT.FRM");
}

TEST(ActivityReport, DamagedFormIsTheRuntimesError) {
  Harness h;
  h.makeRegister("CHECKS.DBF", mixedRegister());
  std::ofstream(h.drive() / "CCHRPORT.FRM", std::ios::binary | std::ios::trunc) << "not a form";
  answer(h, "T", "s ");
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kError);
  EXPECT_EQ(h.error()->number(), kFormDamaged);
}

// Another program cuts the register short while the report reads it in memo order (through
// the mapped window): the runtime's error for a damaged table, never the end of the program.
TEST(ActivityReport, RegisterCutShortDuringThePassIsTheDamagedTableError) {
  Harness h;
  // The two memos alternate through the enlarged file, so memo order runs through the file once
  // for A and again for B. Wherever the cut falls within that pass, records beyond it are still to
  // be read.
  prepare(h, {check(100, "PAYEE", "1.00", "03/05/24", "A"),
              check(101, "PAYEE", "1.00", "03/05/24", "B")});
  // Larger than the window read at once: 4000 records, the two above in turn.
  const fs::path file = h.drive() / "CHECKS.DBF";
  std::ifstream in(file, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A DBF header holds its own length in bytes 8 and 9 and the record length in bytes 10 and 11,
  // low byte first. The casts keep bytes above 127 from turning negative.
  const std::size_t head = std::uint8_t(bytes[8]) | std::uint8_t(bytes[9]) << 8;
  const std::size_t len = std::uint8_t(bytes[10]) | std::uint8_t(bytes[11]) << 8;
  const std::string pair = bytes.substr(head, 2 * len);
  // This drops the two records and whatever follows them, so the copies start right after the
  // header.
  bytes.resize(head);
  for (int i = 0; i < 2000; ++i) bytes += pair;
  bytes += '\x1A';
  // Bytes 4 to 7 hold the record count, low byte first: 0xA0 + 0x0F * 256 = 160 + 3840 = 4000. It
  // must match the 2000 pairs appended above.
  bytes.replace(4, 4, std::string{'\xA0', '\x0F', '\0', '\0'});  // 4000
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  answer(h, "March", "pn ");
  int polls = 0;
  h.term.onPoll = [&] {
    // Testing for equality cuts the file once, at the 1000th poll, down to a third of its size, so
    // about 1333 of the 4000 records remain.
    if (++polls == 1000) fs::resize_file(file, bytes.size() / 3);
  };
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kError);
  // This shows that the cut took place during the run, so the error can't have come from the
  // enlarged file as it was written.
  EXPECT_GE(polls, 1000);
  EXPECT_EQ(h.error()->number(), kTableDamaged);
  EXPECT_EQ(h.error()->name(), "CHECKS.DBF");
}

TEST(ActivityReport, SecondRunShowsRecordsAddedAfterTheFirst) {
  Harness h;
  prepare(h, mixedRegister());
  answer(h, "T", "s  ");
  answer(h, "T", "s  ");
  auto end = h.run([](Runtime& rt) {
    rt.DBF = "CHECKS";
    rt.tables.use(rt.DBF);
    CCHRPORT(rt);
    // An entry between the two reports, made as check entry makes it.
    rt.tables.use(rt.DBF);
    // The new record is last in the file but first in memo order, so it comes out on top only if
    // the second report's index includes it.
    rt.tables.appendBlank();
    rt.tables.replace({{reg::NO, Decimal::integer(105, reg::kNoWidth)},
                       {reg::CTO, std::string("AARDVARK")},
                       {reg::AMT, reg::amount(999)},
                       {reg::MEMO, std::string("A")},
                       {reg::CAN, false}});
    CCHRPORT(rt);
  });
  ASSERT_EQ(end, Harness::End::kReturned);
  // findWait gives the first report's closing screen, and the last wait is the second report's;
  // both show the same prompt.
  int first = h.findWait(kScreenClosing);
  ASSERT_GE(first, 0);
  EXPECT_EQ(rowWith(h.waitScreen(first), "AARDVARK"), -1);
  const Screen& second = h.waitScreen(h.waits() - 1);
  const int aardvark = rowWith(second, "AARDVARK");
  ASSERT_GE(aardvark, 0);
  EXPECT_LT(aardvark, rowWith(second, "ALPHA")) << "memo A comes before B";
}

TEST(ActivityReport, EmptyRegisterGivesNoDetailLines) {
  Harness h;
  prepare(h, {});
  answer(h, "T", "pn ");
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);
  const std::string out = printed(h);
  // The page header is printed even without records, so an empty register is told apart from a
  // report that never ran.
  EXPECT_NE(out.find("Page No."), std::string::npos);
  EXPECT_EQ(count(out, "** Subtotal **"), 0);
}

}  // namespace
}  // namespace zx::test
