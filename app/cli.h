// What the companion commands share: the register read record by record through the table file
// layer, and (in their own headers) the arguments, the messages and output, UTF-8, dates and
// money. No console here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli_args.h"
#include "app/cli_dates.h"
#include "app/cli_money.h"
#include "app/cli_output.h"
#include "app/cli_utf8.h"
#include "runtime/dbf.h"
#include "runtime/errors.h"

namespace zx::cli {

// A stored numeric field in units of 10^-decimals; nullopt when it is not a number. Reads as
// dbf::parseNumber does.
std::optional<std::int64_t> storedNumber(std::string_view stored, int decimals);

// One register record as stored.
struct Record {
  std::uint32_t recno = 0;
  char mark = ' ';                    // deletion flag
  std::optional<std::int64_t> no;     // nullopt: NO is not a number
  std::optional<std::int64_t> cents;  // nullopt: AMT is not a number
  std::string_view cto, date, memo;   // as stored (code page 437, blank padded)
  bool can = false;
  bool isDeposit() const { return no && *no == 0; }
  bool isCheck() const { return no && *no > 0; }
  bool isCheckOrCharge() const { return no && *no != 0; }
};

// A register named by its path, read in chunks: memory does not grow with its size.
class Register {
 public:
  // `lock`: for writers, refused while the console program has the register open. A file that
  // is not a table, or has not the register's fields, is a Failure naming the path.
  Register(const std::filesystem::path& path, bool lock);
  const dbf::Table& table() const { return *table_; }
  dbf::Table& table() { return *table_; }
  std::string name() const { return path_.string(); }
  // Every record in file order.
  void forEach(const std::function<void(const Record&)>& fn) const;
  // The field offsets of the register fields (for the writers).
  const dbf::Field& field(std::string_view name) const;

 private:
  // Fills every member of `r` (one Record serves the whole pass).
  void decode(std::uint32_t recno, const char* bytes, Record& r) const;
  std::filesystem::path path_;
  std::unique_ptr<dbf::Table> table_;
  const dbf::Field *no_, *cto_, *amt_, *date_, *memo_, *can_;
};

}  // namespace zx::cli
