// Individual-mode cancellation on the scripted terminal: the check-number index file, the
// number question, the three screens and the CAN flag written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "cancel/cancel.h"
#include "register/register.h"
#include "tests/cancel/cancel_support.h"

namespace zx::test {
namespace {

using End = Harness::End;

// Drives the individual cancellation module CCANCLI with scripted answers and checks what it
// leaves behind: the index file CHECKS.NDX, the screens at each wait, and the CAN flags in the
// register. The index is parsed independently of the module: readNdx takes the header, walk
// collects the leaf entries from the tree, and expectIndexOf compares them with the order keysOf
// derives from the records. Scripts are queued before the run and must finish with an answer that
// leaves the mode, usually through leave().
constexpr std::string_view kQuestion = " ENTER CANCELLED CHECK NO. ( 0 to exit )  ";
constexpr std::string_view kIsThisTheOne = "    Is this the one ?   (Y/N) ";

// The number question needs Enter after the text, unlike the one-key answers that tests queue with
// type() alone. Empty text queues just the Enter.
void answer(Harness& h, std::string_view typed) {
  h.type(typed);
  h.enter();
}
void leave(Harness& h) {
  answer(h, "0");
}

// Check numbers do not follow record order: 102 is record 4 and 123 is record 3, so an index in
// record order would not pass. Record 4 is the one already canceled.
std::vector<Rec> sample() {
  return {check(101, "GROCER", "12.50", "03/05/24", "F"), deposit("500.00", "03/06/24"),
          check(123, "PHONE CO", "40.00", "03/07/24", "T"),
          check(102, "RENT", "900.00", "03/08/24", "H", true)};
}

// ---- the index file, read back by the layout of the B-tree file format ----

struct NdxFile {
  // Both are in units of 512-byte blocks, with block 0 holding this header. The zeros stay in
  // place when the file is too short to parse, so the later comparisons fail instead of reading
  // garbage.
  std::uint32_t root = 0, blocks = 0;
  std::uint16_t keyLength = 0, maxKeys = 0, keyType = 0;
  std::uint32_t group = 0;
  std::string expression;
  std::vector<std::pair<double, std::uint32_t>> leaves;  // (key, record) in tree order
};

// Little-endian: the loop starts at the highest byte, so bytes 10 02 00 00 (hex) give 0x210, or
// 528. The cast keeps bytes from 0x80 up from being sign-extended, and at() throws when the offset
// is past the end.
std::uint32_t u32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b.at(at + i));
  return v;
}
std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b.at(at)) |
                                    static_cast<unsigned char>(b.at(at + 1)) << 8);
}

// Appends the leaf entries below `block` in tree order by descending depth first. It returns void
// because the ASSERT macros need that; a failed one leaves just the current call, and the callers
// carry on with their remaining children.
void walk(const std::string& bytes, NdxFile& ndx, std::uint32_t block, int depth) {
  // Bounds the recursion when damaged child numbers form a loop.
  ASSERT_LT(depth, 8) << "tree too deep";
  // Block 0 is the header and can never be a tree node, and a number at or past the block count
  // would point outside the tree.
  ASSERT_GE(block, 1u);
  ASSERT_LT(block, ndx.blocks);
  const std::size_t base = std::size_t{512} * block;
  const std::uint32_t n = u32(bytes, base);
  ASSERT_LE(n, ndx.maxKeys);
  // A first child number of 0 marks a leaf. An empty block also counts as one, so no child is read
  // from it.
  const bool leaf = n == 0 || u32(bytes, base + 4) == 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    // An entry is a child block number (4 bytes), a record number (4) and the key (8), after the
    // 4-byte count. Entry 2 of block 1 with a group of 16 thus starts at 512 + 4 + 32 = 548.
    const std::size_t entry = base + 4 + std::size_t{i} * ndx.group;
    if (leaf) {
      double key;
      std::uint64_t raw = 0;
      // The key is a double stored low byte first. Building the integer by shifts and copying its
      // bits makes the result independent of the host's byte order and alignment.
      for (int k = 7; k >= 0; --k)
        raw = raw << 8 | static_cast<unsigned char>(bytes.at(entry + 8 + k));
      std::memcpy(&key, &raw, sizeof key);
      ndx.leaves.push_back({key, u32(bytes, entry + 4)});
    } else {
      walk(bytes, ndx, u32(bytes, entry), depth + 1);
    }
  }
  // An interior block with n keys has n + 1 children; the last sits after the entries, where it
  // has no key, and holds the highest part of the tree. Visiting it last keeps the leaves in
  // order.
  if (!leaf) walk(bytes, ndx, u32(bytes, base + 4 + std::size_t{n} * ndx.group), depth + 1);
}

