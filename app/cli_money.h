// Amounts in cents as the companion commands write them.
#pragma once

#include <cstdint>
#include <string>

namespace zx::cli {

// Amounts in cents as "-45.10".
std::string money(std::int64_t cents);
void appendMoney(std::string& out, std::int64_t cents);

}  // namespace zx::cli
