// The program as a package presents it: init, the version, the exit statuses, the options'
// conventions, and the manual page made from the same help texts as --help.
#include <sys/stat.h>

#include <cstdlib>
#include <regex>

#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

using PackageTest = CommandTest;

const fs::path kData = ZX_DATA_DIR;

TEST_F(PackageTest, InitMakesAFolderReadyAndKeepsWhatIsThere) {
  Ran r = run({"init", "books", "--register", "house"});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path books = dir() / "books";
  EXPECT_EQ(readAll(books / "CHKSHELL.DBF"), readAll(kData / "CHKSHELL.DBF"));
  EXPECT_EQ(readAll(books / "CCHRPORT.FRM"), readAll(kData / "CCHRPORT.FRM"));
  EXPECT_EQ(run({"verify", "books/HOUSE.DBF"}).status, 0);
  make({check(1, "ONE", "1.00")});
  writeAll(books / "HOUSE.DBF", readAll(reg()));

  // Run again, with a form of the user's: nothing of theirs is overwritten.
  writeAll(books / "CCHRPORT.FRM", "mine");
  const std::string house = readAll(books / "HOUSE.DBF");
  Ran again = run({"init", "books", "--register=HOUSE.DBF"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(readAll(books / "CCHRPORT.FRM"), "mine");
  EXPECT_EQ(readAll(books / "HOUSE.DBF"), house);
  EXPECT_NE(again.out.find("CCHRPORT.FRM kept"), std::string::npos) << again.out;

  // Run again without the name: the folder's register is kept and named, no second one made.
  Ran unnamed = run({"init", "books"});
  EXPECT_EQ(unnamed.status, 0) << unnamed.err;
  EXPECT_FALSE(fs::exists(books / "CHECKS.DBF"));
  EXPECT_NE(unnamed.out.find("HOUSE.DBF kept"), std::string::npos) << unnamed.out;
  EXPECT_EQ(readAll(books / "HOUSE.DBF"), house);
}

TEST_F(PackageTest, InitNamesTheFirstRegisterChecksAndRefusesBadNames) {
  Ran r = run({"init"});  // standard input is no terminal: the default name, no question
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir() / "CHECKS.DBF"));
  for (const char* bad : {"sub/x", "TOOLONGNAME", "a b", "chkshell"}) {
    Ran b = run({"init", "fresh", "--register", bad});
    EXPECT_EQ(b.status, 2) << bad;
    EXPECT_FALSE(fs::exists(dir() / "fresh")) << bad;
  }
}

// 0 done, 1 problems found in the data, 2 trouble.
TEST_F(PackageTest, ExitStatusesAreThoseOfGrepDiffAndCmp) {
  make({check(101, "GAS CO", "45.10", "11/03/24")});
  std::string damaged = readAll(reg());
  damaged[4] = 9;  // a count the file cannot hold
  writeAll(dir() / "BROKEN.DBF", damaged);
  writeAll(dir() / "UNREAD.DBF", readAll(reg()));
  ::chmod((dir() / "UNREAD.DBF").c_str(), 0);
  const bool root = ::geteuid() == 0;  // root reads any file
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"verify", "CHECKS.DBF"}, 0},
      {{"verify", "BROKEN.DBF"}, 1},
      {{"export", "BROKEN.DBF"}, 1},
      {{"verify", "NONE.DBF"}, 2},
      {{"export", "NONE.DBF"}, 2},
      {{"numbers", "NONE.DBF"}, 2},
      {{"export", "UNREAD.DBF"}, root ? 0 : 2},
      {{"statement", "CHECKS.DBF", "none.csv"}, 2},
      {{"verify", "CHECKS.DBF", "--fix"}, 2},
      {{"nosuch"}, 2},
      {{"help", "verify", "export"}, 2},
      {{"help", "--fix"}, 2},
  };
  for (const Case& c : cases) {
    Ran r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back() << ": " << r.err;
  }
  Ran unknown = run({"verify", "CHECKS.DBF", "--fix"});
  EXPECT_NE(unknown.err.find("unknown option --fix"), std::string::npos) << unknown.err;
}