// Reads the whole file in binary mode. A missing file gives an empty string, which fails the size
// check and returns the default NdxFile.
NdxFile readNdx(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  NdxFile ndx;
  EXPECT_GE(bytes.size(), 512u);
  if (bytes.size() < 512) return ndx;
  ndx.root = u32(bytes, 0);
  ndx.blocks = u32(bytes, 4);
  ndx.keyLength = u16(bytes, 12);
  ndx.maxKeys = u16(bytes, 14);
  ndx.keyType = u16(bytes, 16);
  ndx.group = u32(bytes, 18);
  // The expression ends at its first zero byte, which the C-string constructor finds; the string's
  // own terminator bounds the search.
  ndx.expression = std::string(bytes.c_str() + 24);
  const std::size_t treeBytes = std::size_t{512} * ndx.blocks;
  EXPECT_GE(bytes.size(), treeBytes);
  // The tree is walked only if all the blocks the header declares are present, so the block check
  // in walk also keeps the start of each block inside the data.
  if (bytes.size() >= treeBytes) walk(bytes, ndx, ndx.root, 0);
  return ndx;
}

// The leaf entries the index must hold: (NO, record) in key order, equal keys by record.
std::vector<std::pair<double, std::uint32_t>> keysOf(const std::vector<Rec>& records) {
  // Record numbers count from 1. The sort has to be stable so that equal numbers stay in record
  // order: checks 7, 200, 9, 200 give (7,1), (9,3), (200,2), (200,4).
  std::vector<std::pair<double, std::uint32_t>> out;
  for (std::size_t i = 0; i < records.size(); ++i)
    out.push_back({static_cast<double>(records[i].no), static_cast<std::uint32_t>(i + 1)});
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

void expectIndexOf(const std::filesystem::path& path, const std::vector<Rec>& records) {
  NdxFile ndx = readNdx(path);
  EXPECT_EQ(ndx.keyLength, 8);
  // 31 entries of 16 bytes, the 4-byte count and the extra child number make 504 bytes, which fits
  // a 512-byte block.
  EXPECT_EQ(ndx.maxKeys, 31);
  EXPECT_EQ(ndx.keyType, 1);
  EXPECT_EQ(ndx.group, 16u);
  EXPECT_EQ(ndx.expression, "NO");
  EXPECT_EQ(ndx.leaves, keysOf(records));
}

// Accepts both spellings of the extension, so a second index written in lower case would show up
// in the list and fail the comparison.
std::vector<std::string> ndxFilesIn(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string ext = e.path().extension().string();
    if (ext == ".NDX" || ext == ".ndx") out.push_back(e.path().filename().string());
  }
  return out;
}

// ---- scenarios ----

