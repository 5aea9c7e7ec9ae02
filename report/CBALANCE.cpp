#include "report/report.h"

namespace zx {

void CBALANCE(Runtime&) {}

}  // namespace zx