// `zorbix ARGS` in `dir` without the capabilities that let root read any file, so that a file's
// permissions hold as they do for a user.
Ran asAUser(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> words{"setpriv", "--inh-caps=-dac_override,-dac_read_search",
                                 "--bounding-set=-dac_override,-dac_read_search",
                                 std::string(ZX_BINARY_DIR) + "/zorbix"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return inChild(dir, [&] {
    if (::geteuid() != 0) {
      ::execv(argv[3], argv.data() + 3);
    } else {
      ::execvp("setpriv", argv.data());
    }
    return 127;
  });
}

// Each message names the real cause: the system's words for a file that is missing or may not
// be read; a wrong option in one line and where the help is, not the whole help.
TEST_F(PackageTest, MessagesNameTheRealCause) {
  make({check(101, "GAS CO", "45.10", "11/03/24")});
  writeAll(dir() / "UNREAD.DBF", readAll(reg()));
  ASSERT_EQ(::chmod((dir() / "UNREAD.DBF").c_str(), 0), 0);
  for (const char* command : {"export", "verify", "numbers"}) {
    SCOPED_TRACE(command);
    Ran missing = run({command, "NONE.DBF"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("NONE.DBF: No such file or directory"), std::string::npos)
        << missing.err;
    Ran unread = asAUser(dir(), {command, "UNREAD.DBF"});
    if (unread.status == 127) GTEST_SKIP() << "setpriv is not installed";
    EXPECT_EQ(unread.status, 2);
    EXPECT_NE(unread.err.find("UNREAD.DBF: Permission denied"), std::string::npos) << unread.err;
    std::string told = "zorbix ";
    told.append(command).append(": unknown option --fix\nTry 'zorbix ").append(command);
    told += " --help' for more information.\n";
    Ran wrong = run({command, "CHECKS.DBF", "--fix"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, told);
  }
}

TEST_F(PackageTest, AWriteErrorOnStandardOutputIsTrouble) {
  make({check(101, "GAS CO", "45.10", "11/03/24")});
  const std::string program = std::string(ZX_BINARY_DIR) + "/zorbix";
  for (const char* args : {"help", "--version", "export CHECKS.DBF", "verify --help"}) {
    const std::string line =
        "cd '" + dir().string() + "' && '" + program + "' " + args + " >/dev/full 2>/dev/null";
    const int st = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(st)) << args;
    EXPECT_EQ(WEXITSTATUS(st), 2) << args;
  }
}

// "--" ends the options: a register whose name starts with "--" is read; options stand before
// or after the other arguments.
TEST_F(PackageTest, DoubleDashEndsTheOptions) {
  make({check(101, "GAS CO", "45.10", "11/03/24")});
  writeAll(dir() / "--odd.dbf", readAll(reg()));
  EXPECT_EQ(run({"verify", "--", "--odd.dbf"}).status, 0);
  EXPECT_EQ(run({"verify", "--odd.dbf"}).status, 2);
  Ran before = run({"export", "--format", "qif", "CHECKS.DBF"});
  Ran after = run({"export", "CHECKS.DBF", "--format=qif"});
  EXPECT_EQ(before.status, 0);
  EXPECT_EQ(before.out, after.out);
  EXPECT_EQ(before.out.rfind("!Type:Bank", 0), 0u) << before.out;
  Ran help = run({"verify", "--", "--help"});  // a file named --help, not the option
  EXPECT_EQ(help.status, 2);
  EXPECT_EQ(help.out, "");
}

TEST_F(PackageTest, VersionInEveryForm) {
  const std::regex first("zorbix [0-9]+\\.[0-9]+\\.[0-9]+\n.*GPL-3.0-or-later[^]*");
  std::string text;
  for (const char* form : {"--version", "-V", "version"}) {
    Ran r = run({form});
    EXPECT_EQ(r.status, 0) << form;
    EXPECT_TRUE(std::regex_match(r.out, first)) << form << ": " << r.out;
    if (text.empty()) text = r.out;
    EXPECT_EQ(r.out, text) << form;
  }
  EXPECT_EQ(run({"version", "extra"}).status, 2);
  // Every command's --version among its options, before "--".
  for (const char* command : {"statement", "export", "numbers", "verify", "init", "help"}) {
    Ran r = run({command, "--version"});
    EXPECT_EQ(r.status, 0) << command << ": " << r.err;
    EXPECT_EQ(r.out, text) << command;
  }
}

// The template is only read by the commands too: a hard link to it is refused for writing.
TEST_F(PackageTest, TheTemplateIsNotWrittenByACommand) {
  fs::create_hard_link(dir() / "CHKSHELL.DBF", dir() / "LINKED.DBF");
  file("s.csv", "Date,Amount\n2024-11-05,-45.10\n");
  const std::string before = readAll(dir() / "CHKSHELL.DBF");
  Ran r = run({"statement", "LINKED.DBF", "s.csv", "--apply"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("zorbix init"), std::string::npos) << r.err;
  EXPECT_EQ(readAll(dir() / "CHKSHELL.DBF"), before);
}

// Each command's --help is its `zorbix help COMMAND`, and the manual page carries the same
// usage line and every option of it: all three are made from one text.
TEST_F(PackageTest, HelpAndTheManualPageAgree) {
  const std::string man = readAll(fs::path(ZX_BINARY_DIR) / "doc" / "zorbix.1");
  ASSERT_FALSE(man.empty());
  auto roff = [](const std::string& s) {
    std::string out;
    for (char c : s) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
  };
  const std::string overview = run({"help"}).out;
  const std::regex commandLine("\n  ([a-z]+) +[a-z]");
  int commands = 0;
  for (std::sregex_iterator it(overview.begin(), overview.end(), commandLine), end; it != end;
       ++it) {
    const std::string name = (*it)[1];
    SCOPED_TRACE(name);
    ++commands;
    Ran viaHelp = run({"help", name}), viaOption = run({name, "--help"});
    EXPECT_EQ(viaHelp.out, viaOption.out);
    EXPECT_NE(man.find(".B zorbix " + roff(name)), std::string::npos);
    const std::regex option("--[a-z][a-z-]*");
    for (std::sregex_iterator o(viaHelp.out.begin(), viaHelp.out.end(), option), oe; o != oe; ++o)
      EXPECT_NE(man.find(roff(o->str())), std::string::npos) << o->str();
  }
  EXPECT_GE(commands, 6);
  EXPECT_NE(man.find(roff("2 trouble")), std::string::npos);
}

// The manual page as man-db and mandoc read it: a date they parse, no line mandoc would warn
// of, not even on style.
TEST_F(PackageTest, TheManualPageIsLintClean) {
  if (std::system("command -v mandoc >/dev/null") != 0) GTEST_SKIP() << "mandoc not installed";
  const fs::path page = fs::path(ZX_BINARY_DIR) / "doc" / "zorbix.1";
  const std::string lint =
      "mandoc -Tlint -W style '" + page.string() + "' > '" + (dir() / "lint").string() + "' 2>&1";
  EXPECT_EQ(std::system(lint.c_str()), 0);
  EXPECT_EQ(readAll(dir() / "lint"), "");
  EXPECT_NE(readAll(page).find(".TH ZORBIX 1 2026-"), std::string::npos);
}

}  // namespace
}  // namespace zx::test
