// The companion commands as a user runs them: the real program with arguments, its standard
// output, standard error and exit status; registers made on the harness's drive C.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/cli_output.h"
#include "app/commands/commands.h"
#include "tests/support/harness.h"

namespace zx::test {

// An OFX 1.x download of one checking account (bank 1, account 2) whose transaction list, from
// `from` to `to`, holds `transactions` (STMTTRN elements), with the ending balance `balance`.
inline std::string ofxFile(const std::string& transactions, const std::string& balance,
                           const std::string& from, const std::string& to) {
  return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
         "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX>\n"
         "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20241130"
         "<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS>"
         "<CODE>0<SEVERITY>INFO</STATUS>\n<STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>1<ACCTID>2"
         "<ACCTTYPE>CHECKING</BANKACCTFROM>\n<BANKTRANLIST><DTSTART>" +
         from + "<DTEND>" + to + "\n" + transactions + "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>" +
         balance + "<DTASOF>" + to + "</LEDGERBAL>\n</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

struct Ran {
  int status = -1;
  std::string out, err;
};

inline std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void writeAll(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Runs `child` in a forked child of this process whose working folder is `dir` and whose
// standard output and error go to files there; its return value is the child's exit status.
template <class Child>
Ran inChild(const std::filesystem::path& dir, Child child) {
  const std::filesystem::path out = dir / ".stdout", err = dir / ".stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(126);
    ::_exit(child());
  }
  Ran r;
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = readAll(out);
  r.err = readAll(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// Runs `zorbix ARGS...` in `dir` and waits for it.
inline Ran zorbix(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  const std::string program = std::string(ZX_BINARY_DIR) + "/zorbix";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return inChild(dir, [&] {
    ::execv(program.c_str(), argv.data());
    return 127;
  });
}

// `zorbix ARGS...` dispatched in a forked child of this process, after `arm()` has run there:
// the way a test sets a seam of the program (a kill before the Nth write) that the shipped
// program never reads from outside.
template <class Arm>
Ran dispatchedInChild(const std::filesystem::path& dir, std::vector<std::string> args, Arm arm) {
  args.insert(args.begin(), "zorbix");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return inChild(dir, [&] {
    cli::setErrorText(std::string(ZX_BINARY_DIR) + "/ERROR.TXT");
    arm();
    const int status = cmd::dispatch(int(argv.size() - 1), argv.data());
    std::fflush(nullptr);
    return status;
  });
}

inline bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The rows of a query on a database (the register's, or one `create`d here), "a|b\n" per row
// as the sqlite3 shell prints them.
inline std::string query(const std::filesystem::path& db, const std::string& sql,
                         bool create = false) {
  sqlite3* h = nullptr;
  std::string out;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0),
                      nullptr) == SQLITE_OK)
    sqlite3_exec(
        h, sql.c_str(),
        [](void* o, int n, char** values, char**) {
          auto& rows = *static_cast<std::string*>(o);
          for (int i = 0; i < n; ++i)
            rows += std::string(i ? "|" : "") + (values[i] ? values[i] : "");
          rows += "\n";
          return 0;
        },
        &out, nullptr);
  sqlite3_close(h);
  return out;
}

// A harness whose drive C holds the register CHECKS.DBF.
struct CommandTest : ::testing::Test {
  Harness h;
  std::filesystem::path dir() const { return h.drive(); }
  std::filesystem::path reg() const { return h.drive() / "CHECKS.DBF"; }
  void make(const std::vector<Rec>& records) { h.makeRegister("CHECKS", records); }
  Ran run(const std::vector<std::string>& args) { return zorbix(dir(), args); }
  void file(const std::string& name, const std::string& text) { writeAll(dir() / name, text); }
};

}  // namespace zx::test
