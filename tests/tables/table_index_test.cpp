// INDEX ON, SET INDEX, REINDEX, SEEK and the B-tree the index file holds.
#include <cstring>
#include <functional>

#include "runtime/core/date.h"
#include "runtime/core/tens.h"
#include "runtime/files/ndx.h"
#include "tests/support/fixture.h"

namespace zx::test {
namespace {

std::uint32_t u32(const std::string& s, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}
std::string u16s(std::uint16_t v) {
  return std::string(reinterpret_cast<char*>(&v), 2);
}
std::string dbl(double d) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &d, 8);
  return s;
}
std::string u32s(std::uint32_t v) {
  return std::string(reinterpret_cast<char*>(&v), 4);
}

using Index = TablesTest;

TEST_F(Index, NumericWorkedExampleByteForByte) {
  makeNumbers({101, 0, 100});
  t.indexOn("NO", "CHECKS");
  std::string f = slurp(at("CHECKS.NDX"));
  ASSERT_EQ(f.size(), 1024u);
  std::string header = u32s(1) + u32s(2) + u32s(0) + u16s(8) + u16s(31) + u16s(1) + u32s(16) +
                       std::string(2, '\0') + "NO";
  header.resize(512, '\0');
  EXPECT_EQ(f.substr(0, 512), header);
  std::string leaf = u32s(3) + u32s(0) + u32s(2) + dbl(0) + u32s(0) + u32s(3) + dbl(100) + u32s(0) +
                     u32s(1) + dbl(101);
  leaf.resize(512, '\0');
  EXPECT_EQ(f.substr(512), leaf);
  EXPECT_EQ(order(), (std::vector<std::int64_t>{2, 3, 1}));
}

TEST_F(Index, CharacterWorkedExampleByteForByte) {
  makeNumbers({1, 2, 3}, {"FOOD", "AUTO", "FOOD"});
  t.indexOn("memo", "memondx");
  ASSERT_TRUE(std::filesystem::exists(at("MEMONDX.NDX")));  // created upper case
  std::string f = slurp(at("MEMONDX.NDX"));
  std::string header = u32s(1) + u32s(2) + u32s(0) + u16s(12) + u16s(25) + u16s(0) + u32s(20) +
                       std::string(2, '\0') + "MEMO";
  header.resize(512, '\0');
  EXPECT_EQ(f.substr(0, 512), header);
  std::string leaf = u32s(3) + u32s(0) + u32s(2) + "AUTO        " + u32s(0) + u32s(1) +
                     "FOOD        " + u32s(0) + u32s(3) + "FOOD        ";
  leaf.resize(512, '\0');
  EXPECT_EQ(f.substr(512), leaf);
  EXPECT_EQ(order(), (std::vector<std::int64_t>{2, 1, 3}));
}

TEST_F(Index, EmptyTableGivesOneEmptyLeaf) {
  makeRegister({});
  t.indexOn("NO", "E");
  std::string f = slurp(at("E.NDX"));
  ASSERT_EQ(f.size(), 1024u);
  EXPECT_EQ(u32(f, 0), 1u);
  EXPECT_EQ(u32(f, 4), 2u);
  EXPECT_EQ(f.substr(512), std::string(512, '\0'));
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.bof());
  EXPECT_FALSE(t.seek(num(1)));
}

