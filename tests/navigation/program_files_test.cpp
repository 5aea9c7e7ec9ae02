// The program's own files: the template is only read, by whatever name or link it is opened,
// and the template and the report form a drive lacks come from the program's data folder.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "entry/entry.h"
#include "navigation/navigation.h"
#include "register/register.h"
#include "report/report.h"
#include "tests/navigation/nav_support.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// The table's bytes without the date of last update (offsets 1 to 3).
std::string withoutDate(std::string bytes) {
  if (bytes.size() > 4) bytes.replace(1, 3, "   ");
  return bytes;
}

// Deposit entry on the template itself: the deposit typed and confirmed is refused with the
// runtime's error, whose message says how to make a register; the template stays as it was.
TEST(ProgramFiles, DepositEntryOnTheTemplateIsRefused) {
  Harness h;
  const fs::path shell = h.drive() / "CHKSHELL.DBF";
  const std::string before = fileBytes(shell);
  h.type("250");
  h.enter();
  h.type("040124");
  h.enter();
  h.type("pay");
  h.press(key::kPgDn);
  h.type("Y");
  ASSERT_EQ(h.runModule(CDEPOSIT, "CHKSHELL"), Harness::End::kError);
  ASSERT_TRUE(h.error().has_value());
  EXPECT_EQ(h.error()->number(), kOnlyRead);
  EXPECT_EQ(h.error()->name(), "CHKSHELL.DBF");
  const std::string message = errorMessage(ZX_ERROR_TXT, kOnlyRead);
  EXPECT_NE(message.find("menu C"), std::string::npos) << message;
  EXPECT_NE(message.find("zorbix init"), std::string::npos) << message;
  EXPECT_EQ(fileBytes(shell), before);
}

// Every name and link of the template refuses APPEND BLANK, APPEND and REPLACE; a copy of it
// takes them.
TEST(ProgramFiles, TheTemplateByAnyNameOrLinkIsOnlyRead) {
  Harness h;
  const fs::path shell = h.drive() / "CHKSHELL.DBF";
  fs::create_hard_link(shell, h.drive() / "HARD.DBF");
  fs::create_symlink("CHKSHELL.DBF", h.drive() / "SOFT.DBF");
  const std::string before = fileBytes(shell);
  Tables& t = h.rt->tables;
  for (const char* name : {"CHKSHELL", "chkshell.dbf", "HARD", "soft.dbf"}) {
    SCOPED_TRACE(name);
    t.use(name);
    for (int write = 0; write < 3; ++write) {
      try {
        if (write == 0) t.appendBlank();
        if (write == 1) t.append({{reg::AMT, Decimal::integer(5, 10)}});
        if (write == 2) t.replace({{reg::AMT, Decimal::integer(5, 10)}});
        ADD_FAILURE() << "write " << write << " was taken";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), kOnlyRead) << write;
      }
    }
    t.close();
  }
  EXPECT_EQ(fileBytes(shell), before);
  h.makeRegister("COPY.DBF", {check(1, "ONE", "1.00")});
  EXPECT_EQ(h.readRegister("COPY.DBF").size(), 1u);
}

class DataFolder : public ::testing::Test {
 protected:
  DataFolder() : data(h.drive() / ".." / "data") {
    fs::create_directories(data);
    for (const char* f : {"CHKSHELL.DBF", "CCHRPORT.FRM"}) {
      fs::copy_file(fs::path(ZX_DATA_DIR) / f, data / f);
      fs::remove(h.drive() / f);
    }
    h.useDataFolder(data);
    h.makeRegister("CHECKS.DBF", {check(101, "GROCER", "12.50", "03/05/24", "F")});
  }
  Harness h;
  fs::path data;
};

// Menu C on a drive without a template makes the register from the data folder's, and that
// template is only read too.
TEST_F(DataFolder, NewRegisterFromTheInstalledTemplate) {
  answer(h, {"NEWREG"});
  h.type(" ");
  ASSERT_EQ(h.runModule(CRSHELL, "CHECKS"), Harness::End::kReturned);
  EXPECT_EQ(withoutDate(fileBytes(h.drive() / "NEWREG.DBF")),
            withoutDate(fileBytes(data / "CHKSHELL.DBF")));
  EXPECT_FALSE(fs::exists(h.drive() / "CHKSHELL.DBF"));
  Tables& t = h.rt->tables;
  t.use("CHKSHELL");
  EXPECT_THROW(t.appendBlank(), RuntimeError);
  t.close();
  EXPECT_FALSE(t.file("CHKSHELL.DBF"));  // FILE() sees the drive only
}

// The activity report on a drive without a report form prints with the data folder's.
TEST_F(DataFolder, ActivityReportWithTheInstalledForm) {
  h.usePrinterFile();
  h.type("March");
  h.enter();
  h.type("pn ");
  ASSERT_EQ(h.runModule(CCHRPORT, "CHECKS"), Harness::End::kReturned);
  std::ifstream in(h.drive() / "PRINTER.TXT", std::ios::binary);
  std::stringstream printed;
  printed << in.rdbuf();
  EXPECT_NE(printed.str().find("GROCER"), std::string::npos) << printed.str();
}

}  // namespace
}  // namespace zx::test
