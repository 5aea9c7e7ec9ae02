// The register's statement database as the reader's memory: what is remembered is recalled by
// the next run, and a run without the database holds its choices until one is made.
#include "bank/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

#include "tests/bank/command_support.h"

namespace zx::bank {
namespace {

// A new folder for each test, so that each starts with no database.
struct StatementDbTest : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    // mkdtemp overwrites the six X's in place, so it needs a string of its own to change.
    std::string t = (std::filesystem::temp_directory_path() / "zxdb-XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Only a path: these tests write no register there, and the database's name is derived from it.
  std::filesystem::path reg() const { return dir / "CHECKS.DBF"; }
};

TEST_F(StatementDbTest, RememberedChoicesAreRecalledByTheNextRun) {
  EXPECT_EQ(StatementDb::pathFor(reg()), dir / "CHECKS.ZXS");
  EXPECT_EQ(StatementDb::open(reg(), false), nullptr);  // nothing made without being asked
  EXPECT_FALSE(std::filesystem::exists(dir / "CHECKS.ZXS"));

  // With no database yet, the choice is held in memory and can already be recalled from there.
  DbMemory held(nullptr);
  held.remember("columns", "Date,Amount", "date=Date,amount=Amount");
  EXPECT_EQ(held.recall("columns", "Date,Amount"), "date=Date,amount=Amount");
  {
    // The inner scope closes this database before the next open, so the recall further down reads
    // what reached the file.
    auto db = StatementDb::open(reg(), true);
    // Hands the held choice to the database; it has to come before the claim, whose commit writes
    // it.
    held.attach(db.get());
    db->claim({}, {}, {});  // the run's one commit
  }
  auto db = StatementDb::open(reg(), false);
  ASSERT_NE(db, nullptr);
  DbMemory memory(db.get());
  EXPECT_EQ(memory.recall("columns", "Date,Amount"), "date=Date,amount=Amount");
  // An unknown key gives no value at all, which differs from a remembered empty one.
  EXPECT_EQ(memory.recall("columns", "Other"), std::nullopt);
  memory.remember("date-order", "Datum,Betrag", "dmy");
  memory.remember("date-order", "Datum,Betrag", "ymd");  // a later choice replaces the first
  // Read through a second handle while the first is still open: with a database attached, a choice
  // is stored without waiting for a claim.
  EXPECT_EQ(StatementDb::open(reg(), false)->recall("date-order", "Datum,Betrag"), "ymd");
}

TEST_F(StatementDbTest, ClaimsAreKeptPerAccountUntilSettled) {
  {
    auto db = StatementDb::open(reg(), true);
    // Each entry is account, item, record and amount in cents, so -2500 is -25.00. Both accounts
    // use the item id F1, and neither claim may replace the other.
    db->claim({}, {}, {{"1", "F1", 4, -2500}, {"2", "F1", 5, -2500}});
  }
  auto db = StatementDb::open(reg(), false);
  EXPECT_EQ(db->intents().size(), 2u);
  EXPECT_EQ(db->cleared("1", "F1"), std::nullopt);  // a claim is not yet a clearing
  // The first list turns claims into clearings, the second drops claims, the third adds new ones.
  // Account 1's F1 is then cleared by record 4, account 2's F1 is free again, and no intent is
  // left.
  db->claim({{"1", "F1", 4, -2500}}, {{"2", "F1", 5, -2500}}, {});
  EXPECT_EQ(db->cleared("1", "F1"), 4u);
  EXPECT_EQ(db->cleared("2", "F1"), std::nullopt);
  EXPECT_TRUE(db->intents().empty());
}

}  // namespace
}  // namespace zx::bank