// Checks one subtree against the layout: returns its largest key; leaves must all lie at
// `leafDepth`.
struct TreeCheck {
  const std::string& f;
  std::vector<double> keys;
  std::vector<std::uint32_t> recnos;
  int leafDepth = -1;
  double visit(std::uint32_t block, int depth) {
    const std::size_t b = std::size_t(block) * 512;
    const std::size_t n = u32(f, b);
    bool leaf = u32(f, b + 4) == 0;
    EXPECT_LE(n, 31u);
    if (leaf) {
      if (leafDepth < 0) leafDepth = depth;
      EXPECT_EQ(depth, leafDepth);
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(u32(f, b + 4 + 16 * i), 0u);
        recnos.push_back(u32(f, b + 8 + 16 * i));
        double k;
        std::memcpy(&k, f.data() + b + 12 + 16 * i, 8);
        keys.push_back(k);
      }
      EXPECT_EQ(f.substr(b + 4 + 16 * n, 512 - 4 - 16 * n), std::string(512 - 4 - 16 * n, '\0'));
      return keys.back();
    }
    EXPECT_GE(n, 1u);
    double max = 0;
    for (std::size_t i = 0; i <= n; ++i) {
      std::uint32_t child = u32(f, b + 4 + 16 * i);
      max = visit(child, depth + 1);
      if (i < n) {
        EXPECT_EQ(u32(f, b + 8 + 16 * i), 0u);  // interior record numbers 0
        double k;
        std::memcpy(&k, f.data() + b + 12 + 16 * i, 8);
        EXPECT_EQ(k, max) << "interior key = largest key of its child's subtree";
      }
    }
    // The extra pointer holds only its child.
    EXPECT_EQ(f.substr(b + 8 + 16 * n, 512 - 8 - 16 * n), std::string(512 - 8 - 16 * n, '\0'));
    return max;
  }
};

TEST_F(Index, MultiLevelTreeFollowsTheLayout) {
  // 1000 keys with duplicates, in a scrambled record order.
  std::vector<std::int64_t> nos;
  nos.reserve(1000);
  for (int i = 0; i < 1000; ++i) nos.push_back((i * 389) % 500);
  makeNumbers(nos);
  t.indexOn("NO", "NO");
  std::string f = slurp(at("NO.NDX"));
  // 33 leaves (32 full), two interior blocks, a root: 36 blocks and the header.
  EXPECT_EQ(u32(f, 4), 37u);
  EXPECT_EQ(f.size(), 37u * 512);
  EXPECT_EQ(u32(f, 0), 36u);
  TreeCheck check{f, {}, {}};
  check.visit(u32(f, 0), 1);
  EXPECT_EQ(check.leafDepth, 3);
  ASSERT_EQ(check.keys.size(), 1000u);
  for (std::size_t i = 0; i < 1000; ++i) {
    EXPECT_EQ(check.keys[i], double(nos[check.recnos[i] - 1]));
    if (i) {
      ASSERT_LE(check.keys[i - 1], check.keys[i]);
      if (check.keys[i - 1] == check.keys[i]) {
        EXPECT_LT(check.recnos[i - 1], check.recnos[i]);
      }
    }
  }
  // Full leaves: the first 32 hold 31 keys each.
  for (std::size_t b = 1; b <= 32; ++b) EXPECT_EQ(u32(f, b * 512), 31u);

  // The cursor walks the same order both ways, and SEEK finds the lowest record number.
  std::vector<std::int64_t> forward = order(), backward;
  for (t.goBottom(); !t.bof(); t.skip(-1)) backward.push_back(t.recno());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
  for (std::size_t i = 0; i < 1000; ++i) EXPECT_EQ(forward[i], check.recnos[i]);
  for (std::int64_t k : {0, 1, 250, 498, 499}) {
    ASSERT_TRUE(t.seek(num(k))) << k;
    std::int64_t lowest = std::find(nos.begin(), nos.end(), k) - nos.begin() + 1;
    EXPECT_EQ(t.recno(), lowest) << k;
    t.skip();
    EXPECT_EQ(t.number("NO"), num(k, 0, 6)) << "the duplicate follows";
  }
  EXPECT_FALSE(t.seek(num(500)));
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.seek(num(-1)));
  // GOTO then SKIP moves in index order from that record.
  t.go(2);  // NO 389
  t.skip();
  EXPECT_EQ(t.number("NO"), num(389, 0, 6));
  EXPECT_EQ(t.recno(), 502);
}

TEST_F(Index, SeekOnTextIsAPrefixSearch) {
  makeNumbers({1, 2, 3, 4}, {"FOOD", "AUTO", "FOODS", "AUTOMATIC"});
  t.indexOn("MEMO", "M");
  struct Case {
    const char* key;
    std::int64_t recno;  // 0: not found
  } cases[] = {{"FOOD", 1}, {"FOODS", 3}, {"AUTO", 2}, {"AUTOM", 4},        {"F", 1},
               {"", 2},     {"B", 0},     {"ZZ", 0},   {"FOOD        X", 1}};
  for (const Case& c : cases) {
    bool found = t.seek(std::string(c.key));
    EXPECT_EQ(found, c.recno != 0) << c.key;
    if (c.recno)
      EXPECT_EQ(t.recno(), c.recno) << c.key;
    else
      EXPECT_TRUE(t.eof()) << c.key;
  }
}

