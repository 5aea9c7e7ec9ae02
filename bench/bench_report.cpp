// bench_report [SIZES...]: the reporting actions on generated registers (default 10^4, 10^5,
// 10^6 records), each printed as a ratio to the best of five plain read() loops of the file:
//   sum2    the balance inquiry's two SUM passes
//   index   INDEX ON MEMO, as the activity report builds it
//   report  REPORT FORM over the checks and charges in memo order, to a printer on /dev/null
//   list    LIST of every record to the virtual screen (scripted terminal)
// and the peak resident size after the passes and at the end (the index build sorts its keys in
// memory; the passes, the report and the listing stream).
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
#include "runtime/dbf.h"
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

  std::printf("%9s %10s %8s %8s %8s %8s %10s\n", "records", "read(s)", "sum2", "index", "report",
              "list", "peak after sum2 / all (KiB)");
  for (std::int64_t n : sizes) {
    const fs::path file = dir / "BENCH.DBF";
    bench::writeRegister(file, n);
    const double read = bench::plainRead(file);

    ScriptedTerminal terminal;
    RuntimeOptions options;
    options.drives = {{'C', dir}};
    options.printer = "/dev/null";
    Runtime rt(terminal, options);
    Tables& t = rt.tables;
    Console& c = rt.console;
    t.use("BENCH");

    const double sum2 = seconds([&] {
      Decimal OUTSTAND = t.sum(reg::AMT, {reg::kOutstanding, reg::kCheck});
      Decimal T_OUT = t.sum(reg::AMT, {reg::kOutstanding, reg::kDeposit});
      if (OUTSTAND.isNegative() || T_OUT.isNegative()) std::abort();
    });
    const long peakPasses = peakKiB();
    const double index = seconds([&] { t.indexOn(reg::MEMO, reg::kMemoIndex); });
    const double report = seconds([&] {
      c.setPrint(true);
      rt.listing.reportForm(reg::kReportForm, "BENCH", [&] { return reg::isCheckOrCharge(t); });
      c.setPrint(false);
    });
    t.use("BENCH");
    const double list = seconds([&] { rt.listing.list(Scope::all()); });
    t.close();

    std::printf("%9lld %10.4f %8.2f %8.2f %8.2f %8.2f %10ld / %ld\n", static_cast<long long>(n),
                read, sum2 / read, index / read, report / read, list / read, peakPasses, peakKiB());
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return 0;
}
