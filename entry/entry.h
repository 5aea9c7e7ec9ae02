// Entry and correction: checks and charges, deposits, and fixing any record.
#pragma once

#include "runtime/runtime.h"

namespace zx {

void ZRBXENTR(Runtime& rt);
void CDEPOSIT(Runtime& rt);
void ZRBXEDIT(Runtime& rt);

}  // namespace zx
