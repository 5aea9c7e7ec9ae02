// The questions of --review on a terminal.
#include <pty.h>
#include <gtest/gtest.h>

#include "register/register.h"
#include "runtime/files/dbf.h"
#include "tests/bank/command_support.h"

namespace zx::test {
namespace {

using StatementMatchTest = CommandTest;

// Runs the program on a new pseudo-terminal, answering each question with the next answer.
Ran onTerminal(const std::filesystem::path& dir, const std::vector<std::string>& args,
               const std::vector<std::string>& answers, std::string& screen) {
  // The argument strings and the pointers to them are made before the fork, so the child only has
  // to use them. args and program outlive the call, and execv needs the null pointer at the end.
  const std::string program = std::string(ZX_BINARY_DIR) + "/zorbix";
  // Output and errors go to files, so the screen holds the questions, the echoed answers and
  // whatever else the program writes to the terminal itself.
  const std::filesystem::path out = dir / ".stdout", err = dir / ".stderr";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int master = -1;
  // The child gets the new pseudo-terminal as its controlling terminal and its standard input; the
  // parent reads and writes the other end through master.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptor 0 stays on the terminal. Exit status 126 means this preparation failed, 127 that
    // the program could not be started.
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  std::size_t next = 0, asked = 0;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program ended (EIO)
    screen.append(buf, std::size_t(n));
    // The whole screen is counted again after each read, because a question may arrive in two
    // pieces: "write" in one read and " it?" in the next still count as one.
    std::size_t questions = 0;
    for (std::size_t at = 0; (at = screen.find("write it?", at)) != std::string::npos; ++at)
      ++questions;
    // An answer goes out only once its question has been seen. With {"x", "a"} the "a" waits for
    // the second "write it?". When the answers run out, reading goes on until the program ends.
    while (asked < questions && next < answers.size()) {
      const std::string a = answers[next++] + "\n";
      if (::write(master, a.data(), a.size()) != ssize_t(a.size())) break;
      ++asked;
    }
  }
  Ran r;
  int st = 0;
  ::waitpid(pid, &st, 0);
  ::close(master);
  // Death by a signal becomes 128 plus its number, as in a shell: signal 9 gives 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = readAll(out);
  r.err = readAll(err);
  return r;
}

TEST_F(StatementMatchTest, ReviewAsksOnTheTerminalAndWritesWhatWasAnsweredYes) {
  struct Case {
    std::vector<std::string> answers;
    // The flags of records 1 to 3, then that of the record added for the fee. In the first case
    // record 1 and the fee are refused, which gives false, true, true, false after four questions.
    std::vector<bool> canceled;
    std::size_t questions;
  } cases[] = {
      {{"n", "y", "y", "n"}, {false, true, true, false}, 4},
      {{"x", "a"}, {true, true, true, true}, 2},  // a wrong answer is asked again
      {{"y", "q"}, {true, false, false, false}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.back());
    make({check(101, "GAS CO", "45.10", "11/03/24"), check(102, "RENT", "800.00", "11/04/24"),
          deposit("250.00", "11/10/24", "PAYROLL")});
    // Without this, items claimed in an earlier case would still be remembered in this one.
    std::filesystem::remove(dir() / "CHECKS.ZXS");
    file("s.csv",
         "Date,Amount,Check,Description\n2024-11-05,-45.10,101,GAS CO\n"
         "2024-11-06,-800.00,102,RENT\n2024-11-11,250.00,,PAYROLL\n2024-11-30,-3.00,,FEE\n");
    std::string screen;
    Ran r = onTerminal(dir(),
                       {"statement", "CHECKS.DBF", "s.csv", "--apply", "--review", "--add",
                        "--number-from", "9000"},
                       c.answers, screen);
    ASSERT_EQ(r.status, 0) << r.err << screen;
    EXPECT_TRUE(has(screen, "cancel record      1  check    101")) << screen;
    std::size_t questions = 0;
    for (std::size_t at = 0; (at = screen.find("write it?", at)) != std::string::npos; ++at)
      ++questions;
    EXPECT_EQ(questions, c.questions) << screen;
    std::vector<bool> flags = canceledFlags(h);
    // A refused fee leaves three records, so the missing fourth flag is filled in as false to
    // compare with the four expected.
    flags.resize(4, false);  // the fee, when it was added
    EXPECT_EQ(flags, c.canceled) << r.out;
  }
  // Without a terminal: a usage error, nothing written.
  make({check(101, "GAS CO", "45.10", "11/03/24")});
  // The child leaves the session of the tests and gets the null device for its three descriptors,
  // so it finds no terminal even when the tests are started from one.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
    if (::chdir(dir().c_str()) != 0) ::_exit(126);
    const std::string program = std::string(ZX_BINARY_DIR) + "/zorbix";
    ::execl(program.c_str(), program.c_str(), "statement", "CHECKS.DBF", "s.csv", "--apply",
            "--review", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 2);
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{false}));
}

}  // namespace
}  // namespace zx::test
