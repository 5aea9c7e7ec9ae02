// The .DBF layout byte for byte, its tolerant reader and its refusals.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "register/register.h"
#include "runtime/files/dbf.h"
#include "runtime/files/fixed_number.h"
#include "runtime/core/errors.h"

namespace zx::dbf {
namespace {

namespace fs = std::filesystem;

// Gives a test a temporary folder of its own and removes it with everything inside when the object
// goes out of scope, so tables written by one test never meet those of another.
struct Dir {
  fs::path path;
  Dir() {
    // mkdtemp writes the unique name over the six X's in place, so it needs this modifiable
    // string; the result is copied into the path before the string ends.
    std::string t = (fs::temp_directory_path() / "zxdbf-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~Dir() { fs::remove_all(path); }
};
// Reads the whole file as raw bytes. A file that cannot be opened comes back as an empty string,
// not as an error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Replaces the file's content. The temporary stream is flushed and closed at the end of the
// statement, so a table opened on the next line sees every byte.
void spit(const fs::path& p, const std::string& b) {
  std::ofstream(p, std::ios::binary) << b;
}

// Builds one 32-byte field descriptor by hand, independent of the code under test. The name starts
// at byte 0 and must stay within the 11 bytes before the type, which would otherwise overwrite it;
// the bytes not set stay zero.
std::string descriptor(const std::string& name, char type, int len, int dec) {
  std::string d(32, '\0');
  d.replace(0, name.size(), name);
  d[11] = type;
  d[16] = char(len);
  d[17] = char(dec);
  return d;
}

// The register of the worked example: two records, last update 2024-03-05.
std::string exampleHeader() {
  // The explicit length of 12 keeps the zero bytes, where a plain literal would end at the first
  // one. 0x7C is 124, the year 2024 less 1900; 0xE1 is the header length, 32 + 6 * 32 + 1 = 225;
  // 0x3F is the record length, 1 + 6 + 25 + 10 + 8 + 12 + 1 = 63.
  std::string h("\x03\x7C\x03\x05\x02\x00\x00\x00\xE1\x00\x3F\x00", 12);
  h += std::string(20, '\0');
  h[29] = 0x01;  // our mark for code page 437
  h += descriptor("NO", 'N', 6, 0) + descriptor("CTO", 'C', 25, 0) + descriptor("AMT", 'N', 10, 2) +
       descriptor("DATE", 'C', 8, 0) + descriptor("MEMO", 'C', 12, 0) +
       descriptor("CAN", 'L', 1, 0);
  // The terminator after the last descriptor is the 225th byte, and the records follow it
  // directly.
  return h + "\x0D";
}
// Each record starts with the deletion flag, a blank here, so NO occupies bytes 1 to 6 and AMT
// starts at 1 + 6 + 25 = 32. The blanks are part of the layout: a record must stay exactly 63
// bytes long.
const std::string kRecord1 = "    101GROCERY STORE                 12.5003/05/24FOOD        F";
const std::string kRecord2 = "      0 ** DEPOSIT **               500.0003/06/24            F";

// Takes the field list from the register code itself, so a change to a register field shows up as
// a difference from the descriptors written out by hand above.
std::vector<FieldSpec> registerSpecs() {
  return reg::fieldSpecs();
}

// Compares the writer with the hand-made bytes first, then gives those bytes to the parser, so an
// error shared by writer and parser cannot cancel itself out.
TEST(Dbf, WorkedExampleHeaderByteForByte) {
  Header h = makeHeader(registerSpecs());
  h.year = 2024, h.month = 3, h.day = 5, h.count = 2;
  std::string bytes = headerBytes(h);
  ASSERT_EQ(bytes.size(), 225u);
  EXPECT_EQ(bytes, exampleHeader());
  // The third argument is the size of the whole file, which the count is checked against: the
  // header, two records of 63 bytes and the end marker, 352 bytes in all.
  Header back = parseHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                            225 + 2 * 63 + 1, "X");
  EXPECT_EQ(back.count, 2u);
  EXPECT_EQ(back.recordLength, 63u);
  EXPECT_EQ(back.year, 2024);
  ASSERT_EQ(back.fields.size(), 6u);
  EXPECT_EQ(back.fields[2].name, "AMT");
  EXPECT_EQ(back.fields[2].offset, 32);
  EXPECT_EQ(back.fields[2].decimals, 2);
}

// Record 1 is appended complete, while record 2 is appended blank and then filled, so both ways of
// storing a record must end in the same bytes. The inner block closes the table before the file is
// read back.
TEST(Dbf, WrittenFileMatchesTheExample) {
  Dir d;
  fs::path p = d.path / "CHECKS.DBF";
  Table::create(p, makeHeader(registerSpecs()), "CHECKS.DBF");
  {
    auto t = Table::open(p, "CHECKS.DBF", true);
    t->append(kRecord1.substr(0, 63));
    std::string r2 = kRecord2;
    t->append(blankRecord(t->header()));
    // Records are numbered from 1, so this fills the blank record just appended.
    t->write(2, r2);
  }
  std::string bytes = slurp(p);
  ASSERT_EQ(bytes.size(), 352u);
  std::string expected = exampleHeader() + kRecord1 + kRecord2 + "\x1A";
  // Bytes 1-3 carry today's date.
  EXPECT_EQ(bytes.substr(4), expected.substr(4));
  // The comparison above starts at byte 4 to pass over the date, which leaves the version byte to
  // be checked by itself.
  EXPECT_EQ(bytes[0], '\x03');
}

// A good two-record file, then damage.
struct Damage {
  // Names the case in failure messages, since all the cases share one loop and one file name.
  const char* what;
  std::function<void(std::string&)> apply;
  int error;  // 0: opens
  // The count expected from a file that opens; it plays no part in a case that is refused.
  std::uint32_t count = 2;
};

TEST(Dbf, DamagedFilesAreRefusedAndTolerableOnesRead) {
  // The cases change this 352-byte file by offset. Descriptor i starts at 32 + i * 32, so 32 + 2 *
  // 32 + 17 is the decimals of AMT and 32 + 5 * 32 + 16 the length of CAN; bytes 4 to 7 hold the
  // count, lowest byte first.
  const std::string good = exampleHeader() + kRecord1 + kRecord2 + "\x1A";
  std::vector<Damage> cases = {
      {"empty file", [](std::string& s) { s.clear(); }, kNotATable},
      {"shorter than a header", [](std::string& s) { s.resize(20); }, kNotATable},
      {"predecessor format", [](std::string& s) { s[0] = 0x02; }, kNotATable},
      {"much later header", [](std::string& s) { s[0] = 0x04; }, kNotATable},
      {"unknown version", [](std::string& s) { s[0] = 0x55; }, kNotATable},
      {"encrypted", [](std::string& s) { s[15] = 1; }, kNotATable},
      {"no fields", [](std::string& s) { s[32] = 0x0D; }, kNotATable},
      {"record length disagrees", [](std::string& s) { s[10] = 64; }, kTableDamaged},
      {"field length disagrees", [](std::string& s) { s[32 + 16] = 7; }, kTableDamaged},
      {"field length zero", [](std::string& s) { s[32 + 5 * 32 + 16] = 0; }, kTableDamaged},
      {"decimals too many", [](std::string& s) { s[32 + 2 * 32 + 17] = 12; }, kTableDamaged},
      {"count above the records", [](std::string& s) { s[4] = 3; }, kTableDamaged},
      {"huge count", [](std::string& s) { s[7] = '\x7F'; }, kTableDamaged},
      {"record area cut", [](std::string& s) { s.resize(225 + 63 + 20); }, kTableDamaged},
      {"header longer than file", [](std::string& s) { s[9] = '\x7F'; }, kTableDamaged},
      // A shortfall that no interrupted append explains hides saved records.
      {"count two below the records", [](std::string& s) { s[4] = 0; }, kTableDamaged},
      {"count below, no end marker after the extra record",
       [](std::string& s) {
         // With the count at 1, the second record is one the header does not count. That is
         // accepted only when the end marker follows it as the last byte of the file; this case
         // takes the marker away, and the next two put a byte after it or in its place.
         s[4] = 1;
         s.pop_back();
       },
       kTableDamaged},
      {"count below, bytes after the end marker",
       [](std::string& s) {
         s[4] = 1;
         s += "x";
       },
       kTableDamaged},
      {"count below, another byte in the marker's place",
       [](std::string& s) {
         s[4] = 1;
         s.back() = ' ';
       },
       kTableDamaged},
      // Tolerated.
      {"no end-of-file byte", [](std::string& s) { s.pop_back(); }, 0},
      {"unfinished append past the count",
       [&](std::string& s) { s.insert(s.size() - 1, kRecord1); }, 0},
      {"count below the records", [](std::string& s) { s[4] = 1; }, 0, 1},
      {"bad date", [](std::string& s) { s[2] = 13; }, 0},
      {"foreign read-only variant", [](std::string& s) { s[0] = 0x30; }, 0},
  };
  Dir d;
  for (const auto& c : cases) {
    std::string bytes = good;
    // The damage is done to a copy, so the cases do not add up and their order does not matter.
    c.apply(bytes);
    fs::path p = d.path / "T.DBF";
    spit(p, bytes);
    try {
      // Opened for writing, so that the comparison at the end of the loop also shows that a
      // tolerated oddity is not repaired just by opening and closing the table.
      auto t = Table::open(p, "T.DBF", true);
      EXPECT_EQ(c.error, 0) << c.what;
      EXPECT_EQ(t->count(), c.count) << c.what;
      std::string rec;
      // Opening may succeed on the header alone, so each counted record is read too; an error here
      // lands in the same handler and fails a case that should open.
      for (std::uint32_t r = 1; r <= t->count(); ++r) t->read(r, rec);
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), c.error) << c.what;
      EXPECT_EQ(e.name(), "T.DBF");
    }
    EXPECT_EQ(slurp(p), bytes) << c.what;  // never written
  }
}

// The end marker after the uncounted record lies past the first bytes read for the header.
TEST(Dbf, CountOneShortOfALargeFileNeedsTheEndMarker) {
  std::string header = exampleHeader();
  const std::uint32_t records = 2000;  // about 126 KB of records
  // 1999 is 0x07CF, stored as CF then 07. The two higher bytes of the count are already zero in
  // the example header.
  header[4] = char((records - 1) & 0xFF);
  header[5] = char((records - 1) >> 8);
  std::string body;
  for (std::uint32_t i = 0; i < records; ++i) body += kRecord1;
  Dir d;
  fs::path p = d.path / "T.DBF";
  spit(p, header + body + "\x1A");
  EXPECT_EQ(Table::open(p, "T.DBF", false)->count(), records - 1);
  // The file has the same size as before and differs only in its last byte, so a check of the size
  // alone would wrongly accept it.
  spit(p, header + body + " ");
  try {
    (void)Table::open(p, "T.DBF", false);
    ADD_FAILURE() << "opened without the end marker";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kTableDamaged);
  }
}

