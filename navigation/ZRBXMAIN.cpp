#include "navigation/navigation.h"

namespace zx {

void ZRBXMAIN(Runtime&) {}

}  // namespace zx
