// LIST and DIR: the record lines and the listing of a drive's tables, on the console.
#include <cstdlib>

#include "runtime/console/console.h"
#include "runtime/report/listing.h"
#include "runtime/console/printer.h"
#include "runtime/console/terminal.h"
#include "tests/support/fixture.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// The tables with a console over the scripted terminal and the listings written through it.
class Listings : public TablesTest {
 protected:
  ScriptedTerminal term;
  Printer printer;
  Console console{term, printer};
  Listing listing{t, console};
};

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

std::string today() {
  Date d = Date::today();
  char b[16];
  std::snprintf(b, sizeof b, "%02d/%02d/%02d", d.month, d.day, d.year % 100);
  return b;
}

TEST_F(Listings, ListWritesRecordLines) {
  makeRegister(sample());
  int lines = 0;
  listing.list(Scope::all(), {}, [&](int) { ++lines; });
  EXPECT_EQ(lines, 5);
  EXPECT_TRUE(t.eof());
  // The five lines are the last ones written: rows 1-5 of the screen.
  EXPECT_EQ(console.screen().rowText(1), padRight(kLine1, 80));
  EXPECT_EQ(console.screen().rowText(3), padRight(kLine3, 80));
  EXPECT_EQ(std::string(kLine1).size(), 79u);

  console.clear();
  listing.list(Scope::all(), [&] { return t.logical("CAN"); });
  EXPECT_EQ(console.screen().rowText(1), padRight(kLine3, 80));
  EXPECT_EQ(console.screen().rowText(2).substr(0, 8), "      4 ");
  EXPECT_EQ(console.screen().rowText(3), std::string(80, ' '));

  // NEXT n from the current record, ending on the last one listed or at end of file.
  console.clear();
  t.go(3);
  listing.list(Scope::next(2));
  EXPECT_EQ(t.recno(), 4);
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(console.screen().rowText(1), padRight(kLine3, 80));
  listing.list(Scope::next(11));
  EXPECT_TRUE(t.eof());
  listing.list(Scope::next(3));  // at end of file: nothing
  EXPECT_EQ(console.screen().rowText(5).substr(0, 8), "        ");

  // In index order when an index controls.
  console.clear();
  t.indexOn("NO", "NO");
  std::vector<std::int64_t> seen;
  listing.list(Scope::all(), {}, [&](int) { seen.push_back(t.recno()); });
  EXPECT_EQ(seen, (std::vector<std::int64_t>{5, 2, 4, 1, 3}));
}

TEST_F(Listings, ListMarksDeletedRecordsAndWidensBigNumbers) {
  makeRegister(sample());
  t.close();
  std::string bytes = slurp(at("CHECKS.DBF"));
  bytes[225] = '*';
  spit(at("CHECKS.DBF"), bytes);
  t.use("CHECKS");
  EXPECT_TRUE(t.deleted());
  listing.list(Scope::next(1));
  EXPECT_EQ(console.screen().rowText(1).substr(0, 9), "      1 *");
}

TEST_F(Listings, DirListsTheTablesOfTheDefaultDrive) {
  makeNumbers({1, 2});
  t.close();
  fs::rename(at("CHECKS.DBF"), at("checks.dbf"));
  spit(at("JUNK.DBF"), std::string(100, 'x'));
  fs::create_symlink(at("GONE"), at("BROKEN.DBF"));  // cannot be opened, even by root
  spit(at("NOTES.TXT"), "not listed");
  fs::create_directory(at("SUB.DBF"));  // not a file
  console.clear();
  listing.dir();
  const Screen& s = console.screen();
  std::vector<std::string> expected = {
      "",
      "Database Files    # Records    Last Update     Size",
      "BROKEN.DBF         can not open          ",
      "CHECKS.DBF               2     " + today() + "         352",
      "JUNK.DBF           not readable          ",
      "",
      "    452 bytes in      3 files.",
  };
  for (std::size_t r = 0; r < expected.size(); ++r)
    EXPECT_EQ(s.rowText(int(r)), padRight(expected[r], 80)) << r;
  std::string last = trimRight(s.rowText(7));
  EXPECT_TRUE(last.ends_with(" bytes remaining on drive.")) << last;
  EXPECT_GT(std::atoll(last.c_str()), 0);
  EXPECT_EQ(trimRight(s.rowText(8)), "");
}

