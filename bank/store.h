// The register's statement database: an SQLite file beside the register (CHECKS.ZXS beside
// CHECKS.DBF) that keeps every statement item `statement --apply` used, with the record it
// cleared, and the choices the statement reader remembers for this register.
//
// Tables (PRAGMA user_version 2; an older file is brought forward in place when it is opened):
//   used(account, item, record, amount, state, at, posted, fingerprint)
//        state 'claimed' or 'cleared'; posted the bank's posting date (YYYY-MM-DD); fingerprint
//        the item's account, date, amount and text (an item the bank re-issues under a new id
//        is known by it)
//   remembered(topic, key, value)
//   statements(id, account, first_date, last_date, balance_cents, balance_date, applied_at)
//        one row per applied statement: its period, the bank's ending balance and its date
// Nothing else may be in the file: a trigger, a view or a table the program did not make is
// refused, and triggers are off for the connection besides.
// A run of --apply writes, in one committed transaction before it cancels any record, a
// 'claimed' row for each item with the record it is about to cancel. A claim counts as the
// item used only while its record is canceled and holds the item's amount; the next --apply
// settles each claim by the register: 'cleared' for good, or removed when the record stayed
// outstanding (a run killed before that write).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bank/statement.h"

struct sqlite3;

namespace zx::bank {

class StatementDb {
 public:
  // NAME.ZXS beside NAME.DBF (any extension replaced; the name's letter case kept).
  static std::filesystem::path pathFor(const std::filesystem::path& registerPath);
  // Opens the database, creating it when `create`; nullptr when it does not exist and
  // `create` is false. A link, a file that is not a regular file of this user or that others
  // may write, a database of a newer schema, with objects of another's making, or a damaged
  // one is cli::Trouble naming the file, as is every failure of the database after.
  // `readOnly`: never written nor brought forward; a database of a newer schema is read too.
  static std::unique_ptr<StatementDb> open(const std::filesystem::path& registerPath, bool create,
                                           bool readOnly = false);
  ~StatementDb();
  StatementDb(const StatementDb&) = delete;
  StatementDb& operator=(const StatementDb&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The record an item cleared, when it is recorded as cleared.
  std::optional<std::uint32_t> cleared(std::string_view account, std::string_view item);

  struct Intent {
    std::string account, item;
    std::uint32_t record;
    std::int64_t cents;    // the item's amount: the record must hold it to count as cleared
    std::string posted{};  // YYYY-MM-DD ("" where an older version did not keep it)
    std::string fingerprint{};
    bool cleared = false;  // state 'cleared' (else 'claimed')
  };
  // The claims not yet settled.
  std::vector<Intent> intents();
  // Every row, claims and clearings, in record order.
  std::vector<Intent> rows();

  struct Applied {
    std::string account;
    std::string firstDate, lastDate;  // the statement's period, YYYY-MM-DD
    std::optional<std::int64_t> balanceCents;
    std::string balanceDate;  // "" when the file gives none
  };
  // One transaction, committed (synced) on return: the claims `done` become cleared, the rows
  // `undone` are removed (claims or clearings), `claims` are written, and `applied` is kept
  // (once: the same statement applied again is one row).
  void claim(const std::vector<Intent>& done, const std::vector<Intent>& undone,
             const std::vector<Intent>& claims, const std::optional<Applied>& applied = {});

  std::optional<std::string> recall(std::string_view topic, std::string_view key);
  void remember(std::string_view topic, std::string_view key, std::string_view value);
  // The dates (YYYY-MM-DD) of the statements applied: each one's balance date, else the last
  // day of its period; none when the database has no table of them.
  std::vector<std::string> statementDates();

 private:
  StatementDb() = default;
  void exec(const char* sql);
  // Refuses a schema holding what the program did not make (`empty`: anything at all).
  void checkObjects(bool empty);
  [[noreturn]] void fail(const std::string& what) const;
  sqlite3* db_ = nullptr;
  bool inTransaction_ = false;  // a new file's schema waits for the run's one commit
  std::filesystem::path path_;
};

// The reader's memory over the database: recalls from it when it is open; remembers into it
// when it is open, otherwise holds the choices until the database is opened (by --apply).
class DbMemory : public StatementMemory {
 public:
  explicit DbMemory(StatementDb* db) : db_(db) {}
  std::optional<std::string> recall(std::string_view topic, std::string_view key) override;
  void remember(std::string_view topic, std::string_view key, std::string_view value) override;
  // The database now open: the choices held are written to it.
  void attach(StatementDb* db);

 private:
  StatementDb* db_;
  std::map<std::pair<std::string, std::string>, std::string> held_;
};

}  // namespace zx::bank