TEST_F(Index, SeekOnAmountsComparesValues) {
  makeRegister(
      {{1, "A", 30, "", "", false}, {2, "B", 1250, "", "", false}, {3, "C", 10, "", "", false}});
  t.indexOn("AMT", "AMT");
  EXPECT_EQ(order(), (std::vector<std::int64_t>{3, 1, 2}));
  EXPECT_TRUE(t.seek(num(30, 2)));
  EXPECT_EQ(t.recno(), 1);
  EXPECT_TRUE(t.seek(num(3, 1)));  // 0.3 written with one decimal
  EXPECT_EQ(t.recno(), 1);
  EXPECT_TRUE(t.seek(num(125, 1)));
  EXPECT_EQ(t.recno(), 2);
  EXPECT_FALSE(t.seek(num(31, 2)));
  EXPECT_RUNTIME_ERROR(t.seek(std::string("12.50")), kSyntax);
}

TEST_F(Index, ReplaceAndAppendUnderAnIndexKeepItRight) {
  makeNumbers({30, 10, 20});
  t.indexOn("NO", "NO");
  EXPECT_EQ(order(), (std::vector<std::int64_t>{2, 3, 1}));
  ASSERT_TRUE(t.seek(num(10)));
  t.replace({{"NO", num(40, 0, 6)}});
  EXPECT_EQ(t.recno(), 2);
  t.skip();  // from the replaced record, in the new order
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(order(), (std::vector<std::int64_t>{3, 1, 2}));
  t.appendBlank();  // NO blank = 0: first
  EXPECT_EQ(order(), (std::vector<std::int64_t>{4, 3, 1, 2}));
  t.replace({{"CAN", true}});  // not a key: the index file stays as it is
  // The file on disk is right: reopened by another index user it validates and agrees.
  t.use("CHECKS", "NO");
  EXPECT_EQ(order(), (std::vector<std::int64_t>{4, 3, 1, 2}));
  EXPECT_FALSE(t.seek(num(10)));
  EXPECT_TRUE(t.seek(num(40)));
  EXPECT_EQ(t.recno(), 2);
}

TEST_F(Index, StaleOrDamagedIndexIsRefusedUntilRebuilt) {
  makeNumbers({3, 1, 2});
  t.indexOn("NO", "NO");
  t.use("CHECKS");
  append({4, "X", 100, "", "", false});  // the index now misses a record
  std::string stale = slurp(at("NO.NDX"));
  std::string damaged = stale;
  damaged[512 + 8] = '\x7F';  // a record number past the table
  for (const std::string& bytes : {stale, damaged}) {
    spit(at("NO.NDX"), bytes);
    EXPECT_RUNTIME_ERROR(t.use("CHECKS", "NO"), kIndexDamaged);
    EXPECT_FALSE(t.isOpen());
    t.use("CHECKS");
    EXPECT_RUNTIME_ERROR(t.setIndex("NO"), kIndexDamaged);
    EXPECT_EQ(order(), (std::vector<std::int64_t>{1, 2, 3, 4}));  // no index left controlling
    EXPECT_EQ(slurp(at("NO.NDX")), bytes);
    t.indexOn("NO", "NO");  // rebuilt over it
    t.use("CHECKS", "no.ndx");
    EXPECT_EQ(order(), (std::vector<std::int64_t>{2, 3, 1, 4}));
  }
  // Not an index at all, or an index of a field this table lacks: not this table's index.
  spit(at("JUNK.NDX"), std::string(1024, 'x'));
  EXPECT_RUNTIME_ERROR(t.setIndex("JUNK"), kNotAnIndex);
  EXPECT_RUNTIME_ERROR(t.use("CHECKS", "MISSING"), kFileNotFound);
  EXPECT_FALSE(t.isOpen());
  create("OTHER.DBF", {{"CODE", 'N', 4, 0}});
  t.use("OTHER");
  t.indexOn("CODE", "CODE");
  t.use("CHECKS");
  EXPECT_RUNTIME_ERROR(t.setIndex("CODE"), kNotAnIndex);
}

