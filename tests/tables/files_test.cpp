// FILE(), ERASE, SET DEFAULT and the drive and name rules.
#include <cstdlib>

#include "tests/tables/fixture.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Files = TablesTest;

// A second Tables over two drives shows that a bare name is looked up on the default drive only, C
// at first, while a letter prefix picks the drive.
TEST_F(Files, FileEraseAndDefaultDrive) {
  TempDir b;
  Drives two({{'C', dir.path}, {'B', b.path}});
  Tables tb(two);
  // Mixed case on disk, so the lookups below must ignore case to find it.
  spit(b.path / "Memondx.Ndx", "x");
  EXPECT_FALSE(tb.file("MEMONDX.NDX"));  // on C
  EXPECT_TRUE(tb.file("b:memondx.ndx"));
  for (const char* d : {"b", "B", "b:", "b:anything"}) {
    // Back to C first, so a B left by the previous round cannot pass for this one; after the
    // letter, the rest of the argument is ignored.
    tb.setDefault("C");
    tb.setDefault(d);
    EXPECT_EQ(two.defaultDrive(), 'B') << d;
  }
  EXPECT_TRUE(tb.file("MEMONDX.NDX"));
  EXPECT_FALSE(tb.file("MEMONDX"));  // exactly that name
  tb.erase("memondx.ndx");
  EXPECT_FALSE(fs::exists(b.path / "Memondx.Ndx"));
  EXPECT_RUNTIME_ERROR(tb.erase("MEMONDX.NDX"), kFileNotFound);
  // An unmapped letter is accepted here; the error comes with the next file operation.
  tb.setDefault("x");
  EXPECT_RUNTIME_ERROR(tb.file("A"), kDriveNotReady);
  EXPECT_RUNTIME_ERROR(tb.use("A"), kDriveNotReady);
}

// NO 2 is in record 1 and NO 1 in record 2, so the index would give 2, 1. Getting 1, 2 shows the
// table back in record order, still open, which is why erasing its own file is refused.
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
  // The letter comes back in upper case, the file part as typed.
  EXPECT_EQ(drives.split("b:dfile").drive, 'B');
  EXPECT_EQ(drives.split("b:dfile").file, "dfile");
  EXPECT_EQ(drives.split("dfile").drive, 'C');
  EXPECT_EQ(Drives::withExtension("checks", ".DBF"), "checks.DBF");
  EXPECT_EQ(Drives::withExtension("b:checks", ".DBF"), "b:checks.DBF");
  // A trailing dot counts as an extension already given, so nothing is added.
  EXPECT_EQ(Drives::withExtension("checks.", ".DBF"), "checks.");
  EXPECT_EQ(Drives::withExtension("a.b", ".DBF"), "a.b");
  EXPECT_EQ(drives.forCreate("checks.dbf"), d.path / "CHECKS.DBF");
  spit(d.path / "Mixed.Dbf", "");
  EXPECT_EQ(drives.forCreate("MIXED.DBF"), d.path / "Mixed.Dbf");  // the existing file
  EXPECT_EQ(drives.find("mixed.DBF"), d.path / "Mixed.Dbf");
  // The first two bad names after the empty one break the lengths: nine characters before the dot,
  // four after it.
  for (const char* bad : {"", "TOOLONGNM.DBF", "A.DBFX", "A B.DBF", "../X.DBF", "SUB/X.DBF",
                          "A\\B.DBF", ".DBF", "A..B", "A.B.C", "A*.DBF", "A?.DBF", ".."}) {
    EXPECT_RUNTIME_ERROR(drives.forCreate(bad), kBadFileName);
  }
  // Lookups never leave the drive's directory.
  fs::create_directory(d.path / "SUB");
  // The file really exists, so finding nothing below is due to the path in the name.
  spit(d.path / "SUB" / "X.DBF", "");
  for (const char* escape : {"SUB/X.DBF", "../", "/etc/passwd", "..", "SUB\\X.DBF"})
    EXPECT_FALSE(drives.find(escape).has_value()) << escape;
  // An unmapped letter is an error, not an empty result.
  EXPECT_RUNTIME_ERROR(drives.find("Q:X"), kDriveNotReady);
  EXPECT_RUNTIME_ERROR(drives.directory('Q'), kDriveNotReady);
}

// A name whose link leads out of the drive's folder is refused for reading and for writing,
// and the file outside stays as it was; links that stay inside work as plain files.
TEST_F(Files, LinksOutOfTheDriveAreRefused) {
  makeNumbers({1, 2});
  // Closed before the copy, so the outside table is taken from a finished file.
  t.close();
  TempDir outside;
  fs::copy_file(at("CHECKS.DBF"), outside.path / "REAL.DBF");
  // Not a real index: the expected error is about the link, not about the contents.
  spit(outside.path / "REAL.NDX", "index bytes");
  const std::string realBytes = slurp(outside.path / "REAL.DBF");
  fs::create_symlink(outside.path / "REAL.DBF", at("LINKED.DBF"));
  fs::create_symlink(outside.path / "REAL.NDX", at("LINKED.NDX"));
  fs::create_symlink(at("CHECKS.DBF"), at("INSIDE.DBF"));

  EXPECT_RUNTIME_ERROR(t.use("LINKED"), kOutsideDrive);
  // FILE() raises the error too, rather than answering false.
  EXPECT_RUNTIME_ERROR((void)t.file("linked.dbf"), kOutsideDrive);
  // A table must be open for the copy and index calls that follow, so their errors come from the
  // link alone.
  t.use("INSIDE");
  EXPECT_EQ(t.reccount(), 2);
  EXPECT_RUNTIME_ERROR(t.copyTo("LINKED"), kOutsideDrive);
  EXPECT_RUNTIME_ERROR(t.indexOn("NO", "LINKED"), kOutsideDrive);
  EXPECT_RUNTIME_ERROR(t.setIndex("LINKED"), kOutsideDrive);
  EXPECT_RUNTIME_ERROR(t.erase("LINKED.DBF"), kOutsideDrive);
  // Closing before the comparison lets any write held until then show up in the bytes.
  t.close();
  EXPECT_EQ(slurp(outside.path / "REAL.DBF"), realBytes);
  EXPECT_EQ(slurp(outside.path / "REAL.NDX"), "index bytes");
}

TEST(Drives, FromTheEnvironment) {
  TempDir d;
  ::setenv("ZORBIX_DRIVE_B", d.path.c_str(), 1);
  ::unsetenv("ZORBIX_DRIVE_C");
  auto map = Drives::fromEnvironment();
  ::unsetenv("ZORBIX_DRIVE_B");
  EXPECT_EQ(map['B'], d.path);
  // With no variable set for C, the current directory stands in.
  EXPECT_EQ(map['C'], fs::current_path());
  // count() is used because [] would add an empty entry for A.
  EXPECT_EQ(map.count('A'), 0u);
  ::setenv("ZORBIX_DRIVE_C", d.path.c_str(), 1);
  EXPECT_EQ(Drives::fromEnvironment()['C'], d.path);
  ::unsetenv("ZORBIX_DRIVE_C");
}

}  // namespace
}  // namespace zx::test
