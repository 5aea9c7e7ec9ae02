// `zorbix help`, each command's --help, and the command lines that are refused.
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

using HelpTest = CommandTest;

// The second half asks for one command's help in several ways: by the `help` command, and by
// --help or -h alone or after a register's name. x.dbf is never made here, so help has to be
// answered without opening a register.
TEST_F(HelpTest, ListsTheCommandsAndEachCommandsOptions) {
  Ran all = run({"help"});
  EXPECT_EQ(all.status, 0);
  for (const char* c : {"statement", "export", "numbers", "chart", "verify"})
    EXPECT_NE(all.out.find(std::string("  ") + c), std::string::npos) << c;
  struct Case {
    std::vector<std::string> args;
    const char* usage;
  } cases[] = {
      {{"help", "statement"}, "usage: zorbix statement REGISTER STATEMENT [--apply]"},
      {{"statement", "--help"}, "usage: zorbix statement REGISTER STATEMENT [--apply]"},
      {{"export", "x.dbf", "--help"}, "usage: zorbix export REGISTER [--format csv|qif|ledger]"},
      {{"numbers", "--help"}, "usage: zorbix numbers REGISTER [--break N]"},
      {{"verify", "-h"}, "usage: zorbix verify REGISTER"},
      {{"chart", "x.dbf", "-h"}, "usage: zorbix chart REGISTER [--from MM/YY] [--to MM/YY]"},
  };
  for (const Case& c : cases) {
    Ran r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0];
    // rfind with position 0 matches only at the very start, so the usage line must be the first
    // thing printed.
    EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
  }
}

TEST_F(HelpTest, UnknownCommandsAndOptionsAreUsageErrors) {
  // An unreadable register also ends with status 2, so CHECKS.DBF has to be there for the last two
  // cases to show that the option itself is refused.
  make({});
  // The first element is spelled out as a vector because a nested brace list has no type to
  // deduce; the others then convert to it.
  for (std::vector<std::string> args : {std::vector<std::string>{"balance"},
                                        {"help", "balance"},
                                        {"verify"},
                                        {"verify", "CHECKS.DBF", "--fix"},
                                        {"numbers", "CHECKS.DBF", "--break", "0"}}) {
    Ran r = run(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(HelpTest, ADamagedRegisterIsRefusedByEveryCommand) {
  make({check(101, "GAS CO", "45.10", "11/03/24")});
  std::string bytes = readAll(reg());
  bytes[10] = 64;  // a record length the fields do not add up to
  writeAll(reg(), bytes);
  file("s.csv", "Date,Amount\n2024-11-05,-45.10\n");
  // --apply is among the cases because it is the one that would write to the register; the
  // comparison of bytes at the end shows that it did not.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"statement", "CHECKS.DBF", "s.csv", "--apply"},
        {"export", "CHECKS.DBF"},
        {"numbers", "CHECKS.DBF"}}) {
    Ran r = run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("CHECKS.DBF: Table file is damaged"), std::string::npos) << r.err;
  }
  // For verify the damage is its finding, so it is looked for on standard output, where the other
  // commands name it on standard error. The status is 1 either way.
  Ran v = run({"verify", "CHECKS.DBF"});
  EXPECT_EQ(v.status, 1);
  EXPECT_NE(v.out.find("CHECKS.DBF: field descriptors: damaged"), std::string::npos) << v.out;
  EXPECT_EQ(readAll(reg()), bytes);
}

}  // namespace
}  // namespace zx::test
