// Start-up and navigation: the entry module, the launcher, the main menu and the creation of a
// new register from the template.
#pragma once
#include "runtime/runtime.h"
namespace zx {
void ZORBIX3(Runtime& rt);
void ZRBXMAIN(Runtime& rt);
void ZRBXMENU(Runtime& rt);
void CRSHELL(Runtime& rt);
}  // namespace zx
