// The companion commands, each run as the real program (a process), on generated registers of
// 10^4, 10^5 and 10^6 records with their two index files, in interleaved rounds
// (ZX_BENCH_ROUNDS, default 5): each figure is the median and range of the ratios to the same
// round's plain read of the register (warm cache). Output goes to /dev/null. The statement's
// items are outstanding checks and deposits of the register, so they match.
//   bench_commands [max-records [only]]   (default 1000000; `only`: commands whose name holds it;
//                                          sizes from ZX_BENCH_FROM)
// The program is the one beside this one's folder (build/zorbix), or ZORBIX. With
// ZX_BENCH_KEEP=DIR the files are made in DIR and left there (for profiles of one command).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "app/cli.h"
#include "app/commands/commands.h"
#include "bench/bench_support.h"
#include "register/register.h"
#include "runtime/files/dbf.h"
#include "runtime/files/ndx.h"

namespace fs = std::filesystem;
using namespace zx;

namespace {

std::string padLeft(const std::string& s, std::size_t w) {
  return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}
std::string padRight(const std::string& s, std::size_t w) {
  return s.size() >= w ? s.substr(0, w) : s + std::string(w - s.size(), ' ');
}

// A register of n records: checks numbered in order, every tenth a deposit, dates moving
// forward a day every 30 records (in 1970-1999); and its two index files. Returns a CSV
// statement of about 10^4 of its outstanding items, as the bank shows them.
std::string generate(const fs::path& dir, std::uint32_t n) {
  std::string csv = "Date,Amount,Check\n";
  const std::uint32_t every = std::max<std::uint32_t>(1, n / 30000);
  std::uint32_t outstanding = 0;
  static const char* memos[] = {"A", "B", "C", "F", "U", "T", "X", "H", "Z", "$", "GIFT"};
  dbf::Header h = dbf::makeHeader(reg::fieldSpecs());
  h.count = n;
  std::mt19937 rnd(n);
  std::string out = dbf::headerBytes(h);
  ndx::Keys no, memo;
  memo.type = ndx::KeyType::kCharacter;
  memo.keyLength = 12;
  for (std::uint32_t i = 1; i <= n; ++i) {
    bool deposit = i % 10 == 0;
    std::int64_t number = deposit ? 0 : 1 + (i % 999999);
    std::string m = padRight(memos[rnd() % 11], 12);
    std::uint32_t day = i / 30;
    char date[16];
    const unsigned month = 1 + day / 28 % 12, mday = 1 + day % 28, year = 70 + day / 336 % 30;
    std::snprintf(date, sizeof date, "%02u/%02u/%02u", month, mday, year);
    std::int64_t cents = rnd() % 1000000;
    char amt[16];
    std::snprintf(amt, sizeof amt, "%7lld.%02lld", (long long)(cents / 100),
                  (long long)(cents % 100));
    out += ' ';
    out += padLeft(std::to_string(number), 6);
    out += padRight(deposit ? " ** DEPOSIT ** " : "PAYEE " + std::to_string(rnd() % 5000), 25);
    out += amt;
    out += date;
    out += m;
    const bool canceled = rnd() % 3 != 0;
    out += canceled ? 'T' : 'F';
    if (!canceled && outstanding++ % every == 0) {
      char line[64];
      std::snprintf(line, sizeof line, "19%02u-%02u-%02u,%s%lld.%02lld,%s\n", year, month, mday,
                    deposit ? "" : "-", (long long)(cents / 100), (long long)(cents % 100),
                    deposit ? "" : std::to_string(number).c_str());
      csv += line;
    }
    no.bytes += ndx::numericKey(double(number));
    memo.bytes += m;
  }
  out += '\x1A';
  auto write = [](const fs::path& p, const std::string& bytes) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::perror("write");
    ::close(fd);
  };
  write(dir / "REG.DBF", out);
  write(dir / "REG.NDX", ndx::build(no, ndx::sortedOrder(no), "NO"));
  write(dir / "MEMONDX.NDX", ndx::build(memo, ndx::sortedOrder(memo), "MEMO"));
  write(dir / "S.CSV", csv);
  return csv;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t maxRecords = argc > 1 ? std::uint32_t(std::atol(argv[1])) : 1000000;
  const char* given = std::getenv("ZORBIX");
  const std::string program =
      given ? std::string(given)
            : (fs::absolute(argv[0]).parent_path().parent_path() / "zorbix").string();
  std::string tmpl = (fs::temp_directory_path() / "zxbench-XXXXXX").string();
  const char* keep = std::getenv("ZX_BENCH_KEEP");
  if (keep) fs::create_directories(keep);
  fs::path dir = keep ? fs::path(keep) : fs::path(::mkdtemp(tmpl.data()));
  const std::string reg = (dir / "REG.DBF").string();
  bench::printHeading();
  for (std::uint32_t n = bench::firstSize(); n <= maxRecords; n *= 10) {
    const std::string csv = generate(dir, n);
    // The same file alone in a folder of its own (a second name of it: the same cached pages).
    const fs::path bare = dir / "bare" / "REG.DBF";
    fs::create_directories(bare.parent_path());
    fs::remove(bare);
    fs::create_hard_link(reg, bare);
    const std::size_t items = std::size_t(std::count(csv.begin(), csv.end(), '\n')) - 1;
    struct Cmd {
      std::string name;
      std::vector<std::string> args;
      int status;  // what the command ends with on this register
    };
    const std::string statementName = "command: statement (" + std::to_string(items) + " items)";
    const std::vector<Cmd> cmds = {
        {"command: export --format csv", {"export", reg}, 0},
        {"command: export --format qif", {"export", reg, "--format", "qif"}, 0},
        {"command: export --format ledger", {"export", reg, "--format", "ledger"}, 0},
        {"command: verify (no index files)", {"verify", bare.string()}, 0},
        {"command: verify (both index files)", {"verify", reg}, 0},
        {"command: numbers", {"numbers", reg}, 1},  // the deposits leave gaps
        {"command: chart --format csv", {"chart", reg, "--format", "csv"}, 0},
        {"command: chart --format svg", {"chart", reg, "--format", "svg"}, 0},
        {"command: help (the start of any command)", {"help"}, 0},
        {statementName, {"statement", reg, (dir / "S.CSV").string()}, 0},
    };
    std::vector<bench::Contender> paths;
    std::vector<std::vector<std::string>> argvs(cmds.size());
    for (std::size_t i = 0; i < cmds.size(); ++i) {
      const Cmd& c = cmds[i];
      if (argc > 2 && c.name.find(argv[2]) == std::string::npos) continue;
      argvs[i] = {program};
      argvs[i].insert(argvs[i].end(), c.args.begin(), c.args.end());
      paths.push_back({c.name, [&, i] { return bench::runProcess(argvs[i], cmds[i].status); }});
    }
    std::vector<bench::Ratios> out = bench::interleave(reg, paths, bench::rounds(5));
    for (const bench::Ratios& r : out) {
      std::size_t i = 0;
      while (cmds[i].name != r.name) ++i;
      char note[64];
      const long kib = bench::peakKiBOf(argvs[i], dir / "peak.txt");
      std::snprintf(note, sizeof note, "peak %.1f MB", double(kib) / 1024);
      bench::printRatios(r, n, note);
    }
  }
  if (!keep) fs::remove_all(dir);
}
