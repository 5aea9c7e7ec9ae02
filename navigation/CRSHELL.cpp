// CRSHELL: makes a new, empty register as a copy of the template CHKSHELL. An existing file is
// overwritten only after a clear yes; the register named by DBF is open again on every way back.
#include "navigation/navigation.h"

#include <string>

#include "register/register.h"
#include "screens/look.h"
#include "screens/prompts.h"

namespace zx {

namespace {

void banner(Console& c) {
  c.clear();
  look::banner(c, 3, 10, look::productTitle(53));
  screens::reverseSay(c, 7, 6, "     CREATION ROUTINE FOR NEW CHECK REGISTER FILE    ");
}

bool blank(const std::string& text) {
  return trimRight(text).empty();
}

void created(Console& c) {
  c.newLine();
  screens::reverseSay(c, 15, 5, "  THE NEW CHECK REGISTER FILE HAS BEEN CREATED.  ");
  screens::waitBelow(c, "        ( Press <SPACE-BAR> to return to the Main Menu...)           ");
}

void overwritten(Console& c) {
  c.newLine();
  screens::reverseSay(c, 15, 5, "  THE CHECK REGISTER FILE HAS NOW BEEN OVERWRITTEN  ");
  screens::reverseSay(c, 16, 5, "         AS A BLANK FILE, PER YOUR REQUEST.         ");
  screens::waitBelow(c, "        ( Press <SPACE-BAR> to Return to the Main Menu...)       ");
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
    created(c);
    return;
  }

  screens::reverseSay(c, 12, 10, "  WARNING!      THAT FILENAME EXISTS.  ");
  c.newLine(2);
  const std::string ANSWER =
      screens::reverseWait(c, "     DO YOU WISH TO OVERWRITE THAT FILE   (Y/N) ?  ");
  // Only Y overwrites: N, Enter and every other key leave the file as it is.
  if (upper(ANSWER) != "Y") {
    t.use(rt.DBF);
    return;
  }
  t.copyTo(target);
  t.use(rt.DBF);
  overwritten(c);
}

}  // namespace zx
