#include "bank/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <cstring>

#include "app/cli.h"
#include "bank/sql_statement.h"
#include "runtime/files/file_calls.h"
#include "runtime/files/sqlite_vfs.h"

namespace zx::bank {

namespace {

// The schema, one step a version: step i brings a file of version i to version i + 1. A new
// file takes every step; an older one the steps it lacks, in the run's one transaction.
const char* const kSteps[] = {
    // 1: the items used and the reader's choices.
    "CREATE TABLE used("
    " account TEXT NOT NULL,"  // the statement's account ("" when the file names none)
    " item TEXT NOT NULL,"     // the bank's transaction id or the reader's fingerprint
    " record INTEGER NOT NULL,"
    " amount INTEGER NOT NULL,"  // cents as the statement gives them
    " state TEXT NOT NULL CHECK (state IN ('claimed', 'cleared')),"
    " at TEXT NOT NULL,"  // UTC, ISO 8601
    " PRIMARY KEY (account, item));"
    "CREATE TABLE remembered("
    " topic TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
    " PRIMARY KEY (topic, key));",
    // 2: the bank's posting date and the fingerprint of each item used; the statements applied.
    "ALTER TABLE used ADD COLUMN posted TEXT;"
    "ALTER TABLE used ADD COLUMN fingerprint TEXT;"
    "CREATE TABLE statements("
    " id INTEGER PRIMARY KEY, account TEXT, first_date TEXT, last_date TEXT,"
    " balance_cents INTEGER, balance_date TEXT, applied_at TEXT);",
    // 3: the items `zorbix schedule` keeps (app/commands/schedule_store.h) and what became of
    // their dates: skipped, moved, claimed by `due --enter` for a record, entered.
    "CREATE TABLE schedules("
    " id INTEGER PRIMARY KEY,"
    " payee TEXT NOT NULL, memo TEXT NOT NULL,"
    " cents INTEGER NOT NULL CHECK (cents > 0),"
    " kind TEXT NOT NULL CHECK (kind IN ('check', 'charge', 'deposit')),"
    " every TEXT NOT NULL,"  // monthly:D, Nd, Nw, yearly
    " first TEXT NOT NULL, until TEXT, count INTEGER,"
    " added_at TEXT NOT NULL);"
    "CREATE TABLE occurrences("
    " schedule INTEGER NOT NULL, due TEXT NOT NULL,"
    " state TEXT NOT NULL CHECK (state IN ('skipped', 'moved', 'claimed', 'entered')),"
    " day TEXT, record INTEGER, at TEXT NOT NULL,"
    " PRIMARY KEY (schedule, due));",
};
constexpr int kSchema = int(std::size(kSteps));

// Every object the steps make, with the indexes SQLite makes for the primary keys: a file
// holding anything else was changed by someone else, and is refused.
const char* const kObjects[][2] = {
    {"table", "used"},        {"index", "sqlite_autoindex_used_1"},
    {"table", "remembered"},  {"index", "sqlite_autoindex_remembered_1"},
    {"table", "statements"},  {"table", "schedules"},
    {"table", "occurrences"}, {"index", "sqlite_autoindex_occurrences_1"},
};

using Stmt = SqlStatement;

// A file beside the register may have been planted by whoever can write its folder: only a
// regular file of this user with one name is used.
std::string unsafe(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_nlink != 1) return "has more than one name (a hard link)";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return "may be written by others than its owner";
  return "";
}

}  // namespace

std::filesystem::path StatementDb::pathFor(const std::filesystem::path& registerPath) {
  std::filesystem::path p = registerPath;
  return p.replace_extension(".ZXS");
}

void StatementDb::fail(const std::string& what) const {
  std::string msg = path_.string() + ": " + what;
  if (db_) msg += std::string(": ") + sqlite3_errmsg(db_);
  throw cli::Trouble(msg);
}

void StatementDb::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("the database");
}

