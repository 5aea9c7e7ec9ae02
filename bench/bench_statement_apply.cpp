// What the register's statement database adds to `statement --apply`: an OFX statement of 100
// checks applied to a fresh copy of a register of 10^4 records, against the database's own
// work for those 100 items (made, and the items claimed in one transaction), best of seven runs
// each. The figure is the database's time as a share of the rest of the run.
//   bench_statement_apply
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "app/commands/commands.h"
#include "bank/store.h"
#include "register/register.h"
#include "runtime/files/dbf.h"

namespace fs = std::filesystem;
using namespace zx;

namespace {

// Seconds on a clock that never steps back; only the difference of two calls means anything.
double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void writeFile(const fs::path& p, const std::string& bytes) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::perror("write");
  ::close(fd);
}

// Cuts as well as widens, because one field of the wrong length would shift every field after it.
std::string padTo(const std::string& s, std::size_t w, bool right) {
  if (s.size() >= w) return s.substr(0, w);
  return right ? std::string(w - s.size(), ' ') + s : s + std::string(w - s.size(), ' ');
}

// 10^4 outstanding checks numbered 1.., 25.00 each, all dated 11/05/24.
std::string registerBytes(std::uint32_t n) {
  dbf::Header h = dbf::makeHeader(reg::fieldSpecs());
  // The header's count has to equal the number of records the loop appends.
  h.count = n;
  std::string out = dbf::headerBytes(h);
  // A record is the blank of an undeleted dBASE record, then number, payee, amount, date, memo and
  // flag: 1 + 6 + 25 + 10 + 8 + 12 + 1 = 63 bytes.
  for (std::uint32_t i = 1; i <= n; ++i)
    out += " " + padTo(std::to_string(i), 6, true) + padTo("PAYEE", 25, false) + "     25.00" +
           "11/05/24" + padTo("B", 12, false) + "F";
  return out + '\x1A';
}

std::string statementOfx(int items) {
  std::string s =
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
      "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX>\n"
      "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20241130"
      "<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS>"
      "<CODE>0<SEVERITY>INFO</STATUS>\n<STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>1<ACCTID>2"
      "<ACCTTYPE>CHECKING</BANKACCTFROM>\n<BANKTRANLIST><DTSTART>20241101<DTEND>20241130\n";
  // Item i names check i * 7, so 100 items reach from check 7 to check 700, all present among the
  // 10^4 records and at the same 25.00. The FITIDs F1, F2, ... keep the items distinct.
  for (int i = 1; i <= items; ++i)
    s += "<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20241110<TRNAMT>-25.00<FITID>F" + std::to_string(i) +
         "<CHECKNUM>" + std::to_string(i * 7) + "<NAME>PAYEE</STMTTRN>\n";
  return s +
         "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>0.00<DTASOF>20241130</LEDGERBAL>\n"
         "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

int quietly(const std::function<int()>& f) {
  // Text still buffered from before must go out now, or it could end up in /dev/null with the
  // output of f.
  std::fflush(stdout);
  // The duplicate keeps the real standard output open so that it can be put back after f.
  int out = ::dup(1), null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  int status = f();
  ::dup2(out, 1);
  ::close(null);
  ::close(out);
  return status;
}

}  // namespace

int main() {
  // mkdtemp writes the final name over the X's, so the template has to be a writable string.
  std::string tmpl = (fs::temp_directory_path() / "zxapply-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  const fs::path reg = dir / "REG.DBF", st = dir / "S.OFX";
  const std::string bytes = registerBytes(10000);
  writeFile(st, statementOfx(100));
  const int runs = 7;
  double apply = 1e100, db = 1e100;
  for (int r = 0; r < runs; ++r) {
    // Each run needs outstanding checks and no database, or it would meet the items the run before
    // had applied. Both steps come before the clock starts.
    writeFile(reg, bytes);
    fs::remove(dir / "REG.ZXS");
    const double t = now();
    if (quietly([&] { return cmd::statement({reg.string(), st.string(), "--apply"}); }) != 0)
      std::fprintf(stderr, "statement --apply failed\n");
    apply = std::min(apply, now() - t);
  }
  for (int r = 0; r < runs; ++r) {
    fs::remove(dir / "REG.ZXS");
    std::vector<bank::StatementDb::Intent> rows;
    // The same items as in the statement: account 2, FITID F1 to F100, checks 7 to 700, and -25.00
    // as -2500 cents.
    for (int i = 1; i <= 100; ++i)
      rows.push_back({"2", "F" + std::to_string(i), std::uint32_t(i * 7), -2500});
    const double t = now();
    auto d = bank::StatementDb::open(reg, true);
    // The answers are dropped; the lookups are made only for the time they take.
    for (const auto& row : rows) (void)d->cleared(row.account, row.item);
    d->claim({}, {}, rows);
    // Destroyed before the clock is read, so that closing the database counts as its work.
    d.reset();
    db = std::min(db, now() - t);
  }
  std::printf("statement --apply, 100 items, 10^4 records: %.4f s\n", apply);
  std::printf("the database's part:                        %.4f s\n", db);
  // The apply time includes the database's, so that is taken off first: 0.010 s and 0.002 s give
  // 0.002 / 0.008 = 0.250.
  std::printf("database / rest of the run:                 %.3f\n", db / (apply - db));
  fs::remove_all(dir);
}
