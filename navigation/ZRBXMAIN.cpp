// ZRBXMAIN: the launcher between start-up and the menu; returns when the menu restarts.
#include "navigation/navigation.h"
#include "screens/look.h"
#include "modules/names.h"

namespace zx {

void ZRBXMAIN(Runtime& rt) {
  // RELEASE ALL: the launcher has no variables of its own.
  rt.console.setScoreboard(false);
  rt.console.setIntensity(true);
  look::startup(rt.console);
  DO(rt, ModuleName::ZRBXMENU);
}

}  // namespace zx
