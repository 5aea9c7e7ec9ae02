#include "cancel/cancel.h"

namespace zx {

void CCANCLI(Runtime&) {}

}  // namespace zx
