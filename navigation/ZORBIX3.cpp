#include "navigation/navigation.h"

namespace zx {

void ZORBIX3(Runtime&) {}

}  // namespace zx
