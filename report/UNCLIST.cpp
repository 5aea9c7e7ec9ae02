#include "report/report.h"

namespace zx {

void UNCLIST(Runtime&) {}

}  // namespace zx
