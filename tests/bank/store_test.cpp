// The register's statement database as the reader's memory: what is remembered is recalled by
// the next run, and a run without the database holds its choices until one is made.
#include "bank/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "tests/bank/command_support.h"

namespace zx::bank {
namespace {

struct StatementDbTest : ::testing::Test {
  std::filesystem::path dir;
  void SetUp() override {
    std::string t = (std::filesystem::temp_directory_path() / "zxdb-XXXXXX").string();
    dir = ::mkdtemp(t.data());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path reg() const { return dir / "CHECKS.DBF"; }
};

TEST_F(StatementDbTest, RememberedChoicesAreRecalledByTheNextRun) {
  EXPECT_EQ(StatementDb::pathFor(reg()), dir / "CHECKS.ZXS");
  EXPECT_EQ(StatementDb::open(reg(), false), nullptr);  // nothing made without being asked
  EXPECT_FALSE(std::filesystem::exists(dir / "CHECKS.ZXS"));

  DbMemory held(nullptr);
  held.remember("columns", "Date,Amount", "date=Date,amount=Amount");
  EXPECT_EQ(held.recall("columns", "Date,Amount"), "date=Date,amount=Amount");
  {
    auto db = StatementDb::open(reg(), true);
    held.attach(db.get());
    db->claim({}, {}, {});  // the run's one commit
  }
  auto db = StatementDb::open(reg(), false);
  ASSERT_NE(db, nullptr);
  DbMemory memory(db.get());
  EXPECT_EQ(memory.recall("columns", "Date,Amount"), "date=Date,amount=Amount");
  EXPECT_EQ(memory.recall("columns", "Other"), std::nullopt);
  memory.remember("date-order", "Datum,Betrag", "dmy");
  memory.remember("date-order", "Datum,Betrag", "ymd");  // a later choice replaces the first
  EXPECT_EQ(StatementDb::open(reg(), false)->recall("date-order", "Datum,Betrag"), "ymd");
}

TEST_F(StatementDbTest, ClaimsAreKeptPerAccountUntilSettled) {
  {
    auto db = StatementDb::open(reg(), true);
    db->claim({}, {}, {{"1", "F1", 4, -2500}, {"2", "F1", 5, -2500}});
  }
  auto db = StatementDb::open(reg(), false);
  EXPECT_EQ(db->intents().size(), 2u);
  EXPECT_EQ(db->cleared("1", "F1"), std::nullopt);  // a claim is not yet a clearing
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
    std::function<void()> plant;
    const char* says;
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make({check(9001, "ATM", "60.00", "11/05/24")});
    c.plant();
    const std::string before = readAll(reg());
    Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r.err, "CHECKS.ZXS: ")) << r.err;
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
    EXPECT_EQ(readAll(reg()), before);
    if (std::filesystem::exists(elsewhere)) {
      EXPECT_EQ(readAll(elsewhere), "");
    }
    std::filesystem::remove(db);
    std::filesystem::remove(elsewhere);
  }
}

}  // namespace
}  // namespace zx::test
