// The records --add appends: the bank's own items (fees, interest, transfers) the register
// lacks, entered as the console's entry writes them, already canceled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/cli.h"
#include "bank/matcher.h"
#include "bank/scan.h"
#include "bank/statement.h"

namespace zx::bank {

struct Addition {
  std::size_t item;
  std::int64_t no;  // 0 for a deposit
  std::string cto, memo;
};

class Adder {
 public:
  Adder(cli::Register& reg, const Statement& st) : reg_(reg), st_(st) {}

  // The records for the items not in the register: charges numbered from `from` past the
  // numbers in use, with the memo the payee's records have most (else `memoKey`).
  std::vector<Addition> plan(const Clearing& cl, const Scan& scan, std::optional<long> from,
                             const std::string& memoKey);
  // The record as the console's entry writes it, already canceled; a value its field cannot
  // hold is a Failure.
  std::string record(const Addition& a) const;
  std::vector<std::string> records(const std::vector<Addition>& as) const;

 private:
  cli::Register& reg_;
  const Statement& st_;
};

// "charge   9000  2024-11-30      -3.00  SERVICE CHARGE  memo B"
std::string additionLine(const Statement& st, const Addition& a);

}  // namespace zx::bank