// A name that is not an 8.3 name once decoded from UTF-8 (too long, a character code page 437
// lacks) is listed by a short alias, numbered in the order of the host names; a name with code
// page 437 letters is listed decoded. Every name listed opens its own file, in any letter case.
TEST_F(Listings, DirListsNamesThatCanBeTypedBack) {
  makeNumbers({1});
  t.close();
  fs::rename(at("CHECKS.DBF"), at("HOUSEHOLD-CARDS.DBF"));
  makeNumbers({1, 2});
  t.close();
  fs::rename(at("CHECKS.DBF"), at("Household-Checks.dbf"));
  makeNumbers({1, 2, 3});
  t.close();
  fs::rename(at("CHECKS.DBF"), at("M\u00fcller.dbf"));
  makeNumbers({1, 2, 3, 4});
  t.close();
  fs::rename(at("CHECKS.DBF"), at("\u0141\u00f3d\u017a.dbf"));  // Łódź: Ł and ź are not in it
  spit(at("ABCDEFGHI.DBF"), std::string(100, 'x'));
  spit(at("ABCDEFGH.DBF"), std::string(100, 'x'));
  console.clear();
  listing.dir();
  const Screen& s = console.screen();
  auto table = [](const std::string& name, int records, int size) {
    return padRight(name, 13) + padLeft(std::to_string(records), 13) + "     " + today() +
           padLeft(std::to_string(size), 12);
  };
  const std::vector<std::string> expected = {
      "Database Files    # Records    Last Update     Size",
      "ABCDEFGH.DBF       not readable          ",
      "ABCDEF~1.DBF       not readable          ",
      table("HOUSEH~1.DBF", 1, 289),
      table("HOUSEH~2.DBF", 2, 352),
      table("M\x9aLLER.DBF", 3, 415),
      table("_\xa2"
            "D_~1.DBF",
            4, 478),
  };
  for (std::size_t r = 0; r < expected.size(); ++r)
    EXPECT_EQ(s.rowText(int(r) + 1), padRight(expected[r], 80)) << r;

  struct Typed {
    std::string name;
    int records;
  };
  for (const Typed& typed : {Typed{"HOUSEH~1", 1}, Typed{"househ~2.dbf", 2}, Typed{"m\x81ller", 3},
                             Typed{"M\x9aLLER.DBF", 3},
                             Typed{"_\xa2"
                                   "d_~1",
                                   4},
                             Typed{"household-checks", 2}}) {
    SCOPED_TRACE(typed.name);
    ASSERT_TRUE(t.file(Drives::withExtension(typed.name, ".DBF")));
    t.use(typed.name);
    EXPECT_EQ(t.reccount(), typed.records);
  }
}

TEST_F(Listings, DirOfAnEmptyDrive) {
  console.clear();
  listing.dir();
  const Screen& s = console.screen();
  EXPECT_EQ(trimRight(s.rowText(1)), "Database Files    # Records    Last Update     Size");
  EXPECT_EQ(trimRight(s.rowText(2)), "None");
  EXPECT_TRUE(trimRight(s.rowText(3)).ends_with(" bytes remaining on drive."));
  t.setDefault("q");
  EXPECT_RUNTIME_ERROR(listing.dir(), kDriveNotReady);
}

// A link out of the drive's folder is listed as a file that cannot be opened; one that stays
// inside is read as the file it leads to.
TEST_F(Listings, DirDoesNotReadLinksOutOfTheDrive) {
  makeNumbers({1, 2});
  t.close();
  TempDir outside;
  fs::copy_file(at("CHECKS.DBF"), outside.path / "REAL.DBF");
  fs::create_symlink(outside.path / "REAL.DBF", at("LINKED.DBF"));
  fs::create_symlink(at("CHECKS.DBF"), at("INSIDE.DBF"));

  console.clear();
  listing.dir();
  EXPECT_EQ(trimRight(console.screen().rowText(3)),
            "INSIDE.DBF               2     " + today() + "         352");
  EXPECT_EQ(trimRight(console.screen().rowText(4)), "LINKED.DBF         can not open");
}

}  // namespace
}  // namespace zx::test
