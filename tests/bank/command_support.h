// The statement command run on registers made on the harness's drive C, with OFX downloads
// built from their transactions, and the rows of the register's database read back.
#pragma once

#include <sqlite3.h>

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

inline bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The rows of a query on the register's database, "a|b\n" per row as the sqlite3 shell
// prints them.
inline std::string query(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* h = nullptr;
  std::string out;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        h, sql.c_str(),
        [](void* o, int n, char** values, char**) {
          auto& s = *static_cast<std::string*>(o);
          for (int i = 0; i < n; ++i) s += std::string(i ? "|" : "") + (values[i] ? values[i] : "");
          s += "\n";
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(h);
  return out;
}

}  // namespace zx::test
