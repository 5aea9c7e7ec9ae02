#include "register/crshell.h"

namespace zx {

void CRSHELL(Runtime&) {}

}  // namespace zx
