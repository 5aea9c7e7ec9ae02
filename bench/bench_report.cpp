// bench_report [SIZES...]: the reporting actions on generated registers (default 10^4, 10^5,
// 10^6 records), each printed beside one plain sequential read of the same file:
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

#include "register/register.h"
#include "runtime/dbf.h"
#include "runtime/runtime.h"

namespace fs = std::filesystem;
using namespace zx;

namespace {

// A register of `n` records written in one go: mostly checks over fifteen memo keys, every
// tenth a deposit, every third canceled.
void writeRegister(const fs::path& path, std::int64_t n) {
  std::vector<dbf::FieldSpec> specs;
  for (const reg::FieldDef& f : reg::fields())
    specs.push_back({std::string(f.name), f.type, f.width, f.decimals});
  dbf::Header h = dbf::makeHeader(specs);
  h.count = static_cast<std::uint32_t>(n);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string head = dbf::headerBytes(h);
  head.replace(1, 7, dbf::dateAndCount(h.year, h.month, h.day, h.count));
  out << head;
  static const char* const memos = "ABCDFGHILMPTUXZ";
  std::string rec;
  for (std::int64_t i = 1; i <= n; ++i) {
    const bool isDeposit = i % 10 == 0;
    rec.assign(" ");
    rec += Decimal::integer(isDeposit ? 0 : i, reg::kNoWidth).display();
    rec += padRight(isDeposit ? reg::kDepositMarker : "PAYEE " + std::to_string(i % 997),
                    reg::kCtoWidth);
    rec += reg::amount(100 + (i * 37) % 100000).display();
    rec += "03/05/24";
    rec += padRight(std::string(1, memos[i % 15]), reg::kMemoWidth);
    rec += i % 3 == 0 ? "T" : "F";
    out << rec;
  }
  out << '\x1A';
}

double seconds(const std::function<void()>& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One plain sequential read of the whole file, as the reference.
double plainRead(const fs::path& path) {
  return seconds([&] {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf(1 << 16);
    std::size_t total = 0;
    while (in.read(buf.data(), buf.size()) || in.gcount() > 0) total += in.gcount();
    if (total == 0) std::abort();
  });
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
    writeRegister(file, n);
    const double read = plainRead(file);

    ScriptedTerminal terminal;
    RuntimeOptions options;
    options.drives = {{'C', dir}};
    options.printer = "/dev/null";
    Runtime rt(terminal, options);
    Tables& t = rt.tables;
    Console& c = rt.console;
    t.use("BENCH");

    const double sum2 = seconds([&] {
      Decimal OUTSTAND = t.sum(reg::AMT, [&] { return !t.logical(reg::CAN) && reg::isCheck(t); });
      Decimal T_OUT = t.sum(reg::AMT, [&] { return !t.logical(reg::CAN) && reg::isDeposit(t); });
      if (OUTSTAND.isNegative() || T_OUT.isNegative()) std::abort();
    });
    const long peakPasses = peakKiB();
    const double index = seconds([&] { t.indexOn(reg::MEMO, reg::kMemoIndex); });
    const double report = seconds([&] {
      c.setPrint(true);
      t.reportForm(reg::kReportForm, "BENCH", [&] { return reg::isCheckOrCharge(t); });
      c.setPrint(false);
    });
    t.use("BENCH");
    const double list = seconds([&] { t.list(Scope::all()); });
    t.close();

    std::printf("%9lld %10.4f %8.2f %8.2f %8.2f %8.2f %10ld / %ld\n", static_cast<long long>(n),
                read, sum2 / read, index / read, report / read, list / read, peakPasses, peakKiB());
    std::fflush(stdout);
  }
  fs::remove_all(dir);
  return 0;
}
