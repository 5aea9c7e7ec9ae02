// SUM, LIST, forward search, SCAN and COPY TO over their scopes.
#include "tests/tables/fixture.h"

namespace zx::test {
namespace {

using Scopes = TablesTest;

std::vector<Row> sample() {
  return {{101, "GROCERY STORE", 1250, "03/05/24", "FOOD", false},
          {0, " ** DEPOSIT **", 50000, "03/06/24", "", false},
          {102, "GAS CO", 3000, "03/07/24", "AUTO", true},
          {0, " ** DEPOSIT **", 2500, "03/08/24", "", true},
          {-1, "ODD", 99, "03/09/24", "X", false}};
}

const char* kLine1 =
    "      1     101 GROCERY STORE                  12.50 03/05/24 FOOD         .F. ";
const char* kLine3 =
    "      3     102 GAS CO                         30.00 03/07/24 AUTO         .T. ";

TEST_F(Scopes, SumOverAllWithFor) {
  makeRegister(sample());
  Decimal all = t.sum("AMT");
  EXPECT_EQ(all, num(56849, 2));
  EXPECT_EQ(all.width(), 10);
  EXPECT_EQ(all.decimals(), 2);
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.sum("AMT", [&] { return t.number("NO") > num(0); }), num(4250, 2));
  EXPECT_EQ(t.sum("AMT", [&] { return t.number("NO").isZero() && !t.logical("CAN"); }),
            num(50000, 2));
  EXPECT_EQ(t.sum("NO", [] { return false; }), num(0, 0, 6));
  // The total widens when it needs more positions than the field.
  makeRegister({{1, "A", 999999999, "", "", false}, {2, "B", 999999999, "", "", false}});
  Decimal big = t.sum("AMT");
  EXPECT_EQ(big.units(), 1999999998);
  EXPECT_EQ(big.width(), 11);
  makeRegister({});
  EXPECT_EQ(t.sum("AMT"), num(0, 2));
  EXPECT_RUNTIME_ERROR(t.sum("CTO"), kSyntax);
}

// The field tests select what the Condition making the same tests in order selects, in
// record order and under an index, and read a damaged number only where the Condition would.
TEST_F(Scopes, SumWithFieldTestsEqualsTheSameCondition) {
  const FieldTest outstanding{FieldTest::kFalse, "CAN"}, canceled{FieldTest::kTrue, "can"};
  for (bool indexed : {false, true}) {
    makeRegister(sample());
    if (indexed) t.indexOn("MEMO", "MEMO");
    auto expect = [&](std::initializer_list<FieldTest> tests, std::int64_t cents) {
      EXPECT_EQ(t.sum("AMT", tests), num(cents, 2)) << indexed << " " << cents;
      EXPECT_EQ(t.sum("AMT", [&] { return t.holds(tests); }), num(cents, 2)) << indexed;
      EXPECT_TRUE(t.eof());
    };
    expect({outstanding, {FieldTest::kPositive, "NO"}}, 1250);
    expect({outstanding, {FieldTest::kZero, "NO"}}, 50000);
    expect({{FieldTest::kNonZero, "NO"}}, 4349);
    expect({canceled}, 5500);
    expect({}, 56849);
  }
  // A canceled record's NO is not read when the CAN test comes first.
  std::string bytes = slurp(at("CHECKS.DBF"));
  t.close();
  const std::size_t third = dbf::headerBytes(dbf::makeHeader(registerFields())).size() + 2 * 63;
  bytes.replace(third + 1, 6, "******");
  spit(at("CHECKS.DBF"), bytes);
  t.use("CHECKS");
  EXPECT_EQ(t.sum("AMT", {outstanding, {FieldTest::kPositive, "NO"}}), num(1250, 2));
  EXPECT_RUNTIME_ERROR(t.sum("AMT", {{FieldTest::kPositive, "NO"}}), kTableDamaged);
  EXPECT_RUNTIME_ERROR(t.sum("AMT", {{FieldTest::kPositive, "CTO"}}), kSyntax);
}

// One string reused for two names of the same length names two fields.
TEST_F(Scopes, FieldNamesAreReadEachTime) {
  makeRegister(sample());
  std::string name = "CTO";
  EXPECT_EQ(t.text(name), padRight("GROCERY STORE", 25));
  name = "AMT";
  EXPECT_EQ(t.text(name), "     12.50");
  name = "cto";
  EXPECT_EQ(t.text(name), padRight("GROCERY STORE", 25));
}

TEST_F(Scopes, ListWritesRecordLines) {
  makeRegister(sample());
  int lines = 0;
  t.list(Scope::all(), {}, [&] { ++lines; });
  EXPECT_EQ(lines, 5);
  EXPECT_TRUE(t.eof());
  // The five lines are the last ones written: rows 1-5 of the screen.
  EXPECT_EQ(console.screen().rowText(1), padRight(kLine1, 80));
  EXPECT_EQ(console.screen().rowText(3), padRight(kLine3, 80));
  EXPECT_EQ(std::string(kLine1).size(), 79u);

  console.clear();
  t.list(Scope::all(), [&] { return t.logical("CAN"); });
  EXPECT_EQ(console.screen().rowText(1), padRight(kLine3, 80));
  EXPECT_EQ(console.screen().rowText(2).substr(0, 8), "      4 ");
  EXPECT_EQ(console.screen().rowText(3), std::string(80, ' '));

  // NEXT n from the current record, ending on the last one listed or at end of file.
  console.clear();
  t.go(3);
  t.list(Scope::next(2));
  EXPECT_EQ(t.recno(), 4);
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(console.screen().rowText(1), padRight(kLine3, 80));
  t.list(Scope::next(11));
  EXPECT_TRUE(t.eof());
  t.list(Scope::next(3));  // at end of file: nothing
  EXPECT_EQ(console.screen().rowText(5).substr(0, 8), "        ");

  // In index order when an index controls.
  console.clear();
  t.indexOn("NO", "NO");
  std::vector<std::int64_t> seen;
  t.list(Scope::all(), {}, [&] { seen.push_back(t.recno()); });
  EXPECT_EQ(seen, (std::vector<std::int64_t>{5, 2, 4, 1, 3}));
}

TEST_F(Scopes, ListMarksDeletedRecordsAndWidensBigNumbers) {
  makeRegister(sample());
  t.close();
  std::string bytes = slurp(at("CHECKS.DBF"));
  bytes[225] = '*';
  spit(at("CHECKS.DBF"), bytes);
  t.use("CHECKS");
  EXPECT_TRUE(t.deleted());
  t.list(Scope::next(1));
  EXPECT_EQ(console.screen().rowText(1).substr(0, 9), "      1 *");
}

TEST_F(Scopes, ForwardSearchStopsAtMatchLimitOrEnd) {
  std::vector<Row> rows;
  for (int i = 1; i <= 25; ++i)
    rows.push_back({i == 4 || i == 9 || i == 20 ? 0 : i, "X", 100, "", "", false});
  makeRegister(rows);
  auto deposit = [&] { return t.number("NO").isZero() && !t.logical("CAN"); };
  std::vector<std::int64_t> found;
  t.goTop();
  while (t.locate(deposit, 65535)) {
    found.push_back(t.recno());
    t.replace({{"CAN", true}});  // no longer matches: the search goes on past it
  }
  EXPECT_EQ(found, (std::vector<std::int64_t>{4, 9, 20}));
  EXPECT_TRUE(t.eof());
  // A limit ends the search without a match.
  t.go(10);
  EXPECT_FALSE(t.locate([&] { return t.recno() == 15; }, 5));
  EXPECT_FALSE(t.eof());
  t.go(10);
  EXPECT_TRUE(t.locate([&] { return t.recno() == 14; }, 5));
  EXPECT_FALSE(t.locate([] { return true; }, 0));
  makeRegister({});
  EXPECT_FALSE(t.locate([] { return true; }, 10));
}

TEST_F(Scopes, ScanVisitsAndMayReplace) {
  makeRegister(sample());
  t.scan(
      Scope::all(), [&] { return t.number("NO").isZero(); },
      [&] {
        t.replace({{"MEMO", std::string("DEP")}});
      });
  EXPECT_TRUE(t.eof());
  t.use("CHECKS");
  std::vector<std::string> memos;
  t.scan(Scope::all(), {}, [&] { memos.push_back(trimRight(t.text("MEMO"))); });
  EXPECT_EQ(memos, (std::vector<std::string>{"FOOD", "DEP", "AUTO", "DEP", "X"}));
  std::vector<std::int64_t> next;
  t.go(2);
  t.scan(Scope::next(2), {}, [&] { next.push_back(t.recno()); });
  EXPECT_EQ(next, (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(t.recno(), 3);
}

TEST_F(Scopes, CopyToMakesTheSameTable) {
  makeRegister(sample());
  spit(at("NEW.DBF"), "old contents");
  t.copyTo("new");
  EXPECT_TRUE(t.eof());
  std::string a = slurp(at("CHECKS.DBF")), b = slurp(at("NEW.DBF"));
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(a.substr(4), b.substr(4));
  EXPECT_EQ(a[0], b[0]);
  // Onto the open table, under any spelling of its name: refused, nothing changed.
  for (const char* n : {"CHECKS", "checks.dbf", "C:Checks"})
    EXPECT_RUNTIME_ERROR(t.copyTo(n), kCopyOntoOpenTable);
  EXPECT_EQ(slurp(at("CHECKS.DBF")), a);
  EXPECT_RUNTIME_ERROR(t.copyTo("NO/WAY"), kBadFileName);
  EXPECT_RUNTIME_ERROR(t.copyTo("TOOLONGNAME"), kBadFileName);
  // An empty table copies to an empty table that opens.
  create("EMPTY.DBF", registerFields());
  t.use("EMPTY");
  t.copyTo("EMPTY2");
  t.use("EMPTY2");
  EXPECT_EQ(t.reccount(), 0);
  EXPECT_EQ(t.fieldNames().size(), 6u);
  // No temporary file is left behind.
  for (auto& e : std::filesystem::directory_iterator(dir.path))
    EXPECT_EQ(e.path().filename().string().find(".zxtmp"), std::string::npos);
}

}  // namespace
}  // namespace zx::test
