#include "entry/entry.h"

namespace zx {

void ZRBXENTR(Runtime&) {}

}  // namespace zx