// First use builds CHECKS.NDX; every later entry rebuilds the same file, whether or not the
// extension was typed, and a record added meanwhile is found.
TEST(Individual, IndexFileBuiltThenRebuilt) {
  Harness h;
  std::vector<Rec> records = sample();
  h.makeRegister("CHECKS.DBF", records);
  leave(h);
  ASSERT_EQ(h.runModule(CCANCLI, "CHECKS"), End::kReturned);
  EXPECT_EQ(ndxFilesIn(h.drive()), std::vector<std::string>{"CHECKS.NDX"});
  expectIndexOf(h.drive() / "CHECKS.NDX", records);

  records.push_back(check(555, "LATE ONE", "5.00", "03/09/24", "M"));
  // The harness and its drive are kept, so the index from the first run is still there but lacks
  // 555; finding that check depends on the rebuild.
  h.makeRegister("CHECKS.DBF", records);
  answer(h, "555");
  h.type("Y");
  leave(h);
  // The lower-case name with its extension must lead to the same CHECKS.NDX, not to a second
  // index.
  ASSERT_EQ(h.runModule(CCANCLI, "checks.dbf"), End::kReturned);
  EXPECT_EQ(ndxFilesIn(h.drive()), std::vector<std::string>{"CHECKS.NDX"});
  expectIndexOf(h.drive() / "CHECKS.NDX", records);
  records.back().can = true;
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), records);
}

// A terminal that keeps every screen it was asked to show, not only those waited on.
struct ShowRecorder : ScriptedTerminal {
  std::vector<Screen> shown;
  void show(const Screen& s) override {
    // The base class still gets the screen; the copy is kept besides.
    ScriptedTerminal::show(s);
    shown.push_back(s);
  }
};

// The waiting lines are on the screen while the index is built: "indexing" the first time,
// "REINDEXing" after.
TEST(Individual, WaitingLinesWhileIndexing) {
  // The module is called directly on a Runtime built here, because the harness keeps the screens
  // waited on and the waiting lines pass without a wait.
  Harness h;
  h.makeRegister("CHECKS.DBF", sample());
  ShowRecorder term;
  RuntimeOptions options;
  options.drives = {{'C', h.drive()}};
  options.errorText = ZX_ERROR_TXT;
  Runtime rt(term, options);
  rt.DBF = "CHECKS";
  // The order matters: the first round finds no index file and the second finds the one the first
  // left on the drive.
  const std::vector<std::pair<const char*, const char*>> lines = {
      {"           Please be patient, I am indexing the check register   ",
       "                to make this cancellation routine go faster.     "},
      {"           Please be patient, I am REINDEXing the check register   ",
       "                to make this cancellation routine go faster.       "}};
  for (const auto& [first, second] : lines) {
    SCOPED_TRACE(first);
    // Without this the second round would also search the screens of the first.
    term.shown.clear();
    term.type("0");
    term.press(key::kEnter);
    rt.tables.use(rt.DBF);
    CCANCLI(rt);
    const std::string firstRow = rowWith({{0, first}});
    auto it = std::find_if(term.shown.begin(), term.shown.end(),
                           [&](const Screen& s) { return s.rowText(8) == firstRow; });
    // The iterator is dereferenced next, so the test must stop here if no screen had the line.
    // Both lines and the banner are then checked on that same screen.
    ASSERT_NE(it, term.shown.end());
    EXPECT_EQ(it->rowText(9), rowWith({{0, second}}));
    EXPECT_EQ(it->text(2, 10, 55), "    CHECK CANCELLATION ROUTINE  -  INDIVIDUAL MODE     ");
  }
}

