// New register creation.
#pragma once
#include "runtime/runtime.h"
namespace zx {
void CRSHELL(Runtime& rt);
}  // namespace zx
