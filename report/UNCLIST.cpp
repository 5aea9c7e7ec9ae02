// UNCLIST: lists the uncanceled items (checks, charges and deposits) in record-number order,
// a screenful at a time.
#include "register/register.h"
#include "report/report.h"
#include "screens/listing.h"
#include "screens/look.h"
#include "screens/prompts.h"

namespace zx {

void UNCLIST(Runtime& rt) {
  Console& c = rt.console;
  Tables& t = rt.tables;

  // Reopening drops any index an earlier action left controlling.
  t.use(rt.DBF);
  c.clear();
  c.newLine(2);
  look::banner(c, 2, 10, "         CHECK REGISTER FILE LISTING ROUTINE.       ");
  screens::reverseSay(c, 5, 12, " FOR LISTING UNCANCELED ITEMS ONLY. ");
  screens::reverseSay(c, 7, 5, " WHEN SCREEN FILLS, PRESS <SPACE-BAR> FOR NEXT SCREENFUL... ");
  c.newLine();

  screens::listScreenfuls(
      c, rt.listing, 9, [&] { return reg::isOutstanding(t); },
      "   (  Press <SPACE-BAR> to return to the Main Menu )    ");
}

}  // namespace zx
