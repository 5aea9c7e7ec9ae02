// UNCLIST: lists the uncanceled items (checks, charges and deposits) in record-number order,
// a screenful at a time.
#include "register/register.h"
#include "report/register_listing.h"
#include "report/report.h"

namespace zx {

void UNCLIST(Runtime& rt) {
  listings::listRegister(
      rt,
      {.newLines = 2,
       .banner = "         CHECK REGISTER FILE LISTING ROUTINE.       ",
       .notes = {{5, 12, " FOR LISTING UNCANCELED ITEMS ONLY. "},
                 {7, 5, " WHEN SCREEN FILLS, PRESS <SPACE-BAR> FOR NEXT SCREENFUL... "}},
       .firstLineRow = 9,
       .closing = "   (  Press <SPACE-BAR> to return to the Main Menu )    "},
      [&] { return reg::isOutstanding(rt.tables); });
}

}  // namespace zx
