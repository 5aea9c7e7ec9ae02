// bench_startup [ZORBIX] [SIZES...]: the real program on a pseudo-terminal of 80 x 25, timed
//   first    from the start to the first screen (the title and notice, waiting for a key)
//   open     from the command-file drive answer to the main menu: USE of the register and the
//            menu drawn (default 10^4, 10^5, 10^6 records)
// each the median of five runs, printed as a ratio to the best of five plain read() loops of
// the register file.
// ZORBIX defaults to the program beside this one's folder (build/zorbix).
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "register/register.h"
#include "runtime/dbf.h"

namespace fs = std::filesystem;
using namespace zx;
using bench::Clock;
using bench::median;
using bench::seconds;
using bench::Session;

namespace {

void writeRegister(const fs::path& path, std::uint32_t n) {
  const std::vector<dbf::FieldSpec> specs = reg::fieldSpecs();
  dbf::Header h = dbf::makeHeader(specs);
  h.count = n;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string head = dbf::headerBytes(h);
  head.replace(1, 7, dbf::dateAndCount(h.year, h.month, h.day, h.count));
  out << head;
  std::string rec;
  for (std::uint32_t i = 1; i <= n; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, " %6u%-25s%10s%-8s%-12s%c", i % 999999, "PAYEE", "12.50",
                  "01/02/26", "F", i % 3 ? 'F' : 'T');
    out.write(line, std::streamsize(h.recordLength));
  }
  out.put(0x1A);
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
  fs::path dir = fs::temp_directory_path() / ("zxbench-startup-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::printf("%10s %12s %12s %12s %10s %10s\n", "records", "plain read", "first screen",
              "open+menu", "first/read", "open/read");
  for (std::uint32_t n : sizes) {
    fs::path file = dir / "CHECKS.DBF";
    writeRegister(file, n);
    std::vector<double> reads, firsts, opens;
    for (int run = 0; run < 5; ++run) {
      reads.push_back(bench::plainRead(file));
      auto t0 = Clock::now();
      Session s(program, dir);
      if (!s.waitFor("continue...")) return std::fprintf(stderr, "no first screen\n"), 1;
      firsts.push_back(seconds(Clock::now() - t0));
      s.type("\r");
      if (!s.waitFor("listing")) return std::fprintf(stderr, "no name question\n"), 1;
      s.type("checks\r");
      if (!s.waitFor("command")) return std::fprintf(stderr, "no drive question\n"), 1;
      auto t1 = Clock::now();
      s.type("\r");
      if (!s.waitFor("DESIRED")) return std::fprintf(stderr, "no menu\n"), 1;
      opens.push_back(seconds(Clock::now() - t1));
      s.type("0");
      s.finish();
    }
    double r = median(reads), f = median(firsts), o = median(opens);
    std::printf("%10u %10.4f s %10.4f s %10.4f s %10.1f %10.1f\n", n, r, f, o, f / r, o / r);
  }
  fs::remove_all(dir);
  return 0;
}
