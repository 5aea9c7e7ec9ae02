// Cancellation: marking the checks and deposits the bank has cleared.
#pragma once
#include "runtime/runtime.h"
namespace zx {
void CCANCEL(Runtime& rt);
void CCANCLB(Runtime& rt);
void CCANCLI(Runtime& rt);
void CDEPCANC(Runtime& rt);
}  // namespace zx