TEST(Dbf, HeaderVariantsOtherWritersUse) {
  Dir d;
  fs::path p = d.path / "T.DBF";
  // 0x0D 0x00 counted in the header length: records start at the header length.
  std::string h = exampleHeader();
  // 0xE2 is 226, one more than the usual 225, for the extra zero byte. A reader that started the
  // records right after the 0x0D would get them shifted by one byte.
  h[8] = char(0xE2);
  spit(p, h + '\0' + kRecord1 + kRecord2);
  {
    auto t = Table::open(p, "T", false);
    std::string rec;
    // Reading the second record tests both the start of the records and the step of 63 bytes
    // between them.
    t->read(2, rec);
    EXPECT_EQ(rec, kRecord2);
  }
  // No terminator at all.
  h = exampleHeader();
  h.pop_back();
  // 0xE0 is 224, or 32 + 6 * 32: the list of fields has to end at the header length, as there is
  // no 0x0D to stop it before the first record.
  h[8] = char(0xE0);
  spit(p, h + kRecord1 + kRecord2);
  {
    auto t = Table::open(p, "T", false);
    EXPECT_EQ(t->header().fields.size(), 6u);
    std::string rec;
    t->read(1, rec);
    EXPECT_EQ(rec, kRecord1);
  }
}

// Values are whole units of the last decimal: with two decimals "12.5" gives 1250, and "12.345" is
// rounded to 1235. Blanks or zero bytes alone read as zero, while asterisks, stray letters, a
// second point, a lone sign or a number beyond 64 bits give no value.
TEST(Dbf, NumbersReadTolerantly) {
  struct Case {
    std::string text;
    int decimals;
    std::optional<std::int64_t> units;
  };
  for (const Case& c : std::vector<Case>{{"     12.50", 2, 1250},
                                         {"      12.5", 2, 1250},
                                         {"        12", 2, 1200},
                                         {"       .50", 2, 50},
                                         {"     +3.00", 2, 300},
                                         {"    -7", 0, -7},
                                         {"  12.345", 2, 1235},
                                         {"          ", 2, 0},
                                         {std::string("\0\0\0", 3), 0, 0},
                                         {"******", 0, std::nullopt},
                                         {"  12a", 0, std::nullopt},
                                         {"  1.2.3", 2, std::nullopt},
                                         {"   -  ", 0, std::nullopt},
                                         {"99999999999999999999", 0, std::nullopt}}) {
    auto n = parseNumber(c.text, c.decimals);
    EXPECT_EQ(n.has_value(), c.units.has_value()) << c.text;
    if (n && c.units) {
      EXPECT_EQ(n->units, *c.units) << c.text;
    }
  }
  for (const char* t : {"T", "t", "Y", "y"}) EXPECT_TRUE(parseLogical(t));
  // Whatever is not a yes reads as false, including a blank and the question mark.
  for (const char* f : {"F", "f", "N", " ", "?"}) EXPECT_FALSE(parseLogical(f));
}

