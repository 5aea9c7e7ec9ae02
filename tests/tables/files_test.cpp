// DIR, FILE(), ERASE, SET DEFAULT and the drive and name rules.
#include <cstdlib>

#include "tests/tables/fixture.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Files = TablesTest;

std::string today() {
  Date d = Date::today();
  char b[16];
  std::snprintf(b, sizeof b, "%02d/%02d/%02d", d.month, d.day, d.year % 100);
  return b;
}

TEST_F(Files, DirListsTheTablesOfTheDefaultDrive) {
  makeNumbers({1, 2});
  t.close();
  fs::rename(at("CHECKS.DBF"), at("checks.dbf"));
  spit(at("JUNK.DBF"), std::string(100, 'x'));
  fs::create_symlink(at("GONE"), at("BROKEN.DBF"));  // cannot be opened, even by root
  spit(at("NOTES.TXT"), "not listed");
  fs::create_directory(at("SUB.DBF"));  // not a file
  console.clear();
  t.dir();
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

// Names longer than the name column are cut to 11 characters and a "~"; the other columns
// stay where they are on every line.
TEST_F(Files, DirKeepsItsColumnsForLongNames) {
  makeNumbers({1, 2});
  t.close();
  fs::rename(at("CHECKS.DBF"), at("Household-Checks.dbf"));
  spit(at("ABCDEFGHI.DBF"), std::string(100, 'x'));
  spit(at("ABCDEFGH.DBF"), std::string(100, 'x'));
  console.clear();
  t.dir();
  const Screen& s = console.screen();
  std::vector<std::string> expected = {
      "Database Files    # Records    Last Update     Size",
      "ABCDEFGH.DBF       not readable          ",
      "ABCDEFGHI.D~       not readable          ",
      "HOUSEHOLD-C~             2     " + today() + "         352",
  };
  for (std::size_t r = 0; r < expected.size(); ++r)
    EXPECT_EQ(s.rowText(int(r) + 1), padRight(expected[r], 80)) << r;
}

TEST_F(Files, DirOfAnEmptyDrive) {
  console.clear();
  t.dir();
  const Screen& s = console.screen();
  EXPECT_EQ(trimRight(s.rowText(1)), "Database Files    # Records    Last Update     Size");
  EXPECT_EQ(trimRight(s.rowText(2)), "None");
  EXPECT_TRUE(trimRight(s.rowText(3)).ends_with(" bytes remaining on drive."));
  t.setDefault("q");
  EXPECT_RUNTIME_ERROR(t.dir(), kDriveNotReady);
}

TEST_F(Files, FileEraseAndDefaultDrive) {
  TempDir b;
  Drives two({{'C', dir.path}, {'B', b.path}});
  Tables tb(two, console);
  spit(b.path / "Memondx.Ndx", "x");
  EXPECT_FALSE(tb.file("MEMONDX.NDX"));  // on C
  EXPECT_TRUE(tb.file("b:memondx.ndx"));
  for (const char* d : {"b", "B", "b:", "b:anything"}) {
    tb.setDefault("C");
    tb.setDefault(d);
    EXPECT_EQ(two.defaultDrive(), 'B') << d;
  }
  EXPECT_TRUE(tb.file("MEMONDX.NDX"));
  EXPECT_FALSE(tb.file("MEMONDX"));  // exactly that name
  tb.erase("memondx.ndx");
  EXPECT_FALSE(fs::exists(b.path / "Memondx.Ndx"));
  EXPECT_RUNTIME_ERROR(tb.erase("MEMONDX.NDX"), kFileNotFound);
  tb.setDefault("x");
  EXPECT_RUNTIME_ERROR(tb.file("A"), kDriveNotReady);
  EXPECT_RUNTIME_ERROR(tb.use("A"), kDriveNotReady);
}

TEST_F(Files, ErasingTheControllingIndexDropsIt) {
  makeNumbers({2, 1});
  t.indexOn("NO", "MEMONDX");
  t.erase("MEMONDX.NDX");
  EXPECT_FALSE(fs::exists(at("MEMONDX.NDX")));
  EXPECT_EQ(order(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_RUNTIME_ERROR(t.erase("CHECKS.DBF"), kFileInUse);
}

TEST(Drives, NamesAndLookups) {
  TempDir d;
  Drives drives({{'C', d.path}});
  EXPECT_EQ(drives.split("b:dfile").drive, 'B');
  EXPECT_EQ(drives.split("b:dfile").file, "dfile");
  EXPECT_EQ(drives.split("dfile").drive, 'C');
  EXPECT_EQ(Drives::withExtension("checks", ".DBF"), "checks.DBF");
  EXPECT_EQ(Drives::withExtension("b:checks", ".DBF"), "b:checks.DBF");
  EXPECT_EQ(Drives::withExtension("checks.", ".DBF"), "checks.");
  EXPECT_EQ(Drives::withExtension("a.b", ".DBF"), "a.b");
  EXPECT_EQ(drives.forCreate("checks.dbf"), d.path / "CHECKS.DBF");
  spit(d.path / "Mixed.Dbf", "");
  EXPECT_EQ(drives.forCreate("MIXED.DBF"), d.path / "Mixed.Dbf");  // the existing file
  EXPECT_EQ(drives.find("mixed.DBF"), d.path / "Mixed.Dbf");
  for (const char* bad : {"", "TOOLONGNM.DBF", "A.DBFX", "A B.DBF", "../X.DBF", "SUB/X.DBF",
                          "A\\B.DBF", ".DBF", "A..B", "A.B.C", "A*.DBF", "A?.DBF", ".."}) {
    EXPECT_RUNTIME_ERROR(drives.forCreate(bad), kBadFileName);
  }
  // Lookups never leave the drive's directory.
  fs::create_directory(d.path / "SUB");
  spit(d.path / "SUB" / "X.DBF", "");
  for (const char* escape : {"SUB/X.DBF", "../", "/etc/passwd", "..", "SUB\\X.DBF"})
    EXPECT_FALSE(drives.find(escape).has_value()) << escape;
  EXPECT_RUNTIME_ERROR(drives.find("Q:X"), kDriveNotReady);
  EXPECT_RUNTIME_ERROR(drives.directory('Q'), kDriveNotReady);
}

// A name whose link leads out of the drive's folder is refused for reading and for writing,
// and the file outside stays as it was; links that stay inside work as plain files.
TEST_F(Files, LinksOutOfTheDriveAreRefused) {
  makeNumbers({1, 2});
  t.close();
  TempDir outside;
  fs::copy_file(at("CHECKS.DBF"), outside.path / "REAL.DBF");
  spit(outside.path / "REAL.NDX", "index bytes");
  const std::string realBytes = slurp(outside.path / "REAL.DBF");
  fs::create_symlink(outside.path / "REAL.DBF", at("LINKED.DBF"));
  fs::create_symlink(outside.path / "REAL.NDX", at("LINKED.NDX"));
  fs::create_symlink(at("CHECKS.DBF"), at("INSIDE.DBF"));

  EXPECT_RUNTIME_ERROR(t.use("LINKED"), kOutsideDrive);
  EXPECT_RUNTIME_ERROR((void)t.file("linked.dbf"), kOutsideDrive);
  t.use("INSIDE");
  EXPECT_EQ(t.reccount(), 2);
  EXPECT_RUNTIME_ERROR(t.copyTo("LINKED"), kOutsideDrive);
  EXPECT_RUNTIME_ERROR(t.indexOn("NO", "LINKED"), kOutsideDrive);
  EXPECT_RUNTIME_ERROR(t.setIndex("LINKED"), kOutsideDrive);
  EXPECT_RUNTIME_ERROR(t.erase("LINKED.DBF"), kOutsideDrive);
  t.close();
  EXPECT_EQ(slurp(outside.path / "REAL.DBF"), realBytes);
  EXPECT_EQ(slurp(outside.path / "REAL.NDX"), "index bytes");

  console.clear();
  t.dir();
  EXPECT_EQ(trimRight(console.screen().rowText(3)),
            "INSIDE.DBF               2     " + today() + "         352");
  EXPECT_EQ(trimRight(console.screen().rowText(4)), "LINKED.DBF         can not open");
}

TEST(Drives, FromTheEnvironment) {
  TempDir d;
  ::setenv("ZORBIX_DRIVE_B", d.path.c_str(), 1);
  ::unsetenv("ZORBIX_DRIVE_C");
  auto map = Drives::fromEnvironment();
  ::unsetenv("ZORBIX_DRIVE_B");
  EXPECT_EQ(map['B'], d.path);
  EXPECT_EQ(map['C'], fs::current_path());
  EXPECT_EQ(map.count('A'), 0u);
  ::setenv("ZORBIX_DRIVE_C", d.path.c_str(), 1);
  EXPECT_EQ(Drives::fromEnvironment()['C'], d.path);
  ::unsetenv("ZORBIX_DRIVE_C");
}

}  // namespace
}  // namespace zx::test
