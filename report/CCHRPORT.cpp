// CCHRPORT: the checking activity report. Indexes the open register on the memo, asks for a
// title and a destination, and runs the report form over the checks and charges in memo order.
#include "register/register.h"
#include "report/report.h"
#include "screens/look.h"
#include "screens/prompts.h"

namespace zx {

namespace {

// Every record that is not a deposit, canceled or not, a negative number included.
constexpr FieldTest kChecksAndCharges = reg::kCheckOrCharge;

void screenReport(Console& c, Listing& listing, const std::string& TITLE) {
  c.clear();
  screens::reverseSay(c, 5, 10, "         CHECKING ACCOUNT ACTIVITY REPORT           ");
  screens::reverseSay(c, 6, 10, "             Screen Report Generator                ");
  c.box(4, 5, 7, 68);
  c.newLine(3);
  c.out("            Press  <CTL>-<S> to Pause the Scrolling           ");
  c.newLine(2);
  screens::reverseWait(c, "   (  Press <SPACE-BAR> to Begin or Resume the Display. )   ");

  c.clear();
  listing.reportForm(reg::kReportForm, TITLE, {kChecksAndCharges});
  screens::waitBelow(c, "           ( Press <SPACE-BAR> to return to the Main Menu )           ");
}

void printedReport(Console& c, Listing& listing, const std::string& TITLE) {
  c.newLine();
  screens::inReverse(c, [&] {
    c.newLine();
    c.out(" THIS PROGRAM IS SET TO RUN ON YOUR PRINTER. IF THE PRINTER IS NOT READY, ");
    c.newLine();
    c.out("                     THE PROGRAM MAY HANG UP.                             ");
  });
  c.newLine(2);
  std::string ANS =
      screens::reverseWait(c, " Do you want a Form Feed before printing starts (Y/N) ?  ");
  if (textEquals(upper(ANS), "Y")) {
    // ? CHR(12): a new line, then the form feed, to the printer and the screen.
    c.setPrint(true);
    c.newLine();
    c.out("\f");
    c.setPrint(false);
  }

  c.clear();
  // The printer bracket: the output settings are put back as they were after the report.
  const bool savedPrint = c.print();
  c.setPrint(true);
  listing.reportForm(reg::kReportForm, TITLE, {kChecksAndCharges});
  c.setPrint(savedPrint);

  c.newLine(2);
  screens::reverseWait(c, "   (  Press <SPACE-BAR> to return to the Main Menu )    ");
}

}  // namespace

void CCHRPORT(Runtime& rt) {
  Console& c = rt.console;
  Tables& t = rt.tables;

  c.clear();
  look::banner(c, 5, 10, "      CHECKING ACCOUNT ACTIVITY REPORT GENERATOR       ");
  c.box(4, 5, 7, 70);
  c.newLine(3);
  c.out("             Please be patient, I am sorting as fast as I can.....    ");
  c.newLine(2);

  t.indexOn(reg::MEMO, reg::kMemoIndex);
  c.clearFrom(10, 0);

  screens::inReverse(c, [&] {
    c.newLine();
    c.out("   Enter Report Title        (up to 52 chars)   ");
  });
  c.newLine();
  c.out(":                                                   :");
  // Used exactly as typed: neither cut to 52 characters nor put in upper case, and kept
  // whole, characters the code page lacks included, for the printer.
  std::string TITLE = c.acceptText("");

  std::string ANS1 = screens::waitBelow(
      c, " Do you want a <P>rinted Report or <S>creen Report at the Console (P/S) ? ");

  if (textEquals(upper(ANS1), "S"))
    screenReport(c, rt.listing, TITLE);
  else if (textEquals(upper(ANS1), "P"))
    printedReport(c, rt.listing, TITLE);
}

}  // namespace zx
