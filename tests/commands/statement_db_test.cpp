// The register's statement database as the reader's memory: what is remembered is recalled by
// the next run, and a run without the database holds its choices until one is made.
#include "app/commands/statement_db.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace zx::cmd {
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
}  // namespace zx::cmd
