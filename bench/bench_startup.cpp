// bench_startup [ZORBIX] [SIZES...]: the real program's start-up, on generated registers
// (default 10^4, 10^5, 10^6 records):
//   first screen  from the start on an 80 x 25 pseudo-terminal to the title and notice
//   open + menu   from the command-file drive answer to the main menu: USE of the register
//                 and the menu drawn
//   help          `zorbix help` run as a process to its end (a companion command's start)
// in interleaved rounds (ZX_BENCH_ROUNDS, default 9), each ratio to the same round's plain read
// of the register.
// ZORBIX defaults to the program beside this one's folder (build/zorbix).
#include <cctype>

#include "bench/bench_support.h"

namespace fs = std::filesystem;
using namespace zx;
using namespace zx::bench;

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
  printHeading();
  for (std::uint32_t n : sizes) {
    const fs::path file = dir / "CHECKS.DBF";
    writeRegister(file, n);
    std::unique_ptr<Session> s;
    const std::vector<Contender> paths = {
        {"start: first screen",
         [&] {
           auto t0 = Clock::now();
           s = std::make_unique<Session>(program, dir);
           return s->waitFor("continue...") ? seconds(Clock::now() - t0) : -1.0;
         }},
        {"start: open + menu",
         [&] {
           s->type("\r");
           if (!s->waitFor("listing")) return -1.0;
           s->type("checks\r");
           if (!s->waitFor("command")) return -1.0;
           auto t0 = Clock::now();
           s->type("\r");
           if (!s->waitFor("DESIRED")) return -1.0;
           const double t = seconds(Clock::now() - t0);
           s->type("0");
           s->finish();
           s.reset();
           return t;
         }},
        {"start: help",
         [&] {
           return runProcess({program, "help"});
         }},
    };
    std::vector<Ratios> out = interleave(file, paths, rounds(9));
    for (const Ratios& r : out) printRatios(r, n);
  }
  fs::remove_all(dir);
  return 0;
}
