// The bank's statement download, as the readers give it: OFX or QFX (SGML 1.x and XML 2.x) or CSV
// (read by libcsv). The statement is small and is held whole; larger files are refused before they
// are parsed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"

namespace zx::bank {

struct StatementItem {
  std::size_t where = 0;              // line of a CSV file, transaction number of an OFX file
  cli::Day day = 0;                   // posting date
  std::int64_t cents = 0;             // signed: negative takes money out of the account
  std::optional<std::int64_t> check;  // the check number the bank gives (or its text names)
  std::string description;            // UTF-8, control characters already made visible
  // The bank's transaction id (OFX FITID) or, where the file has none, a fingerprint of account,
  // date, amount and description with a sequence number for identical items on one day. Two
  // items of one file with the same id are one item: the reader keeps the first.
  std::string id;
};

struct Statement {
  std::vector<StatementItem> items;           // posted items, the only ones ever matched
  std::vector<StatementItem> pending;         // items the bank has not posted yet
  std::optional<std::int64_t> endingBalance;  // cents
  std::optional<cli::Day> balanceDay;         // the day the ending balance is as of
  std::optional<cli::Day> firstDay, lastDay;  // the period the file says it covers
  std::string balanceSource;                  // where a CSV's balance was read ("" for OFX)
  std::string whereWord = "line";             // what StatementItem::where counts
  std::string account;                        // the account read ("" when the file names none)
  // Rows and elements passed over and what a file still read had wrong, each
  // "LINE: text" or plain text; written to standard error by the command.
  std::vector<std::string> warnings;
  // False when a CSV has no check column: checks can be matched by amount and date only.
  bool checkNumbers = true;
};

// What the command remembers for a register between runs (kept in the register's database).
// `topic` is e.g. "columns", "date-order", "account"; `key` what the choice belongs to (a CSV
// header row's text, a bank's id); `value` the choice.
class StatementMemory {
 public:
  virtual ~StatementMemory() = default;
  virtual std::optional<std::string> recall(std::string_view topic, std::string_view key) = 0;
  virtual void remember(std::string_view topic, std::string_view key, std::string_view value) = 0;
};

struct ReadOptions {
  std::string columns;                // --columns (CSV only): "role=Header name,..."
  std::string dateOrder;              // --date-order: "", "dmy", "mdy" or "ymd"
  std::string account;                // --account: the bank's account id or its last digits
  StatementMemory* memory = nullptr;  // may be null: nothing is recalled or remembered
};

// What a statement file may hold: larger ones are refused before they are parsed.
constexpr std::size_t kStatementMaxBytes = std::size_t(16) << 20;
constexpr std::size_t kStatementMaxItems = 100000;  // transactions (OFX) or rows (CSV)
constexpr std::size_t kOfxMaxDepth = 64;            // elements open at once
constexpr std::size_t kProblemsShown = 20;          // a file's problems named, then "and N more"

// Reads the file, detected by its content. Every problem is written to standard error with the
// file and line; then a Failure is thrown.
// Only a regular file is read (a FIFO or device is refused without waiting on it).
Statement readStatement(const std::filesystem::path& path, const ReadOptions& options);
// The same for the file's bytes; `name` stands for the file in the messages.
Statement readStatementText(std::string_view bytes, const std::string& name,
                            const ReadOptions& options);

// For the readers: each problem written to standard error, then a Failure naming the file.
[[noreturn]] void badInput(const std::string& file, const std::vector<std::string>& problems);

}  // namespace zx::bank
