// The forecast as a picture in the chart's form (svg_plot.h): the register's and the bank's
// balance at each month's end, the last twelve months from the register as `zorbix chart` draws
// them, then the forecast's month ends continuing the same two lines, with the forecast's start
// and each balance's lowest day marked. Standalone, the same bytes for the same figures, every
// point carrying its month (data-month) and its cents (data-cents).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli.h"

namespace zx::cmd {

// `registerDay`, `bankDay`: the forecast's balances of each day from `first`.
std::string forecastSvg(const cli::Register& reg, cli::Day first,
                        const std::vector<std::int64_t>& registerDay,
                        const std::vector<std::int64_t>& bankDay);

}  // namespace zx::cmd
