// Reporting and inquiry: reconciliation, the activity report, the listings.
#pragma once

#include "runtime/runtime.h"

namespace zx {

void CBALANCE(Runtime& rt);
void CCHRPORT(Runtime& rt);
void CHFLIST(Runtime& rt);
void UNCLIST(Runtime& rt);
void CHLIST2(Runtime& rt);

}  // namespace zx
