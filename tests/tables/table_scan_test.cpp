// SUM, forward search, SCAN and COPY TO over their scopes.
#include "tests/support/fixture.h"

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
      const ResolvedTests resolved = t.resolve(tests);
      EXPECT_EQ(t.sum("AMT", [&] { return t.holds(resolved); }), num(cents, 2)) << indexed;
    };
    expect({outstanding, {FieldTest::kPositive, "NO"}}, 1250);
    expect({outstanding, {FieldTest::kZero, "NO"}}, 50000);
    expect({{FieldTest::kNonZero, "NO"}}, 4349);
    expect({canceled}, 5500);
    expect({}, 56849);
    // Several sets in one pass: each set's own total.
    const std::vector<Decimal> totals = t.sums("AMT", {{outstanding, {FieldTest::kPositive, "NO"}},
                                                       {outstanding, {FieldTest::kZero, "NO"}},
                                                       {canceled},
                                                       {},
                                                       {{FieldTest::kNonZero, "NO"}, canceled}});
    EXPECT_EQ(totals, (std::vector<Decimal>{num(1250, 2), num(50000, 2), num(5500, 2),
                                            num(56849, 2), num(3000, 2)}))
        << indexed;
    EXPECT_TRUE(t.eof());
  }
  // A canceled record's NO is not read when the CAN test comes first.
  std::string bytes = slurp(at("CHECKS.DBF"));
  t.close();
  const std::size_t third =
      dbf::headerBytes(dbf::makeHeader(registerFields())).size() + std::size_t{2} * 63;
  bytes.replace(third + 1, 6, "******");
  spit(at("CHECKS.DBF"), bytes);
  t.use("CHECKS");
  EXPECT_EQ(t.sum("AMT", {outstanding, {FieldTest::kPositive, "NO"}}), num(1250, 2));
  EXPECT_RUNTIME_ERROR(t.sum("AMT", {{FieldTest::kPositive, "NO"}}), kTableDamaged);
  EXPECT_EQ(t.sums("AMT", {{outstanding, {FieldTest::kPositive, "NO"}},
                           {outstanding, {FieldTest::kZero, "NO"}}}),
            (std::vector<Decimal>{num(1250, 2), num(50000, 2)}));
  EXPECT_RUNTIME_ERROR(t.sums("AMT", {{outstanding}, {{FieldTest::kPositive, "NO"}}}),
                       kTableDamaged);
  EXPECT_RUNTIME_ERROR(t.sum("AMT", {{FieldTest::kPositive, "CTO"}}), kSyntax);
  const ResolvedTests noFirst = t.resolve({outstanding, {FieldTest::kPositive, "NO"}});
  EXPECT_EQ(t.sum("AMT", [&] { return t.holds(noFirst); }), num(1250, 2));
  const ResolvedTests damaged = t.resolve({{FieldTest::kPositive, "NO"}});
  EXPECT_RUNTIME_ERROR(t.sum("AMT", [&] { return t.holds(damaged); }), kTableDamaged);
  const ResolvedTests text = t.resolve({{FieldTest::kPositive, "CTO"}});
  EXPECT_RUNTIME_ERROR(t.sum("AMT", [&] { return t.holds(text); }), kSyntax);
  EXPECT_RUNTIME_ERROR(t.resolve({{FieldTest::kZero, "NONE"}}), kFieldNotFound);
}

// A register written byte by byte: record i's NO, AMT and CAN are the texts given for it.
std::string registerBytes(const std::vector<std::array<std::string, 3>>& records) {
  dbf::Header h = dbf::makeHeader(registerFields());
  h.count = std::uint32_t(records.size());
  std::string bytes = dbf::headerBytes(h);
  for (const auto& [no, amt, can] : records)
    bytes.append(" ")
        .append(no)
        .append(padRight("PAYEE", 25))
        .append(amt)
        .append("01/02/24")
        .append(padRight("FOOD", 12))
        .append(can);
  return bytes + '\x1A';
}

