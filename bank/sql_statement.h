// A prepared statement on the register's database, finalized on every way out: the one wrapper
// of SQLite's statement calls that the store, the scheduled items and the forecast share.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zx::bank {

class SqlStatement {
 public:
  // Not prepared (false) when the SQL does not compile against this database, e.g. a table or
  // column an older schema lacks.
  SqlStatement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s_);
      s_ = nullptr;
    }
  }
  ~SqlStatement() { sqlite3_finalize(s_); }
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;
  explicit operator bool() const { return s_ != nullptr; }

  SqlStatement& text(int i, std::string_view v) {
    sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // NULL for "".
  SqlStatement& optionalText(int i, std::string_view v) { return v.empty() ? null(i) : text(i, v); }
  SqlStatement& integer(int i, std::int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  SqlStatement& null(int i) {
    sqlite3_bind_null(s_, i);
    return *this;
  }
  int step() { return sqlite3_step(s_); }
  // Ready to run again with new values.
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  std::int64_t columnInt(int i) { return sqlite3_column_int64(s_, i); }
  bool isNull(int i) { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
  std::string columnText(int i) {
    const unsigned char* t = sqlite3_column_text(s_, i);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           std::size_t(sqlite3_column_bytes(s_, i)))
             : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

}  // namespace zx::bank