// The checked SET INDEX: a refused index is a result, no index left controlling and the
// record pointer where it was; a missing file is still an error.
TEST_F(Index, OpenIndexReportsARefusalAsAResult) {
  create("OTHER.DBF", {{"CODE", 'N', 4, 0}});
  t.use("OTHER");
  t.indexOn("CODE", "CODE");
  makeNumbers({3, 1, 2});
  t.indexOn("NO", "NO");
  std::string damaged = slurp(at("NO.NDX"));
  damaged[512 + 8] = '\x7F';  // a record number past the table
  spit(at("BAD.NDX"), damaged);
  spit(at("JUNK.NDX"), std::string(1024, 'x'));
  struct Case {
    const char* file;
    bool opened;
    std::vector<std::int64_t> order;
  };
  for (const Case& c : std::vector<Case>{{"NO", true, {2, 3, 1}},
                                         {"BAD", false, {1, 2, 3}},
                                         {"JUNK", false, {1, 2, 3}},
                                         {"CODE", false, {1, 2, 3}}}) {
    t.use("CHECKS");
    t.skip();
    EXPECT_EQ(t.openIndex(c.file), c.opened) << c.file;
    EXPECT_EQ(t.indexKey(), c.opened ? "NO" : "") << c.file;
    // At the first record in index order, or where it was.
    EXPECT_EQ(t.recno(), c.opened ? c.order.front() : 2) << c.file;
    EXPECT_EQ(order(), c.order) << c.file;
  }
  EXPECT_RUNTIME_ERROR((void)t.openIndex("MISSING"), kFileNotFound);
}

TEST_F(Index, ReindexRebuildsTheControllingIndex) {
  makeNumbers({3, 1, 2});
  t.indexOn("NO", "NO");
  std::string built = slurp(at("NO.NDX"));
  t.go(1);
  t.reindex();
  EXPECT_EQ(slurp(at("NO.NDX")), built);
  EXPECT_EQ(t.recno(), 1);
  t.skip(-1);
  EXPECT_EQ(t.recno(), 3);
  // A damaged file on disk is replaced whole by REINDEX of the open index.
  std::string junk = built;
  junk[512] = '\x7F';
  spit(at("NO.NDX"), junk);
  t.reindex();
  EXPECT_EQ(slurp(at("NO.NDX")), built);
}

// A rebuild reads the whole table; the record the work area stands on stays the one it shows,
// far from the table's end too.
TEST_F(Index, RebuildKeepsTheCurrentRecordOfALargeTable) {
  dbf::Header h = dbf::makeHeader(registerFields());
  h.count = 5000;
  std::string bytes = dbf::headerBytes(h);
  for (std::uint32_t i = 1; i <= h.count; ++i) {
    std::string rec = dbf::blankRecord(h);
    std::string no = std::to_string(i);
    rec.replace(7 - no.size(), no.size(), no);
    bytes += rec;
  }
  spit(at("BIG.DBF"), bytes + '\x1A');
  t.use("BIG");
  t.indexOn("NO", "BIGNO");
  t.skip(1);
  ASSERT_EQ(t.recno(), 2);
  t.reindex();
  EXPECT_EQ(t.recno(), 2);
  EXPECT_EQ(t.number("NO"), num(2, 0, 6));
  t.replace({{"CTO", std::string("CHANGED")}, {"NO", num(7000, 0, 6)}});  // rebuilt again
  EXPECT_EQ(t.number("NO"), num(7000, 0, 6));
  EXPECT_EQ(t.text("CTO"), padRight("CHANGED", 25));
}

}  // namespace
}  // namespace zx::test