// A logical near the end of a record too short to hold eight bytes from it: the passes that
// read eight records at a time load its byte from the eight ending at the record's end, never
// from before the record (the sanitizer build sees the bytes before a window of records; a
// table of 13,000 records of 11 bytes spans more than one).
TEST_F(Scopes, SumsOfAShortRecordReadOnlyItsBytes) {
  const std::vector<dbf::FieldSpec> fields = {
      {"AMT", 'N', 4, 0}, {"CAN", 'L', 1, 0}, {"PAD", 'C', 5, 0}};
  dbf::Header h = dbf::makeHeader(fields);
  ASSERT_EQ(h.recordLength, 11U);
  h.count = 13000;
  std::string bytes = dbf::headerBytes(h);
  std::int64_t open = 0, canceled = 0;
  for (std::uint32_t i = 0; i < h.count; ++i) {
    const bool can = i % 3 == 0;
    (can ? canceled : open) += i % 1000;
    bytes.append(" ").append(padLeft(std::to_string(i % 1000), 4)).append(can ? "T" : "F");
    bytes.append("ABCDE");
  }
  spit(at("SHORT.DBF"), bytes + '\x1A');
  t.use("SHORT");
  EXPECT_EQ(t.sums("AMT", {{{FieldTest::kFalse, "CAN"}}, {{FieldTest::kTrue, "CAN"}}}),
            (std::vector<Decimal>{num(open, 0, 4), num(canceled, 0, 4)}));
}

// Stored number texts of every kind, read record after record by the passes that decide on
// the bytes (several records at a time, one at a time, the general readers for the odd ones):
// each total is the one the Condition reading number() and logical() gives, whichever
// records stand beside the odd ones.
TEST_F(Scopes, SumsOverStoredTextsOfEveryKindAgreeWithTheCondition) {
  const std::vector<std::string> nos = {"   101", "     0", "      ", "    -7", "  12  ", "000012",
                                        "+3    ", "999999", "     1", "  0000", "  -0  ", "  42  "};
  const std::vector<std::string> amts = {"     12.50", "      0.00", "       .50", "9999999.99",
                                         "    -12.50", "      12.5", "          ", "   +12.50 ",
                                         "  1234567 ", "0000000.01", "    -0.00 ", "     7.5  "};
  const std::vector<std::string> cans = {"T", "F", " ", "y", "N", "t", "?"};
  std::vector<std::array<std::string, 3>> records;
  for (std::size_t i = 0; i < 300; ++i) {
    // Mostly the stored form our writer makes, with an odd text now and then.
    const bool odd = i % 7 == 3 || i % 29 == 0;
    records.push_back({odd ? nos[i % nos.size()] : padLeft(std::to_string(i % 5 ? i : 0), 6),
                       odd ? amts[(i / 7) % amts.size()] : padLeft(std::to_string(i) + ".25", 10),
                       cans[i % cans.size()]});
  }
  t.close();
  spit(at("CHECKS.DBF"), registerBytes(records));
  t.use("CHECKS");
  const FieldTest open{FieldTest::kFalse, "CAN"}, canceled{FieldTest::kTrue, "CAN"};
  const std::initializer_list<FieldTest> checks = {open, {FieldTest::kPositive, "NO"}},
                                         deposits = {open, {FieldTest::kZero, "NO"}},
                                         positive = {{FieldTest::kPositive, "NO"}},
                                         both = {{FieldTest::kNonZero, "NO"}, canceled},
                                         zero = {canceled, {FieldTest::kZero, "AMT"}},
                                         never = {open, canceled}, all = {};
  const std::vector<std::initializer_list<FieldTest>> sets = {checks, deposits, positive, both,
                                                              zero,   never,    all};
  auto byCondition = [&](std::initializer_list<FieldTest> set) {
    return t.sum("AMT", [&] {
      for (const FieldTest& test : set) {
        const bool held = test.kind == FieldTest::kTrue      ? t.logical(test.field)
                          : test.kind == FieldTest::kFalse   ? !t.logical(test.field)
                          : test.kind == FieldTest::kZero    ? t.number(test.field).isZero()
                          : test.kind == FieldTest::kNonZero ? !t.number(test.field).isZero()
                                                             : t.number(test.field) > Decimal();
        if (!held) return false;
      }
      return true;
    });
  };
  std::vector<Decimal> want;
  want.reserve(sets.size());
  for (const auto& set : sets) want.push_back(byCondition(set));
  EXPECT_EQ(want[6].units(), [&] {
    std::int64_t total = 0;
    for (const auto& r : records) total += dbf::parseNumber(r[1], 2)->units;
    return total;
  }());
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const auto& set = sets[i];
    EXPECT_EQ(t.sum("AMT", set), want[i]) << i;
  }
  // Several sets in one pass; the balance inquiry's two.
  EXPECT_EQ(t.sums("AMT", {checks, deposits}), (std::vector<Decimal>{want[0], want[1]}));
  EXPECT_EQ(t.sums("AMT", {checks, deposits, positive, both, zero, never, all}), want);

  // A damaged number is read only where the Condition reads it, wherever it stands.
  const std::vector<std::pair<std::string, std::string>> damage = {
      {"******", "*******.**"}, {"  1 2 ", "   12  .50"}, {" 12x  ", "    12.5x "}};
  for (std::size_t at : {std::size_t{0}, std::size_t{13}, std::size_t{299}}) {
    auto damaged = records;
    damaged[at] = {damage[at % 3].first, damage[at % 3].second, "T"};
    t.close();
    spit(this->at("CHECKS.DBF"), registerBytes(damaged));
    t.use("CHECKS");
    const Decimal without = t.sum("AMT", {open, {FieldTest::kPositive, "NO"}});
    EXPECT_EQ(without, byCondition(checks)) << at;
    EXPECT_RUNTIME_ERROR(t.sum("AMT", {{FieldTest::kPositive, "NO"}}), kTableDamaged);
    EXPECT_RUNTIME_ERROR(t.sums("AMT", {{open}, {canceled}}), kTableDamaged);
    EXPECT_RUNTIME_ERROR(t.sum("AMT", {}), kTableDamaged);
  }
}

