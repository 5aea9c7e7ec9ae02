// CHFLIST: lists the whole register in record-number order, a screenful at a time.
#include "report/report.h"
#include "screens/listing.h"
#include "screens/look.h"
#include "screens/prompts.h"

namespace zx {

void CHFLIST(Runtime& rt) {
  Console& c = rt.console;
  Tables& t = rt.tables;

  // Reopening drops any index an earlier action left controlling.
  t.use(rt.DBF);
  c.clear();
  look::banner(c, 2, 10, "       CHECK REGISTER FILE LISTING ROUTINE.       ");
  screens::reverseSay(c, 5, 5, " WHEN SCREEN FILLS, PRESS <SPACE-BAR> TO GET NEXT SCREENFUL... ");
  c.newLine();

  screens::listScreenfuls(c, rt.listing, 7, {},
                          "              ( Press <SPACE-BAR> to return to Main Menu )          ");
}

}  // namespace zx
