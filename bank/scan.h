// The register's first pass: the records a statement item could clear, the register's balance,
// and what --add needs to know of it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/cli.h"
#include "bank/matcher.h"
#include "bank/statement.h"

namespace zx::bank {

// What the register's first pass keeps.
struct Scan {
  std::vector<Candidate> cands;
  std::vector<std::string> bad;
  std::int64_t registerBalance = 0;        // of every check and deposit, canceled or not
  std::vector<std::int64_t> numbersInUse;  // with --add
  // With --add: payee (as stored) -> memo -> how many records have it.
  std::map<std::string, std::map<std::string, std::size_t>> memos;
};

// Nearly every record is only added to the balance: its two numbers and CAN byte are read in
// place, and the few a statement item could clear are decoded whole.
Scan scanRegister(const cli::Register& reg, const Clearing& cl, const Statement& st, bool add);

}  // namespace zx::bank