std::unique_ptr<StatementDb> StatementDb::open(const std::filesystem::path& registerPath,
                                               bool create, bool readOnly) {
  std::unique_ptr<StatementDb> db(new StatementDb);
  db->path_ = pathFor(registerPath);
  const std::string name = db->path_.string();
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) {
    if (errno != ENOENT) db->fail(std::strerror(errno));
    if (!create) return nullptr;
    const int fd =
        sys::calls().open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) db->fail(std::string("cannot be made: ") + std::strerror(errno));
    sys::calls().close(fd);
  }
  // Opened without following a link and checked by its descriptor; the database is then
  // opened by name (not following links either) and must be that same file.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) db->fail(errno == ELOOP ? "is a symbolic link; refused" : std::strerror(errno));
  struct stat held {};
  ::fstat(fd, &held);
  std::string why = unsafe(held);
  // SQLite reads a write-ahead log beside the file whatever mode the file was left in: a
  // planted one would rewrite the database.
  const char* const companions[][2] = {
      {"-journal", "a journal"}, {"-wal", "a write-ahead log"}, {"-shm", "a shared-memory file"}};
  for (const auto& [suffix, what] : companions) {
    struct stat other {};
    if (why.empty() && ::lstat((name + suffix).c_str(), &other) == 0 && !unsafe(other).empty())
      why = std::string("has ") + what + " that " + unsafe(other);
  }
  if (!why.empty()) {
    ::close(fd);
    db->fail(why + "; refused");
  }
  const int rc = sqlite3_open_v2(
      name.c_str(), &db->db_,
      (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW,
      sqlite::seamVfs());
  struct stat now {};
  const bool same =
      ::lstat(name.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
  ::close(fd);
  if (rc != SQLITE_OK) db->fail("cannot be opened");
  if (!same) db->fail("was replaced while it was opened; refused");
  // A planted file must not run code, triggers or views of its own making.
  sqlite3_db_config(db->db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db->db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db->db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db->db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_busy_timeout(db->db_, 5000);
  // A rollback journal, removed at commit with its folder synced: a power cut after a commit
  // never brings the journal back to undo it.
  if (!readOnly) {
    db->exec("PRAGMA journal_mode = DELETE");
    db->exec("PRAGMA synchronous = EXTRA");
  }
  Stmt version(db->db_, "PRAGMA user_version");
  if (!version || version.step() != SQLITE_ROW) db->fail("cannot be read");
  const std::int64_t v = version.columnInt(0);
  if (v > kSchema && !readOnly)
    db->fail("made by a newer version (schema " + std::to_string(v) + "); refused");
  // A newer schema holds objects this version does not know; a reader only reads its own.
  if (v <= kSchema) db->checkObjects(v == 0);
  if (readOnly) return db;
  if (v < kSchema) {
    // Made or brought forward in the transaction of the run's first write: one commit for the
    // whole run, and none for a run that writes nothing.
    db->exec("BEGIN IMMEDIATE");
    db->inTransaction_ = true;
    for (std::int64_t step = v; step < kSchema; ++step)
      if (sqlite3_exec(db->db_, kSteps[step], nullptr, nullptr, nullptr) != SQLITE_OK)
        db->fail("cannot be made");
    db->exec(("PRAGMA user_version = " + std::to_string(kSchema)).c_str());
  }
  return db;
}

void StatementDb::checkObjects(bool empty) {
  Stmt s(db_, "SELECT type, name FROM sqlite_schema ORDER BY name");
  if (!s) fail("not a statement database");
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) {
    const std::string type = s.columnText(0), name = s.columnText(1);
    if (empty) fail("not a statement database (no schema version)");
    bool ours = false;
    for (const auto& o : kObjects) ours |= type == o[0] && name == o[1];
    if (!ours)
      fail("holds a " + cli::utf8(type) + " \"" + cli::utf8(name) +
           "\" that this program did not make; refused");
  }
  if (rc != SQLITE_DONE) fail("not a statement database");
}

StatementDb::~StatementDb() {
  if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db_);
}

std::optional<std::uint32_t> StatementDb::cleared(std::string_view account, std::string_view item) {
  Stmt s(db_, "SELECT record FROM used WHERE account = ?1 AND item = ?2 AND state = 'cleared'");
  if (!s) fail("the database");
  s.text(1, account).text(2, item);
  const int rc = s.step();
  if (rc == SQLITE_ROW) return std::uint32_t(s.columnInt(0));
  if (rc != SQLITE_DONE) fail("the database");
  return std::nullopt;
}

std::vector<StatementDb::Intent> StatementDb::intents() {
  std::vector<Intent> out = rows();
  std::erase_if(out, [](const Intent& in) { return in.cleared; });
  return out;
}

std::vector<StatementDb::Intent> StatementDb::rows() {
  Stmt s(db_,
         "SELECT account, item, record, amount, ifnull(posted, ''), ifnull(fingerprint, ''), "
         "state = 'cleared' FROM used ORDER BY record, account, item");
  if (!s) fail("the database");
  std::vector<Intent> out;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW)
    out.push_back({s.columnText(0), s.columnText(1), std::uint32_t(s.columnInt(2)), s.columnInt(3),
                   s.columnText(4), s.columnText(5), s.columnInt(6) != 0});
  if (rc != SQLITE_DONE) fail("the database");
  return out;
}

