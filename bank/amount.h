// Amounts as banks write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zx::bank {

struct Amount {
  std::int64_t cents = 0;
  char mark = 0;  // the decimal mark the text shows ('.' or ','), 0 when it shows none
};

// "-1,234.56", "1.234,56", "(45.10)", "$12", "45,1", "47.35 DR", "12,00 S". Anything else
// ("1e3", "12.3.4", "47.35 XY") is nullopt. Digits past the cents are read when they are
// zeros ("-64.2000"); otherwise the text is nullopt and `subCent`, when given, is set.
std::optional<Amount> readAmount(std::string_view text, bool* subCent = nullptr);
// The same in cents.
std::optional<std::int64_t> parseAmount(std::string_view text);

}  // namespace zx::bank