// The direct reader takes the form writers store and leaves every other text to the general
// reader; where it reads a text, both give the same number.
TEST(Dbf, StoredNumberFormAgreesWithTheGeneralReader) {
  struct Case {
    std::string text;
    int decimals;
    // False means only that the direct reader must decline the text, not that the text is bad:
    // "12.5" with two decimals is declined here, yet the general reader makes it 1250.
    bool direct;
  };
  for (const Case& c : std::vector<Case>{{"     12.50", 2, true},
                                         {"    -12.50", 2, true},
                                         {"      0.00", 2, true},
                                         {"       .50", 2, true},
                                         {"   101", 0, true},
                                         {"    -7", 0, true},
                                         {"+3", 0, true},
                                         {"999999999999999999", 0, true},
                                         {"      12.5", 2, false},
                                         {"  12.345", 2, false},
                                         {"    12  ", 0, false},
                                         {"          ", 2, false},
                                         {"   -  ", 0, false},
                                         {"  - 5", 0, false},
                                         {"--5", 0, false},
                                         {"  12.", 0, false},
                                         {"   12.-5", 2, false},
                                         {"******", 0, false},
                                         {std::string("\0\0\0", 3), 0, false},
                                         {"9999999999999999999", 0, false}}) {
    std::int64_t units = 0;
    // The units are compared only after a direct read; nothing is expected of them when the text
    // is declined.
    EXPECT_EQ(parseStoredNumber(c.text, c.decimals, units), c.direct) << c.text;
    if (c.direct) {
      auto n = parseNumber(c.text, c.decimals);
      ASSERT_TRUE(n.has_value()) << c.text;
      EXPECT_EQ(units, n->units) << c.text;
    }
  }
}

