// CHLIST2: lists the last eleven records of the register (all of them when there are fewer).
#include "register/register.h"
#include "report/report.h"
#include "screens/look.h"
#include "screens/prompts.h"

namespace zx {

void CHLIST2(Runtime& rt) {
  Console& c = rt.console;
  Tables& t = rt.tables;

  c.clear();
  c.newLine(2);
  look::banner(c, 2, 10, "        CHECK REGISTER FILE END LISTING ROUTINE.        ");
  c.newLine();

  t.use(rt.DBF);
  t.goBottom();
  t.skip(-10);
  // At most eleven lines: no stop for a full screen.
  if (t.reccount() > 0) rt.listing.list(Scope::next(11));

  screens::waitBelow(c, "   (  Press <SPACE-BAR> to return to Menu )    ");
}

}  // namespace zx
