/*
 * Checks the form file's parser and writer against each other and against a 1990-byte image laid
 * out by hand. The image anchors the format: it is parsed, compared field by field and written
 * back. A round trip alone would miss a mistake that both directions share. The damage tests
 * change a few bytes of that image, or its layout fields through the writer, so each case starts
 * from a file known to parse.
 */
#include "runtime/files/frm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "runtime/core/errors.h"

namespace zx {
namespace {

// The worked example: two columns, grouped on MEMO.
std::string workedExampleBytes() {
  std::string b(1990, '\0');
  // Stores a two-byte number, low byte first: 1440 is 0x05A0, so A0 then 05.
  auto put = [&](std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  // 72 is the pool space used: the seven lengths below add up to it, each counting its closing
  // NUL.
  put(0, 2);
  put(2, 72);
  const unsigned lengths[] = {26, 5, 9, 4, 7, 4, 17};
  // Each offset is the sum of the lengths before it, counted from the pool's start at 224: text 3,
  // CTO, begins at 26 + 5 + 9 = 40.
  const unsigned offsets[] = {0, 26, 31, 40, 44, 51, 55};
  for (int i = 0; i < 7; ++i) put(4 + 2 * i, lengths[i]), put(114 + 2 * i, offsets[i]);
  const char pool[] =
      "CHECK ACTIVITY;BY PURPOSE\0MEMO\0Purpose:\0CTO\0Pay to\0AMT\0Amount;(dollars)";
  b.replace(224, sizeof pool, std::string(pool, sizeof pool));
  // Width 0x19 = 25, totals flag at byte 5, decimals at 6, then the text numbers of contents (3,
  // CTO) and heading (4, Pay to).
  const unsigned char col1[] = {0x19, 0, 0, 0, 0, 'N', 0, 0, 3, 0, 4, 0};
  const unsigned char col2[] = {0x0A, 0, 0, 0, 0, 'Y', 2, 0, 5, 0, 6, 0};
  const unsigned char params[] = {0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0x02, 0x00,
                                  0xFF, 0xFF, 0x50, 0x00, 0x3A, 0x00, 0x08, 0x00,
                                  0x00, 0x00, 0x02, 0x00, 'N',  'N',  'N',  0x00};
  b.replace(1676, 12, reinterpret_cast<const char*>(col1), 12);
  b.replace(1688, 12, reinterpret_cast<const char*>(col2), 12);
  b.replace(1964, 24, reinterpret_cast<const char*>(params), 24);
  put(1988, 2);
  return b;
}

TEST(Frm, WorkedExampleParsesAndIsWrittenBackByteForByte) {
  std::string bytes = workedExampleBytes();
  FrmForm f = parseFrm(bytes, "EXAMPLE.FRM");
  EXPECT_EQ(f.title, "CHECK ACTIVITY;BY PURPOSE");
  EXPECT_EQ(f.group, "MEMO");
  EXPECT_EQ(f.groupHeading, "Purpose:");
  EXPECT_EQ(f.subgroup, "");
  EXPECT_EQ(f.subgroupHeading, "");
  EXPECT_EQ(f.pageWidth, 80);
  EXPECT_EQ(f.linesPerPage, 58);
  EXPECT_EQ(f.leftMargin, 8);
  EXPECT_EQ(f.rightMargin, 0);
  EXPECT_FALSE(f.doubleSpace || f.summaryOnly || f.groupEject);
  EXPECT_FALSE(f.ejectBefore || f.ejectAfter || f.plain);
  ASSERT_EQ(f.columns.size(), 2u);
  EXPECT_EQ(f.columns[0], (FrmColumn{25, false, 0, "CTO", "Pay to"}));
  EXPECT_EQ(f.columns[1], (FrmColumn{10, true, 2, "AMT", "Amount;(dollars)"}));
  // Equality needs the writer to number the texts in the image's order, use 0xFFFF for absent ones
  // and leave unused bytes zero.
  EXPECT_EQ(writeFrm(f), bytes);
}

TEST(Frm, RoundTripKeepsEveryField) {
  FrmForm f;
  f.title = "T1;T2";
  f.group = "MEMO";
  f.groupHeading = "Memo:";
  f.subgroup = "SUBSTR(CTO,1,1)";
  f.subgroupHeading = "Letter";
  f.pageWidth = 132;
  f.linesPerPage = 66;
  f.leftMargin = 3;
  f.rightMargin = 4;
  f.doubleSpace = f.summaryOnly = f.groupEject = true;
  f.ejectBefore = false;
  f.ejectAfter = f.plain = true;
  // 24 columns fill the table from 1676 up to the parameters at 1964. Their widths add up to 300
  // on a page of 132, which the parser accepts.
  for (int i = 0; i < 24; ++i)
    f.columns.push_back({i + 1, i % 2 == 0, i % 3, "NO+" + std::to_string(i), i % 4 ? "H" : ""});
  EXPECT_EQ(parseFrm(writeFrm(f), "X"), f);
  FrmForm defaults;
  defaults.columns.push_back({7, false, 0, "NO", ""});
  EXPECT_EQ(parseFrm(writeFrm(defaults), "X"), defaults);
}

TEST(Frm, WriterRefusesWhatTheFormatCannotHold) {
  FrmForm tooMany;
  tooMany.columns.assign(25, FrmColumn{5, false, 0, "NO", ""});
  EXPECT_THROW(writeFrm(tooMany), RuntimeError);
  FrmForm tooLong;
  // With its NUL this title needs 1441 bytes, one more than the pool's 1440.
  tooLong.title = std::string(1440, 'x');
  EXPECT_THROW(writeFrm(tooLong), RuntimeError);
  FrmForm noContents;
  // The parser skips a column without contents, so this one could not be read back.
  noContents.columns.push_back({5, false, 0, "", "H"});
  EXPECT_THROW(writeFrm(noContents), RuntimeError);
  FrmForm negative;
  negative.leftMargin = -1;
  EXPECT_THROW(writeFrm(negative), RuntimeError);
}

TEST(Frm, DamagedFilesAreRefused) {
  const std::string good = workedExampleBytes();
  std::vector<std::pair<const char*, std::string>> cases;
  cases.emplace_back("empty", "");
  cases.emplace_back("short", good.substr(0, 1989));
  cases.emplace_back("long", good + '\0');
  std::string b = good;
  b[0] = 3;
  cases.emplace_back("signature", b);
  b = good;
  b[1989] = 1;
  cases.emplace_back("trailer", b);
  b = good;
  b[1982] = 25;
  cases.emplace_back("columns", b);
  b = std::string(1990, '\xFF');
  cases.emplace_back("all ones", b);
  // Page layouts that cannot make a page.
  auto layout = [](int width, int lines, int left, int right) {
    // The writer accepts these layouts; refusing them is the parser's part.
    FrmForm f = parseFrm(workedExampleBytes(), "X");
    f.pageWidth = width;
    f.linesPerPage = lines;
    f.leftMargin = left;
    f.rightMargin = right;
    return writeFrm(f);
  };
  cases.emplace_back("page width 0", layout(0, 58, 0, 0));
  cases.emplace_back("lines per page 0", layout(80, 0, 8, 0));
  cases.emplace_back("left margin as wide as the page", layout(80, 58, 80, 0));
  cases.emplace_back("right margin past the page", layout(80, 58, 0, 200));
  cases.emplace_back("margins leave no column", layout(80, 58, 40, 40));
  // The boundary: 80 - 40 - 39 leaves one column and parses, while 40 and 40 leave none.
  EXPECT_EQ(parseFrm(layout(80, 1, 40, 39), "X").leftMargin, 40) << "one column is a page";
  for (const auto& [what, bytes] : cases) {
    try {
      parseFrm(bytes, "CCHRPORT.FRM");
      ADD_FAILURE() << what;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kFormDamaged) << what;
      EXPECT_EQ(e.name(), "CCHRPORT.FRM");
    }
  }
}

TEST(Frm, OutOfRangeTextNumbersReadAsEmpty) {
  std::string b = workedExampleBytes();
  // A bad text number or offset costs only that text, unlike the damage above, which refuses the
  // whole form.
  b[1964] = 60;                 // title number past the 55 slots
  b[114 + 2 * 3] = char(0xA0);  // CTO offset 1440 + ...: past the pool
  b[114 + 2 * 3 + 1] = 0x05;
  b[4 + 2 * 5] = char(0xFF);  // AMT length far past the pool end: cut at the NUL
  b[4 + 2 * 5 + 1] = char(0xFF);
  b[1676 + 5] = 'y';  // lower-case totals flag
  b[1984] = 'x';      // neither Y nor N
  FrmForm f = parseFrm(b, "X");
  EXPECT_EQ(f.title, "");
  ASSERT_EQ(f.columns.size(), 1u);  // the column without contents is skipped
  EXPECT_EQ(f.columns[0].contents, "AMT");
  EXPECT_FALSE(f.doubleSpace);
}

}  // namespace
}  // namespace zx
