// The .NDX reader: a good tree reads back in order; every kind of damage is refused.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "runtime/core/bytes.h"
#include "runtime/core/errors.h"
#include "runtime/files/ndx.h"

namespace zx::ndx {
namespace {

namespace fs = std::filesystem;

// Exercises the .NDX index from both sides: trees built in memory are written to a scratch folder
// and opened, then walked, sought in or expected to be refused. Keys gathers key bytes and record
// numbers, sortedOrder ranks them and build lays out the file's bytes, so a test can overwrite
// chosen bytes before spit stores them. The damage cases rest on the block layout of the tree that
// tree() makes, so a change to its keys can move the entries they aim at. The last test needs no
// file and compares sortedOrder with a plain stable sort.
struct Dir {
  fs::path path;
  Dir() {
    std::string t = (fs::temp_directory_path() / "zxndx-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer.
    path = ::mkdtemp(t.data());
  }
  ~Dir() { fs::remove_all(path); }
};
void spit(const fs::path& p, const std::string& b) {
  // The stream is a temporary, closed and flushed when the statement ends, so the bytes are in the
  // file before a test opens it. An earlier file of that name is truncated.
  std::ofstream(p, std::ios::binary) << b;
}
// Overwrites four bytes in the machine's byte order. The caller must keep at + 4 within the
// string; memcpy allows offsets that are not aligned, such as 18.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
  std::memcpy(&s[at], &v, 4);
}

// 1000 numeric keys, NO = (i * 7) % 100 for record i + 1.
std::string tree() {
  Keys k;
  // 7 and 100 share no factor, so each value 0 to 99 comes up ten times, 100 records apart. In key
  // order the first 31 entries, a full leaf, are ten 0s, ten 1s, ten 2s and one 3.
  for (std::uint32_t i = 0; i < 1000; ++i) {
    k.bytes += numericKey(double((i * 7) % 100));
    k.recnos.push_back(i + 1);
  }
  return build(k, sortedOrder(k), "NO");
}

// A number key is the double's eight bytes, least significant first, as the format has them.
TEST(Ndx, NumberKeysAreLittleEndianDoubles) {
  const std::string k = numericKey(1.0);  // 0x3FF0000000000000
  // The length is given because the literal starts with zero bytes, at which a plain C string
  // would end.
  EXPECT_EQ(k, std::string("\0\0\0\0\0\0\xF0\x3F", 8));
  EXPECT_EQ(keyNumber(k), 1.0);
  EXPECT_EQ(keyNumber(std::string_view()), 0.0);  // a short key: zeros for the bytes it lacks
  unsigned char b[8];
  put64(b, 0x0102030405060708ull);
  EXPECT_EQ(b[0], 0x08);
  EXPECT_EQ(b[7], 0x01);
  EXPECT_EQ(u64(b), 0x0102030405060708ull);
}

TEST(Ndx, GoodTreeReadsInOrderBothWays) {
  Dir d;
  spit(d.path / "T.NDX", tree());
  auto x = Index::open(d.path / "T.NDX", "T.NDX", 1000);
  EXPECT_EQ(x->keyCount(), 1000u);
  std::vector<std::uint32_t> forward;
  for (bool ok = x->first(); ok; ok = x->next()) forward.push_back(x->recno());
  ASSERT_EQ(forward.size(), 1000u);
  std::vector<std::uint32_t> backward;
  for (bool ok = x->last(); ok; ok = x->prev()) backward.push_back(x->recno());
  // Reversed, the backward walk must match exactly, so equal keys too have to come out in opposite
  // record order.
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
  ASSERT_TRUE(x->seekAtLeast(numericKey(42)));
  EXPECT_EQ(keyNumber(x->key()), 42);
  EXPECT_EQ(x->recno(), 7u);  // the lowest record number with 42: i = 6
  // No key is 41.5, so the seek stops at the next one above; 100 is past the largest key, 99, and
  // finds nothing.
  ASSERT_TRUE(x->seekAtLeast(numericKey(41.5)));
  EXPECT_EQ(keyNumber(x->key()), 42);
  EXPECT_FALSE(x->seekAtLeast(numericKey(100)));
  // Key 42 belongs to records 7, 107 and so on to 907. Record 708 has i = 707 and key 49, so the
  // pair with 42 does not exist.
  EXPECT_TRUE(x->seekEntry(numericKey(42), 707));
  EXPECT_FALSE(x->seekEntry(numericKey(42), 708));
}

// The check as the index opens hands on every entry once, in key order, as a walk reads them:
// in a tree of three levels too, for number and text keys.
TEST(Ndx, TheCheckHandsOnEveryEntryInKeyOrder) {
  Dir d;
  for (KeyType type : {KeyType::kNumeric, KeyType::kCharacter}) {
    Keys k;
    k.type = type;
    k.keyLength = type == KeyType::kNumeric ? 8 : 11;
    for (std::uint32_t i = 0; i < 20000; ++i) {
      // 7919 and 3000 share no factor, so every value comes up six or seven times. The number keys
      // run from -1500 to 1499, and the text keys end in 1000 to 3999, which keeps them at 11
      // bytes.
      const std::uint32_t v = (i * 7919) % 3000;
      k.bytes += type == KeyType::kNumeric ? numericKey(double(v) - 1500)
                                           : "ACCOUNT" + std::to_string(1000 + v);
    }
    std::string bytes = build(k, sortedOrder(k), "KEY");
    spit(d.path / "T.NDX", bytes);
    std::vector<std::pair<std::string, std::uint32_t>> handed, walked;
    auto x = Index::openVisiting(d.path / "T.NDX", "T.NDX", 20000, [&](const LeafEntries& leaf) {
      for (std::uint32_t i = 0; i < leaf.count; ++i)
        handed.emplace_back(std::string(leaf.key(i), leaf.keyLength), leaf.recno(i));
    });
    for (bool ok = x->first(); ok; ok = x->next()) walked.emplace_back(x->key(), x->recno());
    ASSERT_EQ(walked.size(), 20000u);
    EXPECT_EQ(handed, walked);
    // A key above the next one (bytes compared unsigned) is a damage, whatever is handed on.
    bytes.replace(512 + 4 + 8, k.keyLength, k.keyLength, '\xFF');
    // The bytes replaced are block 1's first key, after the entry count (4) and the entry's child
    // and record numbers (8). As text, 0xFF tops any letter only when compared unsigned; as a
    // double, the pattern is a NaN.
    spit(d.path / "T.NDX", bytes);
    try {
      Index::openVisiting(d.path / "T.NDX", "T.NDX", 20000, [](const LeafEntries&) {});
      ADD_FAILURE() << "opened";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kIndexDamaged);
    }
  }
}

// One way to spoil a good index and the error its opening must give. `records` is the table's
// record count passed to the open; the stale cases change it and leave the bytes alone.
struct Damage {
  const char* what;
  std::function<void(std::string&)> apply;
  int error;
  std::uint32_t records = 1000;
};

TEST(Ndx, DamagedIndexesAreRefused) {
  const std::string good = tree();
  const std::uint32_t root = 0;  // header offsets
  // The root's byte offset, read from the header of the string being damaged: its block number
  // times 512.
  auto rootBlock = [&](const std::string& s) {
    std::uint32_t r;
    std::memcpy(&r, s.data(), 4);
    return std::size_t(r) * 512;
  };
  // Block 0 is the header, so leaf 1 starts at byte 512. A block has a 4-byte count, then 16-byte
  // entries: child number, record number, 8-byte key. Damage to the header or the file's length
  // gives kNotAnIndex; damage in the tree, or a wrong record count, gives kIndexDamaged.
  std::vector<Damage> cases = {
      {"empty", [](std::string& s) { s.clear(); }, kNotAnIndex},
      {"short header", [](std::string& s) { s.resize(100); }, kNotAnIndex},
      {"root 0", [&](std::string& s) { put32(s, root, 0); }, kNotAnIndex},
      {"root past the blocks", [](std::string& s) { put32(s, 0, 5000); }, kNotAnIndex},
      {"block count past the file", [](std::string& s) { put32(s, 4, 100000); }, kNotAnIndex},
      {"key type", [](std::string& s) { s[16] = 7; }, kNotAnIndex},
      {"key length 0", [](std::string& s) { s[12] = 0; }, kNotAnIndex},
      {"numeric key length", [](std::string& s) { s[12] = 9; }, kNotAnIndex},
      {"group too small", [](std::string& s) { put32(s, 18, 8); }, kNotAnIndex},
      {"max keys too many", [](std::string& s) { s[14] = 40; }, kNotAnIndex},
      {"no expression", [](std::string& s) { s[24] = 0; }, kNotAnIndex},
      {"file cut", [](std::string& s) { s.resize(std::size_t{20} * 512); }, kNotAnIndex},
      {"leaf count too big", [](std::string& s) { put32(s, 512, 200); }, kIndexDamaged},
      {"leaf count zero", [](std::string& s) { put32(s, 512, 0); }, kIndexDamaged},
      {"leaf count short", [](std::string& s) { put32(s, 512, 30); }, kIndexDamaged},
      {"child 0 in the root", [&](std::string& s) { put32(s, rootBlock(s) + 4, 0); },
       kIndexDamaged},
      {"child loops to its parent",
       [&](std::string& s) {
         std::uint32_t r;
         std::memcpy(&r, s.data(), 4);
         put32(s, rootBlock(s) + 4, r);
       },
       kIndexDamaged},
      {"child past the blocks", [&](std::string& s) { put32(s, rootBlock(s) + 4, 9999); },
       kIndexDamaged},
      {"extra pointer lost",
       [&](std::string& s) {
         // An interior block of n entries has one more child pointer after them, at 4 + n * 16;
         // this clears it.
         std::uint32_t n;
         std::memcpy(&n, s.data() + rootBlock(s), 4);
         put32(s, rootBlock(s) + 4 + std::size_t{n} * 16, 0);
       },
       kIndexDamaged},
      {"child shared",
       [&](std::string& s) {
         std::uint32_t c;
         std::memcpy(&c, s.data() + rootBlock(s) + 4, 4);
         // Offset 20 is the second child pointer, 4 + 16, so two pointers now lead to one block.
         put32(s, rootBlock(s) + 20, c);
       },
       kIndexDamaged},
      {"keys out of order",
       [](std::string& s) {
         std::string k = numericKey(1e9);
         std::memcpy(&s[512 + 4 + 8], k.data(), 8);
       },
       kIndexDamaged},
      {"NaN key",
       [](std::string& s) {
         // Every ordered comparison with a NaN is false, so a test for "greater than the next key"
         // alone would let it through.
         std::string k(8, '\xFF');
         std::memcpy(&s[512 + 4 + 8], k.data(), 8);
       },
       kIndexDamaged},
      {"record number 0", [](std::string& s) { put32(s, 512 + 4 + 4, 0); }, kIndexDamaged},
      {"record number past the table", [](std::string& s) { put32(s, 512 + 8, 1001); },
       kIndexDamaged},
      {"record twice",
       [](std::string& s) {
         std::uint32_t r;
         std::memcpy(&r, s.data() + 512 + 8, 4);
         // The first two entries both have key 0, for records 1 and 101. Now both say 1: the keys
         // are still in order and the count is right, but record 101 is gone.
         put32(s, 512 + 8 + 16, r);
       },
       kIndexDamaged},
      {"interior key below its child",
       [&](std::string& s) {
         std::string k = numericKey(-1);
         std::memcpy(&s[rootBlock(s) + 12], k.data(), 8);
       },
       kIndexDamaged},
      {"interior key above the next child's first key",
       [&](std::string& s) {
         // In the root's first child: leaf 1 ends with 3, leaf 2 begins with it.
         std::uint32_t c;
         std::memcpy(&c, s.data() + rootBlock(s) + 4, 4);
         // The key between two children may not exceed the second one's first key: 3.5 is above
         // leaf 2's opening 3.
         std::string k = numericKey(3.5);
         std::memcpy(&s[std::size_t{c} * 512 + 12], k.data(), 8);
       },
       kIndexDamaged},
      {"stale: table has more records", [](std::string&) {}, kIndexDamaged, 1001},
      {"stale: table has fewer records", [](std::string&) {}, kIndexDamaged, 999},
  };
  Dir d;
  for (const auto& c : cases) {
    // Each case starts from a fresh copy, so damages never add up.
    std::string bytes = good;
    c.apply(bytes);
    spit(d.path / "T.NDX", bytes);
    try {
      auto x = Index::open(d.path / "T.NDX", "T.NDX", c.records);
      ADD_FAILURE() << "opened: " << c.what;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), c.error) << c.what;
      EXPECT_EQ(e.name(), "T.NDX");
    }
  }
}

}  // namespace
}  // namespace zx::ndx

