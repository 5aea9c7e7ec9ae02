// Table services on generated registers of 10^4, 10^5 and 10^6 records, in interleaved rounds
// (ZX_BENCH_ROUNDS, default 7): each figure is the median and range of the ratios to the same
// round's plain read of the file (warm cache). The index builds run in a child process each.
//   bench_tables [max-records [appends]]   (defaults 1000000 and 10000; sizes from ZX_BENCH_FROM,
//                                           or ZX_BENCH_SIZES=4190000,4200000,10000000)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>

#include "runtime/console/console.h"
#include "bench/bench_support.h"
#include "register/register.h"
#include "runtime/files/dbf.h"
#include "runtime/tables/drives.h"
#include "runtime/console/printer.h"
#include "runtime/tables/tables.h"
#include "runtime/console/terminal.h"

namespace fs = std::filesystem;
using namespace zx;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double timed(const std::function<void()>& f) {
  double t = now();
  f();
  return now() - t;
}

std::string padNumber(std::int64_t v, NumberFormat format) {
  const int width = format.width, decimals = format.decimals;
  std::string s = std::to_string(v < 0 ? -v : v);
  if (decimals) {
    if (int(s.size()) <= decimals) s.insert(0, std::size_t(decimals) + 1 - s.size(), '0');
    s.insert(s.size() - decimals, ".");
  }
  if (v < 0) s = "-" + s;
  return std::string(std::max(0, width - int(s.size())), ' ') + s;
}

// The register structure: NO N6, CTO C25, AMT N10.2, DATE C8, MEMO C12, CAN L1.
void generate(const fs::path& path, std::uint32_t n) {
  static const char* memos[] = {"FOOD", "AUTO", "RENT", "UTIL", "MED", "CLOTH", "GIFT", "TRAVEL",
                                "BANK", "CARD", "CASH", "INS",  "TAX", "HOME",  "MISC"};
  dbf::Header h = dbf::makeHeader(reg::fieldSpecs());
  h.count = n;
  std::mt19937 rnd(n);
  std::string out = dbf::headerBytes(h);
  out.reserve(out.size() + std::size_t(n) * 63 + 1);
  for (std::uint32_t i = 1; i <= n; ++i) {
    bool deposit = i % 10 == 0;
    std::string cto = deposit ? " ** DEPOSIT ** " : "PAYEE " + std::to_string(rnd() % 5000);
    out += ' ';
    out += padNumber(deposit ? 0 : i % 1000000, {.width = 6, .decimals = 0});
    out += cto + std::string(25 - cto.size(), ' ');
    out += padNumber(rnd() % 1000000, {.width = 10, .decimals = 2});
    out += "01/02/24";
    std::string memo = memos[rnd() % 15];
    out += memo + std::string(12 - memo.size(), ' ');
    out += rnd() % 3 ? 'T' : 'F';
  }
  out += '\x1A';
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (::write(fd, out.data(), out.size()) != ssize_t(out.size())) std::perror("write");
  ::close(fd);
}

// Runs `f` in a child process; returns its time and its peak resident memory in MB.
std::pair<double, double> inChild(const std::function<void()>& f) {
  int fds[2];
  if (::pipe(fds) != 0) return {0, 0};
  pid_t pid = ::fork();
  if (pid == 0) {
    double t = timed(f);
    if (::write(fds[1], &t, sizeof t) != sizeof t) ::_exit(1);
    ::_exit(0);
  }
  ::close(fds[1]);  // a child that fails leaves the pipe empty: the read ends
  double t = 0;
  if (::read(fds[0], &t, sizeof t) != sizeof t) t = -1;
  ::close(fds[0]);
  int status;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  return {t, static_cast<double>(ru.ru_maxrss) / 1024.0};
}

struct Env {
  fs::path dir;
  Drives drives;
  ScriptedTerminal term;
  Printer printer;
  Console console{term, printer};
  Tables t{drives, PollHook::of(console)};
  explicit Env(const fs::path& d) : dir(d), drives({{'C', d}}) {}
};

}  // namespace

