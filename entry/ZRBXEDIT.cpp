#include "entry/entry.h"

namespace zx {

void ZRBXEDIT(Runtime&) {}

}  // namespace zx