void StatementDb::claim(const std::vector<Intent>& done, const std::vector<Intent>& undone,
                        const std::vector<Intent>& claims, const std::optional<Applied>& applied) {
  if (!inTransaction_) exec("BEGIN IMMEDIATE");
  inTransaction_ = true;
  Stmt up(db_,
          "UPDATE used SET state = 'cleared' WHERE account = ?1 AND item = ?2 AND record = ?3 AND "
          "state = 'claimed'");
  Stmt del(db_, "DELETE FROM used WHERE account = ?1 AND item = ?2 AND record = ?3");
  Stmt add(db_,
           "INSERT INTO used(account, item, record, amount, state, at, posted, fingerprint) "
           "VALUES (?1, ?2, ?3, ?4, 'claimed', strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?5, ?6)");
  Stmt stmt(db_,
            "INSERT INTO statements(account, first_date, last_date, balance_cents, balance_date, "
            "applied_at) SELECT ?1, ?2, ?3, ?4, ?5, strftime('%Y-%m-%dT%H:%M:%SZ', 'now') WHERE "
            "NOT EXISTS (SELECT 1 FROM statements WHERE account IS ?1 AND first_date IS ?2 AND "
            "last_date IS ?3 AND balance_cents IS ?4 AND balance_date IS ?5)");
  bool ok = up && del && add && stmt;
  auto run = [&](Stmt& s, const std::vector<Intent>& rows, bool whole) {
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
      s.text(1, rows[i].account).text(2, rows[i].item).integer(3, rows[i].record);
      if (whole) {
        s.integer(4, rows[i].cents);
        s.optionalText(5, rows[i].posted).optionalText(6, rows[i].fingerprint);
      }
      ok = s.step() == SQLITE_DONE;
      s.reset();
    }
  };
  run(up, done, false);
  run(del, undone, false);
  run(add, claims, true);
  if (ok && applied) {
    stmt.text(1, applied->account).text(2, applied->firstDate).text(3, applied->lastDate);
    if (applied->balanceCents) stmt.integer(4, *applied->balanceCents);
    stmt.optionalText(5, applied->balanceDate);
    ok = stmt.step() == SQLITE_DONE;
  }
  if (!ok || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const std::string msg = sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
    throw cli::Trouble(path_.string() + ": " + msg + "; nothing written");
  }
  inTransaction_ = false;
}

std::optional<std::string> StatementDb::recall(std::string_view topic, std::string_view key) {
  Stmt s(db_, "SELECT value FROM remembered WHERE topic = ?1 AND key = ?2");
  if (!s) fail("the database");
  s.text(1, topic).text(2, key);
  const int rc = s.step();
  if (rc == SQLITE_ROW) return s.columnText(0);
  if (rc != SQLITE_DONE) fail("the database");
  return std::nullopt;
}

void StatementDb::remember(std::string_view topic, std::string_view key, std::string_view value) {
  Stmt s(db_, "INSERT OR REPLACE INTO remembered(topic, key, value) VALUES (?1, ?2, ?3)");
  if (!s) fail("the database");
  s.text(1, topic).text(2, key).text(3, value);
  if (s.step() != SQLITE_DONE) fail("the database");
}

void StatementDb::beginWrite() {
  if (!inTransaction_) exec("BEGIN IMMEDIATE");
  inTransaction_ = true;
}

void StatementDb::commitWrite() {
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const std::string msg = sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
    throw cli::Trouble(path_.string() + ": " + msg + "; nothing written");
  }
  inTransaction_ = false;
}

std::vector<std::string> StatementDb::statementDates() {
  std::vector<std::string> dates;
  // A database from before statements were kept, or without their dates: none.
  Stmt s(db_,
         "SELECT coalesce(balance_date, last_date) FROM statements WHERE coalesce(balance_date, "
         "last_date) IS NOT NULL ORDER BY 1");
  if (!s) return dates;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW) dates.push_back(s.columnText(0));
  if (rc != SQLITE_DONE) fail("the database");
  return dates;
}

std::optional<std::string> DbMemory::recall(std::string_view topic, std::string_view key) {
  auto it = held_.find({std::string(topic), std::string(key)});
  if (it != held_.end()) return it->second;
  if (db_) return db_->recall(topic, key);
  return std::nullopt;
}

void DbMemory::remember(std::string_view topic, std::string_view key, std::string_view value) {
  if (db_)
    db_->remember(topic, key, value);
  else
    held_[{std::string(topic), std::string(key)}] = std::string(value);
}

void DbMemory::attach(StatementDb* db) {
  db_ = db;
  for (const auto& [k, v] : held_) db_->remember(k.first, k.second, v);
  held_.clear();
}

}  // namespace zx::bank
