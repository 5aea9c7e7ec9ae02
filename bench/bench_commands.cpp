// The companion commands on generated registers of 10^4, 10^5 and 10^6 records, each figure a
// ratio to the best of five plain sequential reads of the same file (warm cache). Output goes to
// /dev/null. Peak memory is measured in a child process per command at the largest size.
//   bench_commands [max-records [only]]   (default 1000000; `only`: commands whose name holds it)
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
#include "runtime/dbf.h"
#include "runtime/ndx.h"

namespace fs = std::filesystem;
using namespace zx;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double best(int n, const std::function<void()>& f) {
  double b = 1e100;
  for (int i = 0; i < n; ++i) {
    double t = now();
    f();
    b = std::min(b, now() - t);
  }
  return b;
}

std::string padLeft(const std::string& s, std::size_t w) {
  return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}
std::string padRight(const std::string& s, std::size_t w) {
  return s.size() >= w ? s.substr(0, w) : s + std::string(w - s.size(), ' ');
}

// A register of n records: checks numbered in order, every tenth a deposit, dates moving
// forward a day every 30 records; and its two index files.
void generate(const fs::path& dir, std::uint32_t n) {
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
    std::snprintf(date, sizeof date, "%02u/%02u/%02u", 1 + day / 28 % 12, 1 + day % 28,
                  (70 + day / 336) % 100);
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
    out += rnd() % 3 ? 'T' : 'F';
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
}

// The command with its standard output (and messages) sent to /dev/null.
int quietly(const std::function<int()>& f) {
  std::fflush(stdout);
  int out = ::dup(1), err = ::dup(2), null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::dup2(null, 2);
  int status = f();
  std::fflush(stdout);
  ::dup2(out, 1);
  ::dup2(err, 2);
  ::close(null);
  ::close(out);
  ::close(err);
  return status;
}

// Peak resident memory (MB) of one run in a child process.
double peakMemory(const std::function<int()>& f) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(quietly(f));
  int status;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  return ru.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t maxRecords = argc > 1 ? std::uint32_t(std::atol(argv[1])) : 1000000;
  std::string tmpl = (fs::temp_directory_path() / "zxbench-XXXXXX").string();
  fs::path dir = ::mkdtemp(tmpl.data());
  const std::string reg = (dir / "REG.DBF").string();
  std::printf("%-30s %8s %12s %12s %10s\n", "command", "records", "time", "x plain read",
              "peak MB");
  for (std::uint32_t n = 10000; n <= maxRecords; n *= 10) {
    generate(dir, n);
    // The statement names its items as the bank would: each record's own amount, signed, its
    // date and its check number, so that the matching is timed too.
    std::string csv = "Date,Amount,Check\n";
    const std::uint32_t step = std::max<std::uint32_t>(1, n / 10000);
    cli::Register(reg, false).forEach([&](const cli::Record& r) {
      if ((r.recno - 1) % step || !r.no || !r.cents) return;
      const auto day = cli::registerDate(r.date);
      if (!day) return;
      csv += cli::isoDate(*day) + "," + cli::money(r.isCheck() ? -*r.cents : *r.cents) + "," +
             (r.isCheck() ? std::to_string(*r.no) : "") + "\n";
    });
    {
      int fd = ::open((dir / "S.CSV").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (::write(fd, csv.data(), csv.size()) != ssize_t(csv.size())) std::perror("write");
      ::close(fd);
    }
    const double plain = bench::plainRead(reg);
    std::printf("%-30s %8u %10.6f s %12.2f\n", "plain sequential read", n, plain, 1.0);
    struct Cmd {
      const char* name;
      std::function<int()> run;
    } cmds[] = {
        {"export --format csv", [&] { return cmd::exportRegister({reg}); }},
        {"export --format qif",
         [&] {
           return cmd::exportRegister({reg, "--format", "qif"});
         }},
        {"export --format ledger",
         [&] {
           return cmd::exportRegister({reg, "--format", "ledger"});
         }},
        {"verify (no index files)",
         [&] {
           fs::rename(dir / "REG.NDX", dir / "REG.NDX.off");
           fs::rename(dir / "MEMONDX.NDX", dir / "MEMONDX.NDX.off");
           int s = cmd::verify({reg});
           fs::rename(dir / "REG.NDX.off", dir / "REG.NDX");
           fs::rename(dir / "MEMONDX.NDX.off", dir / "MEMONDX.NDX");
           return s;
         }},
        {"verify (both index files)", [&] { return cmd::verify({reg}); }},
        {"numbers", [&] { return cmd::numbers({reg}); }},
        {"statement (10^4 items)",
         [&] {
           return cmd::statement({reg, (dir / "S.CSV").string()});
         }},
    };
    for (const Cmd& c : cmds) {
      if (argc > 2 && std::string(c.name).find(argv[2]) == std::string::npos) continue;
      double t = best(n >= 1000000 ? 3 : 5, [&] { quietly(c.run); });
      std::string mem = n == maxRecords ? std::to_string(peakMemory(c.run)).substr(0, 5) : "";
      std::printf("%-30s %8u %10.6f s %12.2f %10s\n", c.name, n, t, t / plain, mem.c_str());
    }
  }
  fs::remove_all(dir);
}
