// The drive letters: names split and checked, lookups kept inside the drive's folder, the
// folder held through a rename, the drives from the environment.
#include <cstdlib>

#include "tests/support/fixture.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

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

// The drive's folder renamed during a session and its path made a link to another folder: the
// drive is still the folder it was, for reading, appending, building an index and the links
// inside it; the other folder is never touched.
TEST(Drives, TheDriveIsTheFolderItWasNotItsPath) {
  TempDir base;
  const fs::path drive = base.path / "C", moved = base.path / "MOVED", other = base.path / "OTHER";
  fs::create_directory(drive);
  fs::create_directory(other);
  Drives drives({{'C', drive}});
  Tables t(drives);
  dbf::Table::create(drive / "CHECKS.DBF", dbf::makeHeader(registerFields()), "CHECKS.DBF");
  fs::copy_file(drive / "CHECKS.DBF", other / "CHECKS.DBF");
  fs::create_symlink("CHECKS.DBF", drive / "INSIDE.DBF");
  const std::string untouched = slurp(other / "CHECKS.DBF");
  t.use("CHECKS");  // the register as start-up opens it
  t.close();
  fs::rename(drive, moved);
  fs::create_directory_symlink(other, drive);
  t.use("CHECKS");
  t.appendBlank();
  t.replace({{"NO", num(123, 0, 6)}, {"CTO", std::string("GROCER")}});
  t.indexOn("NO", "CHECKS");
  t.close();
  t.use("INSIDE");
  EXPECT_EQ(t.reccount(), 1);
  t.close();
  EXPECT_EQ(dbf::Table::open(moved / "CHECKS.DBF", "CHECKS.DBF", false)->count(), 1u);
  EXPECT_TRUE(fs::exists(moved / "CHECKS.NDX"));
  EXPECT_EQ(slurp(other / "CHECKS.DBF"), untouched);
  EXPECT_FALSE(fs::exists(other / "CHECKS.NDX"));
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
