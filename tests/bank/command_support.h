// The statement command run on registers made on the harness's drive C, with OFX downloads
// built from their transactions, and the rows of the register's database read back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/commands/commands_support.h"

namespace zx::test {

struct Txn {
  std::string fitid, date, amount, check, name;
};

// An OFX 1.x statement of these transactions.
inline std::string ofx(const std::vector<Txn>& txns, const std::string& balance = "0.00") {
  std::string s;
  for (const Txn& t : txns) {
    s += "<STMTTRN><TRNTYPE>" + std::string(t.amount[0] == '-' ? "DEBIT" : "CREDIT") +
         "<DTPOSTED>" + t.date + "<TRNAMT>" + t.amount + "<FITID>" + t.fitid;
    if (!t.check.empty()) s += "<CHECKNUM>" + t.check;
    s += "<NAME>" + t.name + "</STMTTRN>\n";
  }
  return ofxFile(s, balance, "20241001", "20241231");
}

inline std::vector<bool> canceledFlags(Harness& h) {
  std::vector<bool> out;
  for (const Rec& r : h.readRegister("CHECKS")) out.push_back(r.can);
  return out;
}

}  // namespace zx::test
