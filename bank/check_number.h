// The check number of a bank's item: from its own field or column, or from its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zx::bank {

// A check number the register could hold: 1 to 999999 ("#" before it allowed).
std::optional<std::int64_t> checkNumber(std::string_view text);
// "CHECK 1042", "CHK #1042", "Check No. 1042", "CHEQUE 1042" in a description.
std::optional<std::int64_t> checkInText(std::string_view text);

}  // namespace zx::bank
