#include "cancel/cancel.h"

namespace zx {

void CCANCLB(Runtime&) {}

}  // namespace zx