namespace zx::test {
namespace {

// A number as a writer stores it: right-aligned, with its decimals.
std::string storedNumber(std::int64_t units, NumberFormat f) {
  std::string digits = std::to_string(units < 0 ? -units : units);
  if (f.decimals) {
    digits.insert(0, std::size_t(std::max(0, f.decimals + 1 - int(digits.size()))), '0');
    digits.insert(digits.size() - std::size_t(f.decimals), ".");
  }
  if (units < 0) digits.insert(0, "-");
  return std::string(std::size_t(std::max(0, f.width - int(digits.size()))), ' ') + digits;
}
std::function<std::string(std::uint32_t)> number(NumberFormat f,
                                                 std::int64_t (*units)(std::uint32_t)) {
  return [=](std::uint32_t i) { return storedNumber(units(i), f); };
}

// INDEX ON sorts number keys by counting or radix passes and text keys of few distinct
// values by counting; the file it writes is byte for byte the one of the general sort (the
// keys in record order, sorted by their bytes or doubles, equal keys by record number), and
// keys none of them takes (values far apart, long number fields, many distinct texts) take the
// general sort. The key field lies between two others, as in a register.
TEST_F(Index, EveryKeySortWritesTheGeneralSortsFile) {
  struct Case {
    const char* name;
    dbf::FieldSpec key;
    std::function<std::string(std::uint32_t)> text;  // record i's stored key field
    std::uint32_t records = 6000;
  };
  const std::vector<Case> cases = {
      {"check numbers, deposits 0",
       {"K", 'N', 6},
       number({.width = 6, .decimals = 0},
              [](std::uint32_t i) -> std::int64_t { return i % 10 ? (i * 7919) % 3001 : 0; })},
      {"negative numbers",
       {"K", 'N', 6},
       number({.width = 6, .decimals = 0},
              [](std::uint32_t i) -> std::int64_t { return std::int64_t(i % 97) - 48; })},
      {"one value",
       {"K", 'N', 6},
       number({.width = 6, .decimals = 0}, [](std::uint32_t) -> std::int64_t { return 42; })},
      {"one record",
       {"K", 'N', 6},
       number({.width = 6, .decimals = 0}, [](std::uint32_t) -> std::int64_t { return -7; }),
       1},
      {"the largest and the smallest",
       {"K", 'N', 6},
       number({.width = 6, .decimals = 0},
              [](std::uint32_t i) -> std::int64_t {
                return i % 3 == 0 ? 999999 : i % 3 == 1 ? -99999 : std::int64_t(i);
              })},
      {"blanks among numbers",
       {"K", 'N', 6},
       [](std::uint32_t i) {
         return i % 3 ? storedNumber(std::int64_t(i % 50) - 10, {.width = 6, .decimals = 0})
                      : std::string(6, ' ');
       }},
      {"forms other writers store",
       {"K", 'N', 6},
       [](std::uint32_t i) {
         static const char* const forms[] = {"12    ", "    +5", "   -0 ",
                                             "  12.7", "000007", "  3   "};
         return i % 2 ? std::string(forms[i % 6])
                      : storedNumber(i % 40, {.width = 6, .decimals = 0});
       }},
      {"odd texts among stored numbers, a record count not a multiple of eight",
       {"K", 'N', 6},
       [](std::uint32_t i) {
         static const char* const forms[] = {"12    ", "    +5", "   -0 ", "  12.7", "  -300"};
         return i % 211 == 0 || i % 1000 == 7 ? std::string(forms[i % 5])
                                              : storedNumber(i % 3001, {.width = 6, .decimals = 0});
       },
       6003},
      {"odd texts among stored amounts",
       {"K", 'N', 10, 2},
       [](std::uint32_t i) {
         static const char* const forms[] = {"    -12.50", "  12.5    ", "     +3.25",
                                             "        12", "  -0.00   ", "       .75"};
         return i % 173 == 0
                    ? std::string(forms[i % 6])
                    : storedNumber(std::int64_t(i * 7 % 20001), {.width = 10, .decimals = 2});
       }},
      {"whole amounts",
       {"K", 'N', 10, 2},
       number({.width = 10, .decimals = 2},
              [](std::uint32_t i) -> std::int64_t { return std::int64_t(i * 31 % 4096) * 100; })},
      {"amounts either side of zero",
       {"K", 'N', 10, 2},
       number({.width = 10, .decimals = 2},
              [](std::uint32_t i) -> std::int64_t { return std::int64_t(i * 7 % 20001) - 10000; })},
      {"wide amounts",
       {"K", 'N', 10, 2},
       number({.width = 10, .decimals = 2},
              [](std::uint32_t i) -> std::int64_t {
                return std::int64_t(i) * 2654435761 % 999999999 - 99999;
              })},
      {"values far apart",
       {"K", 'N', 15},
       number({.width = 15, .decimals = 0},
              [](std::uint32_t i) -> std::int64_t {
                return i % 2 ? 99999999999999 : -std::int64_t(i);
              })},
      {"a long number field",
       {"K", 'N', 18, 3},
       number({.width = 18, .decimals = 3},
              [](std::uint32_t i) -> std::int64_t { return std::int64_t(i % 300) * 1000003; })},
      {"dates and blank dates",
       {"K", 'D', 8},
       [](std::uint32_t i) {
         return i % 7 ? std::to_string(19990101 + (i * 37) % 90000) : std::string(8, ' ');
       }},
      {"few memos",
       {"K", 'C', 12},
       [](std::uint32_t i) { return padRight(std::string(1 + i % 5, char('Z' - i % 17)), 12); }},
      {"many memos",
       {"K", 'C', 12},
       [](std::uint32_t i) { return padRight("M" + std::to_string((i * 7919) % 5003), 12); }},
  };
  for (const Case& c : cases) {
    const std::vector<dbf::FieldSpec> fields = {{"PAD", 'C', 3}, c.key, {"TAIL", 'C', 9}};
    dbf::Header h = dbf::makeHeader(fields);
    h.count = c.records;
    std::string bytes = dbf::headerBytes(h);
    ndx::Keys keys;
    keys.type = c.key.type == 'C' ? ndx::KeyType::kCharacter : ndx::KeyType::kNumeric;
    keys.keyLength = c.key.type == 'C' ? std::uint32_t(c.key.length) : 8;
    for (std::uint32_t i = 1; i <= c.records; ++i) {
      const std::string text = c.text(i);
      ASSERT_EQ(text.size(), std::size_t(c.key.length)) << c.name << " " << text;
      bytes += " PAD" + text + "TAIL     ";
      if (c.key.type == 'C') {
        keys.bytes += text;
      } else if (c.key.type == 'D') {
        ndx::appendNumericKey(keys.bytes, julianDay(text));
      } else {
        const std::optional<dbf::NumberText> n = dbf::parseNumber(text, c.key.decimals);
        ASSERT_TRUE(n) << c.name << " " << text;
        ndx::appendNumericKey(keys.bytes, double(n->units) / double(pow10(c.key.decimals)));
      }
    }
    spit(at("KEYS.DBF"), bytes + "\x1A");
    t.use("KEYS");
    t.indexOn("K", "KEYS");
    t.close();
    // Compared whole, not shown: the files are large.
    EXPECT_TRUE(slurp(at("KEYS.NDX")) == ndx::build(keys, ndx::sortedOrder(keys), "K")) << c.name;
  }
}

// A damaged number anywhere in the key field stops the build with the table's damage; the
// index file there before stays as it was.
TEST_F(Index, DamagedNumberStopsTheBuildAndKeepsTheOldFile) {
  for (const char* damaged : {"12*4  ", "  1 2 ", "  ..5 ", "******"}) {
    const std::vector<dbf::FieldSpec> fields = {{"PAD", 'C', 3}, {"K", 'N', 6}, {"TAIL", 'C', 9}};
    dbf::Header h = dbf::makeHeader(fields);
    h.count = 6000;
    std::string bytes = dbf::headerBytes(h);
    for (std::uint32_t i = 1; i <= h.count; ++i)
      bytes += " PAD" +
               (i == 4001 ? std::string(damaged) : storedNumber(i, {.width = 6, .decimals = 0})) +
               "TAIL     ";
    spit(at("KEYS.DBF"), bytes + "\x1A");
    spit(at("KEYS.NDX"), "before");
    t.use("KEYS");
    SCOPED_TRACE(damaged);
    EXPECT_RUNTIME_ERROR(t.indexOn("K", "KEYS"), kTableDamaged);
    t.close();
    EXPECT_EQ(slurp(at("KEYS.NDX")), "before");
  }
}

}  // namespace
}  // namespace zx::test
