// CRSHELL: makes a new, empty register as a copy of the template CHKSHELL. An existing file is
// overwritten only after a clear yes; the register named by DBF is open again on every way back.
#include "register/crshell.h"

#include <string>

#include "register/conventions.h"
#include "register/register.h"

namespace zx {

namespace {

void banner(Console& c) {
  c.clear();
  look::reverse(c);
  c.say(3, 10, look::productTitle(53));
  c.say(4, 10, look::noticeLine(53));
  look::normal(c);
  look::reverse(c);
  c.say(7, 6, "     CREATION ROUTINE FOR NEW CHECK REGISTER FILE    ");
  look::normal(c);
}

bool blank(const std::string& text) {
  return trimRight(text).empty();
}

void created(Runtime& rt) {
  Console& c = rt.console;
  c.newLine();
  look::reverse(c);
  c.say(15, 5, "  THE NEW CHECK REGISTER FILE HAS BEEN CREATED.  ");
  look::normal(c);
  c.newLine();
  look::reverse(c);
  c.wait("        ( Press <SPACE-BAR> to return to the Main Menu...)           ");
  look::normal(c);
}

void overwritten(Runtime& rt) {
  Console& c = rt.console;
  c.newLine();
  look::reverse(c);
  c.say(15, 5, "  THE CHECK REGISTER FILE HAS NOW BEEN OVERWRITTEN  ");
  c.say(16, 5, "         AS A BLANK FILE, PER YOUR REQUEST.         ");
  look::normal(c);
  c.newLine();
  look::reverse(c);
  c.wait("        ( Press <SPACE-BAR> to Return to the Main Menu...)       ");
  look::normal(c);
}

}  // namespace

void CRSHELL(Runtime& rt) {
  Console& c = rt.console;
  Tables& t = rt.tables;
  banner(c);
  t.use(reg::kTemplate);
  c.newLine(2);
  const std::string NDBF = c.accept("Enter name of New Check Register file ('b:dfile') :");

  // No name, no file: back to the menu with the register in use.
  if (blank(NDBF)) {
    t.use(rt.DBF);
    return;
  }
  const std::string target = Drives::withExtension(NDBF, ".DBF");
  if (!t.file(target)) {
    t.copyTo(target);
    t.use(rt.DBF);
    created(rt);
    return;
  }

  look::reverse(c);
  c.say(12, 10, "  WARNING!      THAT FILENAME EXISTS.  ");
  look::normal(c);
  c.newLine(2);
  look::reverse(c);
  const std::string ANSWER = c.wait("     DO YOU WISH TO OVERWRITE THAT FILE   (Y/N) ?  ");
  look::normal(c);
  // Only Y overwrites: N, Enter and every other key leave the file as it is.
  if (upper(ANSWER) != "Y") {
    t.use(rt.DBF);
    return;
  }
  t.copyTo(target);
  t.use(rt.DBF);
  overwritten(rt);
}

}  // namespace zx
