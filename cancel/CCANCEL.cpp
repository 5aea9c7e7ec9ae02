#include "cancel/cancel.h"

namespace zx {

void CCANCEL(Runtime&) {}

}  // namespace zx
