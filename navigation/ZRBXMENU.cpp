#include "navigation/navigation.h"

namespace zx {

void ZRBXMENU(Runtime&) {}

}  // namespace zx
