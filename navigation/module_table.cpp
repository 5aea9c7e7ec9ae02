#include "cancel/cancel.h"
#include "entry/entry.h"
#include "navigation/navigation.h"
#include "register/crshell.h"
#include "report/report.h"

namespace zx {

// A module whose issue has not landed yet is simply not entered: DO of it returns at once.
void registerModules(Modules& m) {
  m.add("ZORBIX3", ZORBIX3);
  m.add("ZRBXMAIN", ZRBXMAIN);
  m.add("ZRBXMENU", ZRBXMENU);
}

}  // namespace zx