int main(int argc, char** argv) {
  std::uint32_t maxRecords = argc > 1 ? std::uint32_t(std::atol(argv[1])) : 1000000;
  std::string tmpl = (fs::temp_directory_path() / "zxbench-XXXXXX").string();
  fs::path dir = ::mkdtemp(tmpl.data());
  bench::printHeading();
  for (const std::uint32_t n : bench::sizes(maxRecords)) {
    Env e(dir);
    fs::path file = dir / "REG.DBF";
    generate(file, n);
    e.t.use("REG");
    Decimal total;
    std::map<std::string, double> peak;
    auto indexBuild = [&](const char* key) {
      return [&, key] {
        e.t.close();  // the build's own program opens the table (and locks it)
        auto [secs, mb] = inChild([&] {
          Env c(dir);
          c.t.use("REG");
          c.t.indexOn(key, key);
        });
        peak[key] = std::max(peak[key], mb);
        e.t.use("REG");
        return secs;
      };
    };
    const std::vector<bench::Contender> paths = {
        {"tables: USE + GO BOTTOM",
         [&] {
           return timed([&] {
             e.t.use("REG");
             e.t.goBottom();
           });
         }},
        {"tables: SUM AMT FOR NO > 0, a Condition",
         [&] {
           return timed(
               [&] { total = e.t.sum("AMT", [&] { return e.t.number("NO") > Decimal(); }); });
         }},
        {"tables: SUM AMT FOR NO > 0, field tests",
         [&] { return timed([&] {
                 total = e.t.sum("AMT", {{FieldTest::kPositive, "NO"}});
               }); }},
        {"tables: SUM AMT FOR !CAN .AND. NO > 0",
         [&] {
           return timed([&] {
             total = e.t.sum("AMT", {{FieldTest::kFalse, "CAN"}, {FieldTest::kPositive, "NO"}});
           });
         }},
        {"tables: INDEX ON NO", indexBuild("NO")},
        {"tables: INDEX ON MEMO", indexBuild("MEMO")},
    };
    std::vector<bench::Ratios> out = bench::interleave(file, paths, bench::rounds(7));
    for (const bench::Ratios& r : out) {
      char note[64] = "";
      for (const char* key : {"NO", "MEMO"})
        if (r.name == std::string("tables: INDEX ON ") + key)
          std::snprintf(note, sizeof note, "peak %.1f MB (%.1f bytes a key)", peak[key],
                        peak[key] * 1e6 / n);
      bench::printRatios(r, n, note);
    }
    e.t.use("REG", "NO");
    std::mt19937 rnd(7);
    const int lookups = 10000;
    double seek = timed([&] {
      for (int i = 0; i < lookups; ++i)
        e.t.seek(Decimal::fromUnits(1 + rnd() % 999999, {.width = 6, .decimals = 0}));
    });
    std::printf("%-40s %9u %10.3f us\n", "tables: SEEK (one lookup)", n, seek / lookups * 1e6);
    e.t.close();
  }

  // APPEND BLANK + REPLACE of 10^4 records, on an empty register and on one of 10^6: the
  // per-record cost at 10^6 is shown as a ratio to the cost at 0 (it should stay near 1).
  const int appends = argc > 2 ? std::atoi(argv[2]) : 10000;
  double atZero = 0;
  for (std::uint32_t start : {0u, maxRecords}) {
    if (appends == 0) break;
    Env e(dir);
    fs::path file = dir / "APP.DBF";
    generate(file, start);
    e.t.use("APP");
    double secs = timed([&] {
      for (int i = 0; i < appends; ++i) {
        e.t.appendBlank();
        e.t.replace({{"NO", Decimal::fromUnits(i, {.width = 6, .decimals = 0})},
                     {"CTO", std::string("PAYEE")},
                     {"AMT", Decimal::fromUnits(1250, {.width = 10, .decimals = 2})},
                     {"DATE", std::string("01/02/24")},
                     {"MEMO", std::string("FOOD")},
                     {"CAN", false}});
      }
    });
    double per = secs / appends;
    if (start == 0) atZero = per;
    std::printf("%-34s %8u %12.6f s %10.2fx  %s\n", "APPEND BLANK+REPLACE, per record", start, per,
                per / atZero, "(x the per-record cost at 0 records; 3 fdatasyncs each)");
  }
  fs::remove_all(dir);
  return 0;
}
