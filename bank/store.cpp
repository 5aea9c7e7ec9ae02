#include "bank/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/cli.h"

namespace zx::bank {

namespace {

constexpr int kSchema = 3;

// The steps that bring an older file forward, each to the version it names, run in order in
// the transaction of the first write.
struct Step {
  int to;
  const char* sql;
};
const Step kSteps[] = {
    // The scheduled items of `zorbix schedule` (app/commands/schedule_store.h) and what became
    // of their dates: skipped, moved, claimed by `due --enter` for a record, entered.
    {3,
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
     " PRIMARY KEY (schedule, due));"},
};

const char* const kCreate =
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
    " PRIMARY KEY (topic, key));"
    "PRAGMA user_version = 1;";  // then brought forward by kSteps

// A prepared statement, finalized on every way out.
class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  explicit operator bool() const { return s_ != nullptr; }
  Stmt& text(int i, std::string_view v) {
    sqlite3_bind_text(s_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& integer(int i, std::int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  int step() { return sqlite3_step(s_); }
  void reset() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  std::int64_t columnInt(int i) { return sqlite3_column_int64(s_, i); }
  std::string columnText(int i) {
    const unsigned char* t = sqlite3_column_text(s_, i);
    return t ? std::string(reinterpret_cast<const char*>(t),
                           std::size_t(sqlite3_column_bytes(s_, i)))
             : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
};

// A file beside the register may have been planted by whoever can write its folder: only a
// regular file of this user with one name is used.
std::string unsafe(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_nlink != 1) return "has more than one name (a hard link)";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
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
  throw cli::Failure(msg);
}

void StatementDb::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail("the database");
}

std::unique_ptr<StatementDb> StatementDb::open(const std::filesystem::path& registerPath,
                                               bool create) {
  std::unique_ptr<StatementDb> db(new StatementDb);
  db->path_ = pathFor(registerPath);
  const std::string name = db->path_.string();
  struct stat st {};
  if (::lstat(name.c_str(), &st) != 0) {
    if (errno != ENOENT) db->fail(std::strerror(errno));
    if (!create) return nullptr;
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) db->fail(std::string("cannot be made: ") + std::strerror(errno));
    ::close(fd);
  }
  // Opened without following a link and checked by its descriptor; the database is then
  // opened by name (not following links either) and must be that same file.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) db->fail(errno == ELOOP ? "is a symbolic link; refused" : std::strerror(errno));
  struct stat held {};
  ::fstat(fd, &held);
  std::string why = unsafe(held);
  if (why.empty()) {
    struct stat journal {};
    if (::lstat((name + "-journal").c_str(), &journal) == 0 && !unsafe(journal).empty())
      why = "has a journal that " + unsafe(journal);
  }
  if (!why.empty()) {
    ::close(fd);
    db->fail(why + "; refused");
  }
  const int rc = sqlite3_open_v2(name.c_str(), &db->db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  struct stat now {};
  const bool same =
      ::lstat(name.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
  ::close(fd);
  if (rc != SQLITE_OK) db->fail("cannot be opened");
  if (!same) db->fail("was replaced while it was opened; refused");
  // A planted file must not run code or triggers of its own making.
  sqlite3_db_config(db->db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db->db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_busy_timeout(db->db_, 5000);
  db->exec("PRAGMA synchronous = FULL");
  Stmt version(db->db_, "PRAGMA user_version");
  if (!version || version.step() != SQLITE_ROW) db->fail("not a statement database");
  const std::int64_t v = version.columnInt(0);
  if (v > kSchema) db->fail("made by a newer version (schema " + std::to_string(v) + "); refused");
  if (v == 0) {
    Stmt tables(db->db_, "SELECT count(*) FROM sqlite_master");
    if (!tables || tables.step() != SQLITE_ROW) db->fail("not a statement database");
    if (tables.columnInt(0) != 0) db->fail("not a statement database (no schema version)");
    // Made in the transaction of the run's first write: one commit for the whole run.
    db->exec("BEGIN IMMEDIATE");
    db->inTransaction_ = true;
    if (sqlite3_exec(db->db_, kCreate, nullptr, nullptr, nullptr) != SQLITE_OK)
      db->fail("cannot be made");
    db->bringForward();
  }
  return db;
}

std::int64_t StatementDb::version() {
  Stmt v(db_, "PRAGMA user_version");
  if (!v || v.step() != SQLITE_ROW) fail("the database");
  return v.columnInt(0);
}

void StatementDb::bringForward() {
  const std::int64_t v = version();
  for (const Step& s : kSteps) {
    if (s.to <= v) continue;
    const std::string sql = std::string(s.sql) + "PRAGMA user_version = " + std::to_string(s.to);
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      fail("cannot be brought forward to schema " + std::to_string(s.to));
  }
}

void StatementDb::beginWrite() {
  if (!inTransaction_) exec("BEGIN IMMEDIATE");
  inTransaction_ = true;
  bringForward();
}

void StatementDb::commitWrite() {
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const std::string msg = sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
    throw cli::Failure(path_.string() + ": " + msg + "; nothing written");
  }
  inTransaction_ = false;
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
  Stmt s(db_,
         "SELECT account, item, record, amount FROM used WHERE state = 'claimed' ORDER BY record");
  if (!s) fail("the database");
  std::vector<Intent> out;
  int rc;
  while ((rc = s.step()) == SQLITE_ROW)
    out.push_back(
        {s.columnText(0), s.columnText(1), std::uint32_t(s.columnInt(2)), s.columnInt(3)});
  if (rc != SQLITE_DONE) fail("the database");
  return out;
}

void StatementDb::claim(const std::vector<Intent>& done, const std::vector<Intent>& undone,
                        const std::vector<Intent>& claims) {
  beginWrite();
  Stmt up(db_,
          "UPDATE used SET state = 'cleared' WHERE account = ?1 AND item = ?2 AND record = ?3 AND "
          "state = 'claimed'");
  Stmt del(db_,
           "DELETE FROM used WHERE account = ?1 AND item = ?2 AND record = ?3 AND state = "
           "'claimed'");
  Stmt add(db_,
           "INSERT INTO used(account, item, record, amount, state, at) VALUES (?1, ?2, ?3, ?4, "
           "'claimed', strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))");
  bool ok = up && del && add;
  auto run = [&](Stmt& s, const std::vector<Intent>& rows, bool withAmount) {
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
      s.text(1, rows[i].account).text(2, rows[i].item).integer(3, rows[i].record);
      if (withAmount) s.integer(4, rows[i].cents);
      ok = s.step() == SQLITE_DONE;
      s.reset();
    }
  };
  run(up, done, false);
  run(del, undone, false);
  run(add, claims, true);
  if (!ok || sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    const std::string msg = sqlite3_errmsg(db_);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    inTransaction_ = false;
    throw cli::Failure(path_.string() + ": " + msg + "; nothing written");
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
