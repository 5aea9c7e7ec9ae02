// Start-up and navigation: the entry module, the launcher and the main menu.
#pragma once
#include "runtime/runtime.h"
namespace zx {
void ZORBIX3(Runtime& rt);
void ZRBXMAIN(Runtime& rt);
void ZRBXMENU(Runtime& rt);
// Enters every module of the program in the module table, under its name.
void registerModules(Modules& modules);
}  // namespace zx
