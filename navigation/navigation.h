// Start-up and navigation: the entry module, the launcher and the main menu.
#pragma once
#include "runtime/runtime.h"
namespace zx {
void ZORBIX3(Runtime& rt);
void ZRBXMAIN(Runtime& rt);
void ZRBXMENU(Runtime& rt);
}  // namespace zx
