// bench_program [ZORBIX] [SIZES...]: the real program on an 80 x 25 pseudo-terminal, timed as a
// user waits for it, on generated registers (default 10^4, 10^5, 10^6 records):
//   balance  from the key "5" at the menu to the statement question (the two SUM passes)
//   index    from the key "6" to the title question (INDEX ON MEMO)
//   report   from the answer to the form-feed question to the closing prompt: the activity
//            report written to a printer file
// each the best of five runs (the median beside it), as a ratio to the best of five plain
// read() loops of the register file; and the program's peak memory, one fresh program for the
// balance runs and one for the report runs of each size.
// ZORBIX defaults to the program beside this one's folder (build/zorbix).
#include <cctype>

#include "bench/bench_support.h"

namespace fs = std::filesystem;
using namespace zx;
using namespace zx::bench;

namespace {

struct Runs {
  std::vector<double> times;
  double best() const { return *std::min_element(times.begin(), times.end()); }
};

bool toMenu(Session& s) {
  return s.waitFor("continue...") && (s.type("\r"), s.waitFor("database name")) &&
         (s.type("checks\r"), s.waitFor("command files")) && (s.type("\r"), s.waitFor("DESIRED"));
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = fs::absolute(argv[0]).parent_path().parent_path() / "zorbix";
  std::vector<std::uint32_t> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::isdigit(static_cast<unsigned char>(argv[i][0])))
      sizes.push_back(std::uint32_t(std::strtoul(argv[i], nullptr, 10)));
    else
      program = fs::absolute(argv[i]);
  }
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  const fs::path data = fs::path(program).parent_path() / "data";
  fs::path dir = fs::temp_directory_path() / ("zxbench-program-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const char* f : {"CCHRPORT.FRM", "CHKSHELL.DBF"})
    fs::copy_file(data / f, dir / f, fs::copy_options::overwrite_existing);
  const fs::path printer = dir / "PRINTER.TXT";
  const std::vector<std::pair<std::string, std::string>> env = {{"ZORBIX_PRINTER", printer}};

  std::printf("%9s %10s | %-22s | %-22s | %-22s | %s\n", "records", "read", "balance best/median",
              "index best/median", "report best/median", "peak KiB balance/report");
  for (std::uint32_t n : sizes) {
    writeRegister(dir / "CHECKS.DBF", n);
    const double read = plainRead(dir / "CHECKS.DBF");
    Runs balance, index, report;
    long peakBalance = 0, peakReport = 0;
    {
      Session s(program, dir, env);
      if (!toMenu(s)) return 1;
      for (int run = 0; run < 5; ++run) {
        auto t0 = Clock::now();
        s.type("5");
        if (!s.waitFor("ENTER ENDING BALANCE FROM BANK STATEMENT")) return 1;
        balance.times.push_back(seconds(Clock::now() - t0));
        s.type("0\r");
        if (!s.waitFor("RETURN TO THE MENU")) return 1;
        s.type(" ");
        if (!s.waitFor("DESIRED")) return 1;
      }
      s.type("0");
      peakBalance = s.finish();
    }
    {
      Session s(program, dir, env);
      if (!toMenu(s)) return 1;
      for (int run = 0; run < 5; ++run) {
        std::ofstream(printer, std::ios::trunc).close();
        auto t0 = Clock::now();
        s.type("6");
        if (!s.waitFor("Enter Report Title")) return 1;
        index.times.push_back(seconds(Clock::now() - t0));
        s.type("BENCH\r");
        if (!s.waitFor("(P/S) ?")) return 1;
        s.type("p");
        if (!s.waitFor("Form Feed before printing starts (Y/N) ?")) return 1;
        auto t1 = Clock::now();
        s.type("n");
        if (!s.waitFor("return to the Main Menu")) return 1;
        report.times.push_back(seconds(Clock::now() - t1));
        s.type(" ");
        if (!s.waitFor("DESIRED")) return 1;
      }
      s.type("0");
      peakReport = s.finish();
    }
    auto cell = [&](const Runs& r) {
      static char b[4][64];
      static int k = 0;
      char* out = b[k++ % 4];
      std::snprintf(out, 64, "%7.1fx / %7.1fx", r.best() / read, median(r.times) / read);
      return out;
    };
    std::printf("%9u %8.2fms | %-22s | %-22s | %-22s | %ld / %ld\n", n, read * 1e3, cell(balance),
                cell(index), cell(report), peakBalance, peakReport);
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return 0;
}
