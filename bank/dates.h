// Dates as banks write them, and the one date order of a file.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"

namespace zx::bank {

enum Order { kMdy, kDmy, kYmd, kOrders };
inline constexpr const char* kOrderNames[kOrders] = {"mdy", "dmy", "ymd"};

// The day the text names in each order (nullopt where it is no date in that order).
std::array<std::optional<cli::Day>, kOrders> datesOf(std::string_view text);
// --date-order as given on the command line; nullopt for none.
std::optional<Order> orderOption(const std::string& text);

struct DatedText {
  std::size_t line;
  std::string text;
};

// One order for every date of the file: the only one they all fit, else the one given or
// remembered; a file that fits none, or more than one with nothing to choose by, is refused
// (the problems are added to `problems`).
std::optional<Order> fileOrder(const std::vector<DatedText>& dates, std::optional<Order> chosen,
                               std::optional<Order> remembered, const std::string& file,
                               std::vector<std::string>& problems);

// A date alone as written by banks: 2024-11-05, 20241105, 11/05/2024, 11/05/24, 5.11.2024
// (day first with periods), 13/11/2024 (day first when the first part cannot be a month).
std::optional<cli::Day> parseStatementDate(std::string_view text);

}  // namespace zx::bank