// An index file of that name that cannot serve, damaged or keyed on another field, is built
// afresh on the check number instead of ending the program.
TEST(Individual, UnusableIndexFileIsRebuiltOnTheNumber) {
  struct Case {
    const char* what;
    // Called once the register exists and before the module runs, to leave a bad CHECKS.NDX in
    // place.
    std::function<void(Harness&)> spoil;
  };
  const std::vector<Case> cases = {
      {"damaged",
       [](Harness& h) {
         // 700 bytes is more than the 512-byte header, so the file is wrong in content and not
         // merely too short. The stream closes as the lambda returns, before the module opens the
         // file.
         std::ofstream junk(h.drive() / "CHECKS.NDX", std::ios::binary);
         junk << std::string(700, '\xff');
       }},
      {"keyed on another field",
       [](Harness& h) {
         // Gives a well-formed index under the expected name but ordered by MEMO, so a check of
         // the file's structure alone would accept it.
         ASSERT_EQ(h.run([](Runtime& rt) {
           rt.tables.use("CHECKS");
           rt.tables.indexOn(reg::MEMO, "CHECKS.NDX");
         }),
                   Harness::End::kReturned);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    std::vector<Rec> records = sample();
    h.makeRegister("CHECKS.DBF", records);
    c.spoil(h);
    answer(h, "123");
    h.type("y");
    leave(h);
    ASSERT_EQ(h.runModule(CCANCLI, "CHECKS"), End::kReturned);
    expectIndexOf(h.drive() / "CHECKS.NDX", records);
    records[2].can = true;
    EXPECT_EQ(h.readRegister("CHECKS.DBF"), records);
  }
}

// A larger register: the tree has interior blocks and the leaves still hold every key in order.
TEST(Individual, IndexFileOfManyRecords) {
  Harness h;
  constexpr int kRecords = 100;
  std::vector<Rec> records;
  records.reserve(kRecords);
  // Multiplying by 37 modulo 61 scatters the numbers: 1, 38, 14 and so on. The first 61 records
  // take each number from 1 to 61 once; the other 39 repeat them, so record 62 is number 1 again
  // and ties are tested too.
  for (int i = 0; i < kRecords; ++i) records.push_back(check((i * 37) % 61 + 1, "X", "1.00"));
  h.makeRegister("CHECKS.DBF", records);
  leave(h);
  ASSERT_EQ(h.runModule(CCANCLI, "CHECKS"), End::kReturned);
  NdxFile ndx = readNdx(h.drive() / "CHECKS.NDX");
  // 100 keys at 31 to a block need at least four leaves, so the root must be an interior block,
  // and it is expected somewhere other than block 1.
  EXPECT_NE(ndx.root, 1u);
  expectIndexOf(h.drive() / "CHECKS.NDX", records);
}

// One typed answer and its expected outcome. The fields also decide which further keys the test
// queues, so a wrong expectation makes the script itself run differently.
struct AnswerCase {
  const char* name;
  std::string typed;
  bool leaves;               // the answer ends the mode
  bool asksAgain;            // nothing shown, the question comes back
  int foundRecord;           // the record offered, 0 for none
  std::string missing = {};  // the number as the not-found screen shows it, "" when not shown
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, TakeTheLeadingNumber) {
  const AnswerCase& ac = GetParam();
  Harness h;
  h.makeRegister("CHECKS.DBF", sample());
  answer(h, ac.typed);
  // The offer is declined, which lets the final comparison require an unchanged register in all
  // cases.
  if (ac.foundRecord > 0) h.type("N");
  if (!ac.missing.empty()) h.type(" ");
  // An answer that ends the mode needs no further keys; the others return to the question, which
  // then gets 0.
  if (!ac.leaves) leave(h);
  ASSERT_EQ(h.runModule(CCANCLI, "CHECKS"), End::kReturned);

  std::vector<std::size_t> questions = waitsShowing(h, 8, kQuestion);
  ASSERT_FALSE(questions.empty());
  EXPECT_EQ(h.waitScreen(questions[0]).text(8, 0, kQuestion.size()), kQuestion);
  int offered = h.findWait(kIsThisTheOne);
  EXPECT_EQ(offered >= 0, ac.foundRecord > 0);
  if (offered >= 0) {
    // Nine blanks and one digit fill the ten columns, which holds for record numbers 1 to 9.
    EXPECT_EQ(h.waitScreen(offered).text(14, 61, 10),
              std::string(9, ' ') + std::to_string(ac.foundRecord));
  }
  const int notFound = h.findWait(" cannot be found.  ");
  EXPECT_EQ(notFound >= 0, !ac.missing.empty());
  if (notFound >= 0) {
    EXPECT_EQ(h.waitScreen(notFound).text(8, 21, 6), ac.missing);
  }
  if (ac.asksAgain) {
    EXPECT_EQ(h.findWait("Sorry"), -1);
    // The first question and its repeat after the rejected answer.
    EXPECT_GE(questions.size(), 2u);
  }
  if (ac.leaves) {
    // The mode's banner is on row 2, so a blank row shows that the screen was cleared on leaving.
    EXPECT_EQ(h.screen().rowText(2), std::string(80, ' '));
  }
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), sample());
}

