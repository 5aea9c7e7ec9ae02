#include "report/report.h"

namespace zx {

void CHFLIST(Runtime&) {}

}  // namespace zx
