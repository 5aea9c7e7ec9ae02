// The bank's statement download: OFX or QFX (SGML 1.x and XML 2.x, read by libofx) or CSV (read
// by libcsv). The statement is small and is held whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"

namespace zx::cmd {

struct StatementItem {
  std::size_t where = 0;              // line of a CSV file, transaction number of an OFX file
  cli::Day day = 0;                   // posting date
  std::int64_t cents = 0;             // signed: negative takes money out of the account
  std::optional<std::int64_t> check;  // the check number the bank gives
  std::string description;            // UTF-8
};

struct Statement {
  std::vector<StatementItem> items;
  std::optional<std::int64_t> endingBalance;  // cents
  std::string whereWord = "line";             // what StatementItem::where counts
};

// Reads the file, detected by its content. `columns` (CSV only): "role=Header name,...", roles
// date, amount, debit, credit, check, description. Every problem is written to standard error
// with the file and line; then a Failure is thrown.
Statement readStatement(const std::filesystem::path& path, const std::string& columns);

// CSV pieces, public for their tests.
// An amount as written by banks: "-1,234.56", "1.234,56", "(45.10)", "$12", "45,1"; cents.
std::optional<std::int64_t> parseAmount(std::string_view text);
// A date as written by banks: 2024-11-05, 20241105, 11/05/2024, 11/05/24, 5.11.2024 (day first
// with periods), 13/11/2024 (day first when the first part cannot be a month).
std::optional<cli::Day> parseStatementDate(std::string_view text);

}  // namespace zx::cmd