// Text after a leading number is dropped: "12abc" is looked up as 12, which no record has, while
// "101ab" finds record 1. A fraction counts, so 101.5 does not match 101. The 22-digit number does
// not fit the six-column field and shows as asterisks. Empty or non-numeric text leaves like 0,
// but a negative number asks again.
INSTANTIATE_TEST_SUITE_P(
    Individual, Answers,
    ::testing::Values(
        AnswerCase{"Zero", "0", true, false, 0}, AnswerCase{"DoubleZero", "00", true, false, 0},
        AnswerCase{"Empty", "", true, false, 0}, AnswerCase{"NotANumber", "abc", true, false, 0},
        AnswerCase{"Negative", "-5", false, true, 0},
        AnswerCase{"LeadingBlanks", "  123", false, false, 3},
        AnswerCase{"TrailingText", "101ab", false, false, 1},
        AnswerCase{"PlusSign", "+123", false, false, 3},
        AnswerCase{"LettersAfter", "12abc", false, false, 0, "    12"},
        AnswerCase{"NegativeSeven", "-7", false, true, 0},
        AnswerCase{"DecimalPart", "101.5", false, false, 0, " 101.5"},
        AnswerCase{"PointOnly", "101.", false, false, 1},
        AnswerCase{"TooManyDigits", "1234567890123456789012", false, false, 0, "******"}),
    [](const auto& instance) { return std::string(instance.param.name); });

// The record shown for confirmation, and Y or N.
TEST(Individual, FoundScreenThenYesOrNo) {
  // The empty string stands for Enter, which must count as no.
  for (std::string key : {"Y", "y", "N", ""}) {
    SCOPED_TRACE("key '" + key + "'");
    Harness h;
    h.makeRegister("CHECKS.DBF", sample());
    answer(h, "101");
    if (key.empty())
      h.enter();
    else
      h.type(key);
    // Both yes and no lead back to the number question, so each script still needs the 0.
    leave(h);
    ASSERT_EQ(h.runModule(CCANCLI, "CHECKS"), End::kReturned);

    int at = h.findWait(kIsThisTheOne);
    ASSERT_GE(at, 0);
    const Screen& s = h.waitScreen(at);
    EXPECT_EQ(s.text(2, 10, 55), "    CHECK CANCELLATION ROUTINE  -  INDIVIDUAL MODE     ");
    EXPECT_EQ(s.rowText(7), rowWith({{0, "\xb3"},
                                     {1, "  CHECK/CHARGE NO. "},
                                     {20, "   101"},
                                     {31, "                       DATE  "},
                                     {60, "03/05/24"},
                                     {79, "\xb3"}}));
    EXPECT_EQ(s.rowText(10), rowWith({{0, "\xb3"},
                                      {1, " PAY TO  "},
                                      {10, "GROCER"},
                                      {52, "AMOUNT $"},
                                      {60, "     12.50"},
                                      {79, "\xb3"}}));
    EXPECT_EQ(s.rowText(14), rowWith({{0, "\xb3"},
                                      {1, "    MEMO "},
                                      {10, "F"},
                                      {44, " FILE RECORD NO. "},
                                      {61, "         1"},
                                      {79, "\xb3"}}));
    EXPECT_EQ(s.text(19, 0, kIsThisTheOne.size()), kIsThisTheOne);
    EXPECT_EQ(s.at(7, 1).attr, kBlackOnWhite);
    // The number field covers columns 20 to 25, so this is its last digit.
    EXPECT_EQ(s.at(7, 25).attr, kWhiteOnBlack);  // the field, in the reverse pair's enhanced
    EXPECT_EQ(s.at(19, 0).attr, kWhiteOnBlack);

    std::vector<Rec> expected = sample();
    expected[0].can = key == "Y" || key == "y";
    EXPECT_EQ(h.readRegister("CHECKS.DBF"), expected);
  }
}