// The eight-bytes-at-a-time reader of a field inside a record gives what the general readers
// give for every text, the stored form and all the others (which it hands on to them).
TEST(Dbf, FixedWidthReaderAgreesWithTheGeneralReaders) {
  struct Case {
    std::string text;
    int decimals;
  };
  // Includes widths below, at and above eight bytes, and bytes easily mistaken for digits: '/' and
  // ':' stand just before '0' and just after '9', and 0x10 differs from '0' in a single bit.
  const std::vector<Case> cases = {{"     12.50", 2},
                                   {"    -12.50", 2},
                                   {"      0.00", 2},
                                   {"       .50", 2},
                                   {"9999999.99", 2},
                                   {"      12.5", 2},
                                   {"  12.345", 2},
                                   {"          ", 2},
                                   {"   12.-5", 2},
                                   {" 1 2345.00", 2},
                                   {"*******.**", 2},
                                   {"   +12.50", 2},
                                   {"   101", 0},
                                   {"    -7", 0},
                                   {"+3", 0},
                                   {"    12  ", 0},
                                   {"   -  ", 0},
                                   {"  - 5", 0},
                                   {"  12.", 0},
                                   {"******", 0},
                                   {"1 0 1 ", 0},
                                   {"999999", 0},
                                   {"      ", 0},
                                   {"00000012", 0},
                                   {"123456789", 0},
                                   {std::string("\0\0\0", 3), 0},
                                   {std::string("\0\0 12", 5), 0},
                                   {std::string("  1\x10 2", 6), 0},
                                   {"   1:2", 0},
                                   {"   1/2", 0}};
  for (const Case& c : cases) {
    // The field at offset 1 of a record with room after it, as in the register.
    Field f{"X", 'N', int(c.text.size()), c.decimals, 1};
    // The blank stands for the deletion flag, and the letters after the field would spoil the
    // number if the reader let bytes beyond the field count.
    const std::string record = " " + c.text + std::string(20, 'Q');
    std::int64_t want = 0;
    // The expected result comes from the direct reader, or from the general one when that
    // declines; a text both refuse must be refused by the fixed-width reader too.
    bool wantOk = parseStoredNumber(c.text, c.decimals, want);
    if (!wantOk) {
      auto n = parseNumber(c.text, c.decimals);
      wantOk = n.has_value();
      if (n) want = n->units;
    }
    // Each text is read twice, with 20 bytes of record after the field and with the field ending
    // the record. For "+3" the second length is 3, less than one eight-byte step.
    for (std::uint32_t recordLength :
         {std::uint32_t(record.size()), std::uint32_t(c.text.size() + 1)}) {
      // No case has this value as its answer, so a reader that reports success without storing a
      // number is caught.
      std::int64_t got = -12345;
      EXPECT_EQ(FixedNumber(f, recordLength).read(record.data(), got), wantOk) << c.text;
      if (wantOk) {
        EXPECT_EQ(got, want) << c.text;
      }
    }
  }
}

}  // namespace
}  // namespace zx::dbf