// A total of numbers in the stored form, added several records at a time, is exact up to
// the 64-bit limit and an error past it.
TEST_F(Scopes, SumIsExactUpToTheLimitAndAnErrorPastIt) {
  // 999999999999999 units a record: 9223 of them fit in 64 bits, 9224 do not.
  for (std::uint32_t count : {9223U, 9224U}) {
    dbf::Header h = dbf::makeHeader({{"X", 'N', 16, 7}});
    h.count = count;
    std::string bytes = dbf::headerBytes(h);
    for (std::uint32_t i = 0; i < count; ++i) bytes += " 99999999.9999999";
    t.close();
    spit(at("BIG.DBF"), bytes + '\x1A');
    t.use("BIG");
    if (count == 9223) {
      EXPECT_EQ(t.sum("X", {}).units(), std::int64_t{999999999999999} * 9223);
      EXPECT_EQ(t.sum("X").units(), std::int64_t{999999999999999} * 9223);
    } else {
      EXPECT_RUNTIME_ERROR(t.sum("X", {}), kValueTooWide);
      EXPECT_RUNTIME_ERROR(t.sum("X"), kValueTooWide);
    }
  }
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

// The tables call their poll hook where each pass polls: between the records of a scan or a
// search, and after every 1024 records of a total, the first record's included.
TEST_F(Scopes, PassesCallThePollHookWhereTheyPoll) {
  makeNumbers({7});
  t.close();
  // The one record 2050 times, written at once.
  dbf::Header h = dbf::makeHeader(registerFields());
  const std::string record = slurp(at("CHECKS.DBF")).substr(h.headerLength, h.recordLength);
  h.count = 2050;
  std::string bytes = dbf::headerBytes(h);
  for (std::uint32_t i = 0; i < h.count; ++i) bytes += record;
  spit(at("CHECKS.DBF"), bytes + "\x1A");
  struct Counter {
    int polls = 0;
    void poll() { ++polls; }
  } counter;
  Tables polled(drives, PollHook::of(counter));
  polled.use("CHECKS");
  const FieldTest open{FieldTest::kFalse, "CAN"};
  struct Case {
    const char* pass;
    std::function<void()> run;
    int polls;
  };
  const std::vector<Case> cases = {
      {"scan all", [&] { polled.scan(Scope::all(), {}, [] {}); }, 2050},
      {"scan next 3", [&] { polled.scan(Scope::next(3), {}, [] {}); }, 2},
      {"search of 5", [&] { (void)polled.locate([] { return false; }, 5); }, 4},
      {"sum", [&] { (void)polled.sum("AMT", [] { return true; }); }, 3},
      {"sum of field tests", [&] { (void)polled.sum("AMT", {open}); }, 3},
      // Two totals in one pass: polled as one pass.
      {"sums of two sets",
       [&] {
         (void)polled.sums("AMT", {{open}, {}});
       },
       3},
  };
  for (const Case& c : cases) {
    polled.goTop();
    counter.polls = 0;
    c.run();
    EXPECT_EQ(counter.polls, c.polls) << c.pass;
  }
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
