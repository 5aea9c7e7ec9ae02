#include "cancel/cancel.h"

namespace zx {

void CDEPCANC(Runtime&) {}

}  // namespace zx
