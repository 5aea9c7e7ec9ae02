// CHFLIST: lists the whole register in record-number order, a screenful at a time.
#include "report/register_listing.h"
#include "report/report.h"

namespace zx {

void CHFLIST(Runtime& rt) {
  listings::listRegister(
      rt,
      {.newLines = 0,
       .banner = "       CHECK REGISTER FILE LISTING ROUTINE.       ",
       .notes = {{5, 5, " WHEN SCREEN FILLS, PRESS <SPACE-BAR> TO GET NEXT SCREENFUL... "}},
       .firstLineRow = 7,
       .closing = "              ( Press <SPACE-BAR> to return to Main Menu )          "},
      {});
}

}  // namespace zx
