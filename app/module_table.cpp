/*
 * Pairs each module name, as a string, with the function spelled the same; main calls this on the
 * runtime's table before its first DO.
 */
#include "app/module_table.h"

#include "cancel/cancel.h"
#include "entry/entry.h"
#include "navigation/navigation.h"
#include "register/crshell.h"
#include "report/report.h"

namespace zx {

void registerModules(Modules& m) {
  // main starts the program with DO("ZORBIX3"), so this string and that one must change together.
  m.add("ZORBIX3", ZORBIX3);
  m.add("ZRBXMAIN", ZRBXMAIN);
  m.add("ZRBXMENU", ZRBXMENU);
  m.add("CRSHELL", CRSHELL);
  m.add("ZRBXENTR", ZRBXENTR);
  m.add("CDEPOSIT", CDEPOSIT);
  m.add("ZRBXEDIT", ZRBXEDIT);
  m.add("CCANCEL", CCANCEL);
  m.add("CCANCLB", CCANCLB);
  m.add("CCANCLI", CCANCLI);
  m.add("CDEPCANC", CDEPCANC);
  m.add("CBALANCE", CBALANCE);
  m.add("CCHRPORT", CCHRPORT);
  m.add("CHFLIST", CHFLIST);
  m.add("UNCLIST", UNCLIST);
  m.add("CHLIST2", CHLIST2);
}

}  // namespace zx
