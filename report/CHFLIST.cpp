// CHFLIST: lists the whole register in record-number order, a screenful at a time.
#include "register/conventions.h"
#include "register/register.h"
#include "report/report.h"

namespace zx {

void CHFLIST(Runtime& rt) {
  Console& c = rt.console;
  Tables& t = rt.tables;

  // Reopening drops any index an earlier action left controlling.
  t.use(rt.DBF);
  c.clear();
  look::banner(c, 2, 10, "       CHECK REGISTER FILE LISTING ROUTINE.       ");
  look::reverse(c);
  c.say(5, 5, " WHEN SCREEN FILLS, PRESS <SPACE-BAR> TO GET NEXT SCREENFUL... ");
  look::normal(c);
  c.newLine();

  ScreenfulStop stop(c, 7);
  t.list(Scope::all(), {}, [&] { stop(); });

  c.newLine();
  look::reverse(c);
  c.wait("              ( Press <SPACE-BAR> to return to Main Menu )          ");
  look::normal(c);
}

}  // namespace zx
