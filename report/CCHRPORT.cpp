// CCHRPORT: the checking activity report. Indexes the open register on the memo, asks for a
// title and a destination, and runs the report form over the checks and charges in memo order.
#include "register/conventions.h"
#include "register/register.h"
#include "report/report.h"

namespace zx {

namespace {

// Every record that is not a deposit, canceled or not, a negative number included.
Condition checksAndCharges(Tables& t) {
  return [&t] { return reg::isCheckOrCharge(t); };
}

void screenReport(Console& c, Tables& t, const std::string& TITLE) {
  c.clear();
  look::reverse(c);
  c.say(5, 10, "         CHECKING ACCOUNT ACTIVITY REPORT           ");
  c.say(6, 10, "             Screen Report Generator                ");
  look::normal(c);
  c.box(4, 5, 7, 68);
  c.newLine(3);
  c.out("            Press  <CTL>-<S> to Pause the Scrolling           ");
  c.newLine(2);
  look::reverse(c);
  c.wait("   (  Press <SPACE-BAR> to Begin or Resume the Display. )   ");
  look::normal(c);

  c.clear();
  t.reportForm(reg::kReportForm, TITLE, checksAndCharges(t));
  c.newLine();
  look::reverse(c);
  c.wait("           ( Press <SPACE-BAR> to return to the Main Menu )           ");
  look::normal(c);
}

void printedReport(Console& c, Tables& t, const std::string& TITLE) {
  c.newLine();
  look::reverse(c);
  c.newLine();
  c.out(" THIS PROGRAM IS SET TO RUN ON YOUR PRINTER. IF THE PRINTER IS NOT READY, ");
  c.newLine();
  c.out("                     THE PROGRAM MAY HANG UP.                             ");
  look::normal(c);
  c.newLine(2);
  look::reverse(c);
  std::string ANS = c.wait(" Do you want a Form Feed before printing starts (Y/N) ?  ");
  look::normal(c);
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
  t.reportForm(reg::kReportForm, TITLE, checksAndCharges(t));
  c.setPrint(savedPrint);

  c.newLine(2);
  look::reverse(c);
  c.wait("   (  Press <SPACE-BAR> to return to the Main Menu )    ");
  look::normal(c);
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

  look::reverse(c);
  c.newLine();
  c.out("   Enter Report Title        (up to 52 chars)   ");
  look::normal(c);
  c.newLine();
  c.out(":                                                   :");
  // Used exactly as typed: neither cut to 52 characters nor put in upper case.
  std::string TITLE = c.accept("");

  c.newLine();
  look::reverse(c);
  std::string ANS1 =
      c.wait(" Do you want a <P>rinted Report or <S>creen Report at the Console (P/S) ? ");
  look::normal(c);

  if (textEquals(upper(ANS1), "S"))
    screenReport(c, t, TITLE);
  else if (textEquals(upper(ANS1), "P"))
    printedReport(c, t, TITLE);
}

}  // namespace zx
