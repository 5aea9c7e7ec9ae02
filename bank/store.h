// The register's statement database: an SQLite file beside the register (CHECKS.ZXS beside
// CHECKS.DBF) that keeps every statement item `statement --apply` used, with the record it
// cleared, and the choices the statement reader remembers for this register.
//
// Tables (PRAGMA user_version 3; a file of an older version is brought forward in place by the
// first write):
//   used(account, item, record, amount, state, at)   state 'claimed' or 'cleared'
//   remembered(topic, key, value)
//   schedules, occurrences                           the scheduled items (schedule_store.h)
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
  // `create` is false. A link, a file that is not a regular file of this user, a database of a
  // newer schema or a damaged one is a cli::Failure naming the file.
  static std::unique_ptr<StatementDb> open(const std::filesystem::path& registerPath, bool create);
  ~StatementDb();
  StatementDb(const StatementDb&) = delete;
  StatementDb& operator=(const StatementDb&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The record an item cleared, when it is recorded as cleared.
  std::optional<std::uint32_t> cleared(std::string_view account, std::string_view item);

  struct Intent {
    std::string account, item;
    std::uint32_t record;
    std::int64_t cents;  // the item's amount: the record must hold it to count as cleared
  };
  // The claims not yet settled.
  std::vector<Intent> intents();
  // One transaction, committed (synced) on return: the claims `done` become cleared, `undone`
  // are removed, and `claims` are written.
  void claim(const std::vector<Intent>& done, const std::vector<Intent>& undone,
             const std::vector<Intent>& claims);

  std::optional<std::string> recall(std::string_view topic, std::string_view key);
  void remember(std::string_view topic, std::string_view key, std::string_view value);

  // For the other tables' stores (schedule_store.h): the connection, the schema version the
  // file has now, and one write transaction: begun (unless the run's first one is open), an
  // older schema brought forward in it, committed (synced) by commitWrite; rolled back when the
  // store is closed before that.
  sqlite3* handle() const { return db_; }
  std::int64_t version();
  void beginWrite();
  void commitWrite();

 private:
  StatementDb() = default;
  void exec(const char* sql);
  void bringForward();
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
