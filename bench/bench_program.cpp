// bench_program [ZORBIX] [SIZES...]: the real program on an 80 x 25 pseudo-terminal, timed as a
// user waits for it, on generated registers (default 10^4, 10^5, 10^6 records):
//   balance  from the key "5" at the menu to the statement question (the inquiry's totals)
//   index    from the key "6" to the title question (INDEX ON MEMO)
//   report   from the answer to the form-feed question to the closing prompt: the activity
//            report written to a printer file
// in interleaved rounds (ZX_BENCH_ROUNDS, default 7): each round reads the register once as the
// reference and runs each path once; printed as the median and range of the per-round ratios.
// One program runs the balance rounds and another the report rounds; their peak memory is shown.
// ZORBIX defaults to the program beside this one's folder (build/zorbix).
#include <cctype>

#include "bench/bench_support.h"

namespace fs = std::filesystem;
using namespace zx;
using namespace zx::bench;

namespace {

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
  // A folder for each program: the balance's and the report's (a register is open in one
  // program at a time).
  const fs::path top =
      fs::temp_directory_path() / ("zxbench-program-" + std::to_string(::getpid()));
  const fs::path dirB = top / "balance", dirR = top / "report";
  for (const fs::path& dir : {dirB, dirR}) {
    fs::create_directories(dir);
    for (const char* f : {"CCHRPORT.FRM", "CHKSHELL.DBF"})
      fs::copy_file(data / f, dir / f, fs::copy_options::overwrite_existing);
  }
  const fs::path printer = dirR / "PRINTER.TXT";
  const std::vector<std::pair<std::string, std::string>> env = {{"ZORBIX_PRINTER", printer}};

  printHeading();
  for (std::uint32_t n : sizes) {
    writeRegister(dirB / "CHECKS.DBF", n);
    writeRegister(dirR / "CHECKS.DBF", n);
    Session balanceRuns(program, dirB, env), reportRuns(program, dirR, env);
    if (!toMenu(balanceRuns) || !toMenu(reportRuns)) return 1;
    Session& b = balanceRuns;
    Session& r = reportRuns;
    const std::vector<Contender> paths = {
        {"program: balance inquiry",
         [&] {
           auto t0 = Clock::now();
           b.type("5");
           if (!b.waitFor("ENTER ENDING BALANCE FROM BANK STATEMENT")) return -1.0;
           const double t = seconds(Clock::now() - t0);
           b.type("0\r");
           if (!b.waitFor("RETURN TO THE MENU")) return -1.0;
           b.type(" ");
           return b.waitFor("DESIRED") ? t : -1.0;
         }},
        // The index build leaves the program at the form-feed question, where the report's
        // time starts.
        {"program: INDEX ON MEMO",
         [&] {
           std::ofstream(printer, std::ios::trunc).close();
           auto t0 = Clock::now();
           r.type("6");
           if (!r.waitFor("Enter Report Title")) return -1.0;
           const double t = seconds(Clock::now() - t0);
           r.type("BENCH\r");
           if (!r.waitFor("(P/S) ?")) return -1.0;
           r.type("p");
           return r.waitFor("Form Feed before printing starts (Y/N) ?") ? t : -1.0;
         }},
        {"program: report to a printer file",
         [&] {
           auto t0 = Clock::now();
           r.type("n");
           if (!r.waitFor("return to the Main Menu")) return -1.0;
           const double t = seconds(Clock::now() - t0);
           r.type(" ");
           return r.waitFor("DESIRED") ? t : -1.0;
         }},
    };
    std::vector<Ratios> out = interleave(dirB / "CHECKS.DBF", paths, rounds(7));
    b.type("0");
    r.type("0");
    char note[96];
    std::snprintf(note, sizeof note, "peak %ld KiB", b.finish());
    printRatios(out[0], n, note);
    printRatios(out[1], n);
    std::snprintf(note, sizeof note, "peak %ld KiB", r.finish());
    printRatios(out[2], n, note);
  }
  fs::remove_all(top);
  return 0;
}