namespace zx::ndx {
namespace {

// The build's order is key order, equal keys in record order, whatever the keys look like:
// numbers of both signs, text keys differing in one byte, in a few or in many.
TEST(Ndx, SortedOrderIsKeyThenRecordOrder) {
  std::mt19937 rnd(11);
  auto numbers = [&](int spread) {
    Keys k;
    for (int i = 0; i < 3000; ++i) {
      // The cast comes before the subtraction, which would wrap around if done unsigned. A spread
      // of 7 gives -0.03 to 0.03, so 3000 keys share seven values and ties abound.
      const int hundredths = int(rnd() % spread) - spread / 2;
      appendNumericKey(k.bytes, double(hundredths) / 100);
    }
    return k;
  };
  // Only the first `varying` bytes differ, each A, B or C, and the rest are blanks: texts(12, 1)
  // has at most three distinct keys.
  auto texts = [&](std::uint32_t length, int varying) {
    Keys k;
    k.type = KeyType::kCharacter;
    k.keyLength = length;
    for (int i = 0; i < 3000; ++i)
      for (std::uint32_t j = 0; j < length; ++j)
        k.bytes += char(int(j) < varying ? 'A' + rnd() % 3 : ' ');
    return k;
  };
  for (const Keys& k :
       {numbers(7), numbers(2000000), texts(12, 1), texts(12, 9), texts(25, 25), texts(3, 2)}) {
    std::vector<std::uint32_t> expected(k.count());
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = std::uint32_t(i);
    // The positions start in ascending order and the sort is stable, so equal keys stay in record
    // order.
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
      // Numbers are compared by value, since their stored bytes, least significant first, do not
      // sort as the numbers do.
      if (k.type == KeyType::kNumeric) return keyNumber(k.key(a)) < keyNumber(k.key(b));
      return k.key(a) < k.key(b);  // unsigned byte order for these letters and blanks
    });
    EXPECT_EQ(sortedOrder(k), expected) << int(k.type) << " " << k.keyLength;
  }
}