namespace zx::test {
namespace {

using StatementMatchTest = CommandTest;

TEST_F(StatementMatchTest, ADatabaseThatIsNotTheUsersOwnFileIsRefused) {
  make({check(9001, "ATM", "60.00", "11/05/24")});
  file("s.ofx", ofx({{"A", "20241105", "-60.00", "", "ATM"}}));
  const std::filesystem::path db = dir() / "CHECKS.ZXS";
  const std::filesystem::path elsewhere = dir() / "ELSEWHERE";
  struct Case {
    const char* name;
    // Run after the register is made and just before the run that must refuse the database.
    std::function<void()> plant;
    const char* says;
    bool keepsRows = false;  // the rows of the file refused are there after
  } cases[] = {
      {"a symbolic link",
       [&] { writeAll(elsewhere, ""), std::filesystem::create_symlink(elsewhere, db); },
       "symbolic link"},
      {"a hard link",
       [&] { writeAll(elsewhere, ""), std::filesystem::create_hard_link(elsewhere, db); },
       "hard link"},
      {"a FIFO", [&] { ::mkfifo(db.c_str(), 0600); }, "not a regular file"},
      {"a newer schema",
       [&] {
         run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
         if (query(db, "PRAGMA user_version = 9").empty()) writeAll(db, "not a database");
       },
       ""},
      {"a folder", [&] { std::filesystem::create_directory(db); }, "not a regular file"},
      {"a broken link", [&] { std::filesystem::create_symlink(dir() / "NOWHERE", db); },
       "symbolic link"},
      {"a file its group may write",
       [&] {
         // A run of the program makes a proper database first, so that the file mode alone is the
         // reason for the refusal.
         run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
         ::chmod(db.c_str(), 0660);
       },
       "may be written by others"},
      {"a file anyone may write",
       [&] {
         run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
         ::chmod(db.c_str(), 0606);
       },
       "may be written by others"},
      {"a trigger planted in it",
       [&] {
         run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
         // The trigger would empty the table after each insert, and items already used would count
         // as new.
         query(db, "CREATE TRIGGER t AFTER INSERT ON used BEGIN DELETE FROM used; END");
       },
       "holds a trigger \"t\" that this program did not make"},
      {"a view planted in it",
       [&] {
         run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
         query(db, "CREATE VIEW v AS SELECT * FROM used");
       },
       "holds a view \"v\""},
      {"a write-ahead log anyone may write beside it",
       [&] {
         run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
         // The log of a copy that forgets every item used, planted beside the database.
         std::filesystem::copy_file(db, elsewhere);
         // The copy stays open while its log is taken: closing the last connection would fold the
         // log into the database and delete it.
         sqlite3* copy = nullptr;
         sqlite3_open(elsewhere.c_str(), &copy);
         sqlite3_exec(copy, "PRAGMA journal_mode = WAL; DELETE FROM used", nullptr, nullptr,
                      nullptr);
         std::filesystem::copy_file(elsewhere.string() + "-wal", db.string() + "-wal");
         sqlite3_close(copy);
         ::chmod((db.string() + "-wal").c_str(), 0666);
         // Removed so that the check below, that a file linked to is still empty, does not meet
         // this copy.
         std::filesystem::remove(elsewhere);
       },
       "has a write-ahead log that may be written by others", true},
      {"another table",
       [&] {
         run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
         query(db, "CREATE TABLE extra(x)");
       },
       "holds a table \"extra\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, since several of the plants apply the statement and so cancel
    // record 1.
    make({check(9001, "ATM", "60.00", "11/05/24")});
    c.plant();
    // Read after the plant, whose own run may have changed the register, so that a difference can
    // come only from the refused run.
    const std::string before = readAll(reg());
    Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
    EXPECT_EQ(r.status, 2) << r.out;  // trouble, not the data's
    EXPECT_TRUE(has(r.err, "CHECKS.ZXS: ")) << r.err;
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
    EXPECT_EQ(readAll(reg()), before);
    // For the two link cases: nothing was written through the link into the file it leads to.
    if (std::filesystem::exists(elsewhere)) {
      EXPECT_EQ(readAll(elsewhere), "");
    }
    // SQLite would take a log lying beside the database into account, so it goes before the rows
    // are counted. The one row still there shows that the refused run did not carry the log's
    // deletion into the database.
    std::filesystem::remove(db.string() + "-wal");
    if (c.keepsRows) {
      EXPECT_EQ(query(db, "SELECT count(*) FROM used"), "1\n");
    }
    // remove_all also takes a folder, and of a symbolic link removes the link alone. The name must
    // be free again before the next case plants its own file.
    std::filesystem::remove_all(db);
    std::filesystem::remove(elsewhere);
  }
}

TEST_F(StatementMatchTest, TroubleWithTheDatabaseIsStatusTwoAndClearsNothing) {
  const std::filesystem::path db = dir() / "CHECKS.ZXS";
  file("s.ofx", ofx({{"A", "20241105", "-60.00", "", "ATM"}}));
  {
    SCOPED_TRACE("a database another program holds locked");
    make({check(9001, "ATM", "60.00", "11/05/24")});
    sqlite3* other = nullptr;
    ASSERT_EQ(
        sqlite3_open_v2(db.c_str(), &other, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
        SQLITE_OK);
    // The open transaction keeps the lock until the rollback, so the program, a process of its
    // own, cannot get at the database. The mode is then set to 0600, so that the lock and not the
    // umask's permissions decides the outcome.
    ASSERT_EQ(
        sqlite3_exec(other, "BEGIN EXCLUSIVE; CREATE TABLE used(x);", nullptr, nullptr, nullptr),
        SQLITE_OK);
    ::chmod(db.c_str(), 0600);
    Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
    // The lock is released before the checks, whatever their result, and before the file is
    // removed.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(has(r.err, "CHECKS.ZXS: ")) << r.err;
    EXPECT_EQ(canceledFlags(h), (std::vector<bool>{false}));
    std::filesystem::remove(db);
  }
  {
    SCOPED_TRACE("a full disk");
    make({check(9001, "ATM", "60.00", "11/05/24")});
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Only the soft limit is lowered, since a hard limit once lowered could not be raised again
    // without privilege. The program inherits it from this process, which puts the old limit back
    // right after the run.
    struct rlimit small = old;
    small.rlim_cur = 4096;  // the register and the report fit; the database's pages do not
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
    ::setrlimit(RLIMIT_FSIZE, &old);
    // A write past the limit raises SIGXFSZ, which by default ends the process; status 2 with a
    // message shows that the program met a failed write and reported it.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(has(r.err, "CHECKS.ZXS: ")) << r.err;
    EXPECT_EQ(canceledFlags(h), (std::vector<bool>{false}));
    std::filesystem::remove(db);
  }
}

TEST_F(StatementMatchTest, AFolderTheDatabaseCannotBeMadeInIsTrouble) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  make({check(9001, "ATM", "60.00", "11/05/24")});
  file("s.ofx", ofx({{"A", "20241105", "-60.00", "", "ATM"}}));
  ::chmod(dir().c_str(), 0555);
  // Mode 0555 still lets the register be read, but no file can be made beside it. The folder is
  // writable again before the checks.
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
  ::chmod(dir().c_str(), 0755);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(has(r.err, "CHECKS.ZXS: ")) << r.err;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{false}));
}

TEST_F(StatementMatchTest, AClearingCountsOnlyWhileItsRecordIsCanceledWithTheAmount) {
  make({check(9001, "ATM", "60.00", "11/05/24"), check(9002, "RENT", "800.00", "11/01/24")});
  // The register's bytes with nothing canceled, kept to undo the clearing later while the database
  // still remembers it.
  const std::string backup = readAll(reg());
  file("s.ofx", ofx({{"A", "20241105", "-60.00", "", "ATM"}}));
  // The first run leaves item A claimed. The second finds record 1 canceled with -60.00 and
  // settles the claim as cleared.
  ASSERT_EQ(run({"statement", "CHECKS.DBF", "s.ofx", "--apply"}).status, 0);
  ASSERT_EQ(run({"statement", "CHECKS.DBF", "s.ofx", "--apply"}).status, 0);  // settled
  ASSERT_EQ(query(dir() / "CHECKS.ZXS", "SELECT item, record, state FROM used"), "A|1|cleared\n");

  // The register restored from the backup made before the first run.
  writeAll(reg(), backup);
  // Even without --apply the kept clearing is compared with the register: record 1 is no longer
  // canceled, so item A is free and matches it again.
  Ran look = run({"statement", "CHECKS.DBF", "s.ofx"});
  EXPECT_EQ(look.status, 0) << look.err;
  EXPECT_TRUE(has(look.out, "Matched (1):")) << look.out;
  EXPECT_TRUE(has(look.err,
                  "CHECKS.ZXS: item A of account 2 was kept as clearing record 1, "
                  "which the register does not hold canceled with -60.00; it counts "
                  "as not used"))
      << look.err;
  Ran again = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));
  // The old clearing gave way to a new claim in the same row, which a further run would have to
  // settle.
  EXPECT_EQ(query(dir() / "CHECKS.ZXS", "SELECT item, record, state FROM used"), "A|1|claimed\n");

  // A record that holds another amount now is no clearing either.
  std::string b = readAll(reg());
  const std::size_t at = b.find("60.00");
  ASSERT_NE(at, std::string::npos);
  // The new amount is as long as the old, so the fixed-width fields after it stay in place. Record
  // 1 comes first in the file, so the first "60.00" found is its amount.
  b.replace(at, 5, "61.00");
  writeAll(reg(), b);
  // Record 1 is canceled, but with 61.00, so it neither confirms the claim of -60.00 nor can be
  // matched; item A is listed as not in the register.
  Ran changed = run({"statement", "CHECKS.DBF", "s.ofx"});
  EXPECT_TRUE(has(changed.out, "Statement items not in the register (1):")) << changed.out;
}

