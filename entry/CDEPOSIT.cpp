#include "entry/entry.h"

namespace zx {

void CDEPOSIT(Runtime&) {}

}  // namespace zx
