// The forecast as a picture: a standalone SVG (no script, no external file), the same bytes
// for the same figures, each day's two balances readable back from its data attributes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli_dates.h"

namespace zx::cmd {

std::string forecastSvg(cli::Day first, const std::vector<std::int64_t>& registerDay,
                        const std::vector<std::int64_t>& bankDay);

}  // namespace zx::cmd