TEST_F(StatementMatchTest, TheStoreKeepsPostingDatesAndStatementsAndBringsAnOlderFileForward) {
  make({check(9001, "ATM", "60.00", "11/03/24"),
        check(9002, "RENT", "800.00", "11/01/24", "", true)});
  const std::filesystem::path db = dir() / "CHECKS.ZXS";
  // A database as the version before this one made it, with one item used.
  writeAll(db, "");
  // This older form has no posted column in used and no statements table; the queries after the
  // --apply run read both.
  query(db,
        "CREATE TABLE used(account TEXT NOT NULL, item TEXT NOT NULL, record INTEGER NOT NULL, "
        "amount INTEGER NOT NULL, state TEXT NOT NULL CHECK (state IN ('claimed', 'cleared')), "
        "at TEXT NOT NULL, PRIMARY KEY (account, item));"
        "CREATE TABLE remembered(topic TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, "
        "PRIMARY KEY (topic, key));"
        "INSERT INTO used VALUES ('2', 'OLD', 2, -80000, 'cleared', '2024-10-02');"
        "PRAGMA user_version = 1");
  ::chmod(db.c_str(), 0600);
  file("s.ofx", ofx({{"A", "20241105", "-60.00", "", "ATM"}}, "140.00"));
  Ran look = run({"statement", "CHECKS.DBF", "s.ofx"});
  ASSERT_EQ(look.status, 0) << look.err;
  EXPECT_EQ(query(db, "PRAGMA user_version"), "1\n");  // nothing written without --apply
  Ran applied = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(query(db, "PRAGMA user_version"), "3\n");
  // The old row survives the change, but has no posting date to give, so its column stays null and
  // shows as "-".
  EXPECT_EQ(query(db, "SELECT item, record, state, ifnull(posted, '-') FROM used ORDER BY item"),
            "A|1|claimed|2024-11-05\nOLD|2|cleared|-\n");
  // The balance is kept in cents, 140.00 as 14000. Of applied_at only the length is compared,
  // because its value depends on when the test runs.
  EXPECT_EQ(query(db,
                  "SELECT account, first_date, last_date, balance_cents, "
                  "ifnull(balance_date, '-'), length(applied_at) FROM statements"),
            "2|2024-10-01|2024-12-31|14000|2024-12-31|20\n");
  // The same statement applied again is one row; a CSV's period is its items' first and last
  // days, with no balance date.
  ASSERT_EQ(run({"statement", "CHECKS.DBF", "s.ofx", "--apply"}).status, 0);
  // The later day stands first, so the period has to come from comparing the dates, not from the
  // order of the rows: 2024-11-02 to 2024-11-07.
  file("s.csv", "Date,Amount\n2024-11-07,-1.00\n2024-11-02,-2.00\n");
  ASSERT_EQ(run({"statement", "CHECKS.DBF", "s.csv", "--apply", "--balance", "5.00"}).status, 0);
  // Two rows after three more-or-less equal steps would hide a repeat, so the rows are listed by
  // id: the OFX once, then the CSV with an empty account and 5.00 as 500.
  EXPECT_EQ(query(db,
                  "SELECT account, first_date, last_date, balance_cents, "
                  "ifnull(balance_date, '-') FROM statements ORDER BY id"),
            "2|2024-10-01|2024-12-31|14000|2024-12-31\n|2024-11-02|2024-11-07|500|-\n");
}

}  // namespace
}  // namespace zx::test