// Past 2^22 keys an entry has fewer than 10 bits beside its position, and check numbers of up
// to 20 bits still sort in 4-byte entries (the places take the bits above the entry's), in
// order, equal keys by record; a span too wide for that takes the packed 8-byte passes.
TEST(NumberKeySorterTest, ManyKeysStayInFourByteEntriesInOrder) {
  struct Case {
    std::size_t keys;
    std::uint32_t spread;  // values 1..spread
    bool wide;
  };
  for (const Case c :
       {Case{4200000, 999999, false}, Case{9000000, 999999, false}, Case{4200000, 4000000, true}}) {
    SCOPED_TRACE(c.keys);
    std::vector<std::uint64_t> values(c.keys);
    for (std::size_t i = 0; i < c.keys; ++i)
      values[i] = NumberKeySorter::fromUnits(std::int64_t(1 + (i * 7919 + i / 3) % c.spread));
    NumberKeySorter sorter(c.keys, 0);
    sorter.add(reinterpret_cast<const char*>(values.data()), c.keys, sizeof(std::uint64_t),
               [](const char* p) {
                 std::uint64_t v;
                 std::memcpy(&v, p, sizeof v);
                 return v;
               });
    SortedKeys out;
    ASSERT_TRUE(sorter.sort(out));
    EXPECT_EQ(out.wide, c.wide);
    ASSERT_EQ(out.count, c.keys);
    const std::uint64_t posMask = (std::uint64_t(1) << out.posBits) - 1;
    std::vector<bool> seen(c.keys, false);
    std::uint64_t lastValue = 0, lastPos = 0;
    std::size_t run = 0, bad = 0;
    for (std::size_t i = 0; i < c.keys; ++i) {
      const std::uint64_t e =
          out.wide ? out.entries.as<std::uint64_t>()[i] : out.entries.as<std::uint32_t>()[i];
      while (i >= out.ends[run]) ++run;
      const std::uint64_t value =
          out.base + (std::uint64_t(run) << out.lowBits) + (e >> out.posBits);
      const std::uint64_t pos = e & posMask;
      ASSERT_LT(pos, c.keys);
      bad += seen[pos] || value != values[pos] ||
             (i > 0 && (value < lastValue || (value == lastValue && pos <= lastPos)));
      seen[pos] = true;
      lastValue = value, lastPos = pos;
    }
    EXPECT_EQ(bad, 0u);
  }
}

}  // namespace
}  // namespace zx::ndx
