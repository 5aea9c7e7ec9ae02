/*
 * Draws the heading its caller describes, then leaves the paging and the closing prompt to
 * listScreenfuls.
 */
#include "report/register_listing.h"

#include "screens/listing.h"
#include "screens/look.h"
#include "screens/prompts.h"

namespace zx::listings {

void listRegister(Runtime& rt, const ListingScreen& screen, const Condition& which) {
  Console& c = rt.console;
  // Reopening drops any index an earlier action left controlling.
  rt.tables.use(rt.DBF);
  c.clear();
  if (screen.newLines) c.newLine(screen.newLines);
  look::banner(c, 2, 10, screen.banner);
  for (const Note& n : screen.notes) screens::reverseSay(c, n.row, n.col, n.text);
  c.newLine();
  // In both callers firstLineRow is two below the last note's row (5 gives 7, 7 gives 9), so
  // moving a note means changing it too.
  screens::listScreenfuls(c, rt.listing, screen.firstLineRow, which, screen.closing);
}

}  // namespace zx::listings
