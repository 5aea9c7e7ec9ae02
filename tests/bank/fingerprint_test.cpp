// The ids of items a bank gives no id of its own.
#include <gtest/gtest.h>

#include "tests/bank/reader_support.h"

namespace zx::bank {
namespace {

TEST_F(StatementReader, CsvIdsAreFingerprintsNumberedForIdenticalItemsOfADay) {
  const std::string csv =
      "Date,Description,Amount\n2024-11-05,ATM,-60.00\n2024-11-05,ATM,-60.00\n"
      "2024-11-06,ATM,-60.00\n";
  Read a = read("a.csv", csv), b = read("b.csv", csv);
  ASSERT_TRUE(a.st && b.st);
  ASSERT_EQ(a.st->items.size(), 3u);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(a.st->items[i].id.empty());
    EXPECT_EQ(a.st->items[i].id, b.st->items[i].id);  // another download, the same ids
    ids.insert(a.st->items[i].id);
  }
  EXPECT_EQ(ids.size(), 3u);
  // The ids are kept in the register's database: they never change from one version to the next.
  EXPECT_EQ(a.st->items[1].id, "fp:02b7204324757ab7:2024-11-05:2");
  ReadOptions other;
  other.account = "9876";
  Read c = read("c.csv", csv, other);
  ASSERT_TRUE(c.st);
  EXPECT_NE(c.st->items[0].id, a.st->items[0].id);  // the account is part of it
  EXPECT_EQ(c.st->items[0].id, "fp:8ca9d76393cdfe9a:2024-11-05:1");
}

}  // namespace
}  // namespace zx::bank