TEST(Individual, NotFoundScreen) {
  // In an empty register the lookup must end in the same message as a number missing from a filled
  // one.
  for (bool empty : {false, true}) {
    Harness h;
    h.makeRegister("CHECKS.DBF", empty ? std::vector<Rec>{} : sample());
    answer(h, "999");
    h.type(" ");
    leave(h);
    ASSERT_EQ(h.runModule(CCANCLI, "CHECKS"), End::kReturned);
    int at = h.findWait(" cannot be found.  ");
    ASSERT_GE(at, 0);
    const Screen& s = h.waitScreen(at);
    EXPECT_EQ(s.rowText(8),
              rowWith({{0, "   Sorry, Check No. "}, {21, "   999"}, {28, " cannot be found.  "}}));
    EXPECT_EQ(s.at(8, 0).attr, kBlackOnWhite);
    EXPECT_EQ(s.at(8, 26).attr, kWhiteOnBlack);
    EXPECT_EQ(s.rowText(11),
              rowWith({{0, "                   ( Press <SPACE-BAR> to Continue )              "}}));
    EXPECT_EQ(s.at(11, 25).attr, kWhiteOnBlack);
    EXPECT_EQ(h.readRegister("CHECKS.DBF"), empty ? std::vector<Rec>{} : sample());
  }
}

TEST(Individual, AlreadyCanceledScreen) {
  Harness h;
  h.makeRegister("CHECKS.DBF", sample());
  answer(h, "102");
  // The message takes a single key; no Y/N question comes for a canceled check.
  h.type(" ");
  leave(h);
  ASSERT_EQ(h.runModule(CCANCLI, "CHECKS"), End::kReturned);
  int at = h.findWait(" has already been canceled.  ");
  ASSERT_GE(at, 0);
  const Screen& s = h.waitScreen(at);
  EXPECT_EQ(s.rowText(4), rowWith({{0, "   Sorry, Check No. "},
                                   {21, "   102"},
                                   {28, " has already been canceled.  "}}));
  EXPECT_EQ(s.rowText(2), std::string(80, ' '));  // no banner for this message
  EXPECT_EQ(s.text(10, 10, 25), "RENT                     ");
  EXPECT_EQ(s.text(14, 61, 10), "         4");
  EXPECT_EQ(s.text(18, 0, 66),
            "                    ( Press <SPACE-BAR> to continue )             ");
  EXPECT_EQ(s.at(18, 30).attr, kBlackOnWhite);
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), sample());
}

// Several records with one number: only the first (lowest record number) is ever offered.
TEST(Individual, DuplicatesOfferOnlyTheFirst) {
  Harness h;
  std::vector<Rec> records = {check(7, "A", "1.00"), check(200, "FIRST", "2.00"),
                              check(9, "B", "3.00"), check(200, "SECOND", "4.00")};
  h.makeRegister("CHECKS.DBF", records);
  answer(h, "200");
  h.type("N");  // declined: the question comes back, not the second 200
  answer(h, "200");
  h.type("Y");
  answer(h, "200");  // now the first is canceled: the message, though the second is not
  h.type(" ");
  leave(h);
  ASSERT_EQ(h.runModule(CCANCLI, "CHECKS"), End::kReturned);

  std::vector<std::size_t> offers = waitsShowing(h, 19, kIsThisTheOne);
  // Three answers of 200 give two offers, since the third meets the canceled record and brings the
  // message instead.
  ASSERT_EQ(offers.size(), 2u);
  for (std::size_t i : offers) EXPECT_EQ(h.waitScreen(i).text(10, 10, 6), "FIRST ");
  int canceled = h.findWait(" has already been canceled.  ");
  ASSERT_GE(canceled, 0);
  EXPECT_EQ(h.waitScreen(canceled).text(10, 10, 6), "FIRST ");
  // Record 4, the second 200, must still be uncanceled.
  records[1].can = true;
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), records);
}

}  // namespace
}  // namespace zx::test
