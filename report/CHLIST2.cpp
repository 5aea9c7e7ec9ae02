#include "report/report.h"

namespace zx {

void CHLIST2(Runtime&) {}

}  // namespace zx
