// The program's wiring: every module of the program entered in the module table, under its
// name, so that DO finds it.
#pragma once

#include "runtime/modules.h"

namespace zx {

void registerModules(Modules& modules);

}  // namespace zx
