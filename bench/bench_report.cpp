// bench_report [SIZES...]: the reporting actions on generated registers (default 10^4, 10^5,
// 10^6 records):
//   sums    the balance inquiry's totals (one pass)
//   index   INDEX ON MEMO, as the activity report builds it
//   report  REPORT FORM over the checks and charges in memo order, to a printer file
//   list    LIST of every record to the virtual screen (scripted terminal)
// in interleaved rounds (ZX_BENCH_ROUNDS, default 7), each ratio to the same round's plain read;
// and the peak resident size after the passes and at the end (the index build sorts its keys in
// memory; the passes, the report and the listing stream). ZX_BENCH_KEEP=DIR leaves each size's
// printer file in DIR (PRINTER-N.TXT: the last round's report over N records), to compare the
// bytes of two builds.
#include <sys/resource.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "register/register.h"
#include "runtime/files/dbf.h"
#include "runtime/runtime.h"

namespace fs = std::filesystem;
using namespace zx;

namespace {

double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

long peakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::int64_t> sizes = {10000, 100000, 1000000};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  }
  const fs::path dir = fs::temp_directory_path() / ("zx_bench_report_" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The program's own report form, from the build's data folder (beside this program or one
  // folder up).
  const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path();
  fs::path form = exe / "data" / "CCHRPORT.FRM";
  if (!fs::exists(form)) form = exe.parent_path() / "data" / "CCHRPORT.FRM";
  fs::copy_file(form, dir / "CCHRPORT.FRM", fs::copy_options::overwrite_existing);

  bench::printHeading();
  for (std::int64_t n : sizes) {
    const fs::path file = dir / "BENCH.DBF";
    bench::writeRegister(file, n);
    const fs::path printer = dir / "PRINTER.TXT";

    ScriptedTerminal terminal;
    RuntimeOptions options;
    options.drives = {{'C', dir}};
    options.printer = printer.string();
    Runtime rt(terminal, options);
    Tables& t = rt.tables;
    Console& c = rt.console;
    t.use("BENCH");
    long peakPasses = 0;
    const std::vector<bench::Contender> paths = {
        {"tables: the balance inquiry's totals",
         [&] {
           return seconds([&] {
             const std::vector<Decimal> totals = t.sums(
                 reg::AMT, {{reg::kOutstanding, reg::kCheck}, {reg::kOutstanding, reg::kDeposit}});
             if (totals[0].isNegative() || totals[1].isNegative()) std::abort();
             peakPasses = std::max(peakPasses, peakKiB());
           });
         }},
        {"tables: INDEX ON MEMO (report's)",
         [&] { return seconds([&] { t.indexOn(reg::MEMO, reg::kMemoIndex); }); }},
        {"listing: report to a printer file",
         [&] {
           fs::resize_file(printer, 0);
           return seconds([&] {
             c.setPrint(true);
             rt.listing.reportForm(reg::kReportForm, "BENCH", {reg::kCheckOrCharge});
             c.setPrint(false);
           });
         }},
        {"listing: LIST to the screen",
         [&] {
           t.use("BENCH");
           return seconds([&] { rt.listing.list(Scope::all()); });
         }},
    };
    std::ofstream(printer).close();
    std::vector<bench::Ratios> out = bench::interleave(file, paths, bench::rounds(7));
    if (const char* keep = std::getenv("ZX_BENCH_KEEP")) {
      fs::create_directories(keep);
      fs::copy_file(printer, fs::path(keep) / ("PRINTER-" + std::to_string(n) + ".TXT"),
                    fs::copy_options::overwrite_existing);
    }
    t.close();
    char note[96];
    std::snprintf(note, sizeof note, "peak %ld KiB", peakPasses);
    bench::printRatios(out[0], std::uint64_t(n), note);
    for (std::size_t i = 1; i < out.size(); ++i) bench::printRatios(out[i], std::uint64_t(n));
    std::snprintf(note, sizeof note, "peak of all %ld KiB", peakKiB());
    std::printf("%s\n", note);
  }
  fs::remove_all(dir);
  return 0;
}
