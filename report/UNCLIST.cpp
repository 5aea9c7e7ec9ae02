// UNCLIST: lists the uncanceled items (checks, charges and deposits) in record-number order,
// a screenful at a time.
#include "register/conventions.h"
#include "register/register.h"
#include "report/report.h"

namespace zx {

void UNCLIST(Runtime& rt) {
  Console& c = rt.console;
  Tables& t = rt.tables;

  // Reopening drops any index an earlier action left controlling.
  t.use(rt.DBF);
  c.clear();
  c.newLine(2);
  look::reverse(c);
  c.say(2, 10, "         CHECK REGISTER FILE LISTING ROUTINE.       ");
  c.say(3, 10, look::noticeLine(52));
  c.say(5, 12, " FOR LISTING UNCANCELED ITEMS ONLY. ");
  c.say(7, 5, " WHEN SCREEN FILLS, PRESS <SPACE-BAR> FOR NEXT SCREENFUL... ");
  look::normal(c);
  c.newLine();

  ScreenfulStop stop(c, 9);
  t.list(
      Scope::all(), [&] { return reg::isOutstanding(t); }, [&] { stop(); });

  c.newLine();
  look::reverse(c);
  c.wait("   (  Press <SPACE-BAR> to return to the Main Menu )    ");
  look::normal(c);
}

}  // namespace zx
