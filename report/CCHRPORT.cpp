#include "report/report.h"

namespace zx {

void CCHRPORT(Runtime&) {}

}  // namespace zx
