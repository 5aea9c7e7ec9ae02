// What the benchmarks share: the reference (the best of five plain read() loops over the
// same file), the generated register, and the real program on a pseudo-terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "register/register.h"
#include "runtime/files/dbf.h"

namespace zx::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The seconds `f` takes.
template <class F>
double timeOf(F&& f) {
  auto t0 = Clock::now();
  f();
  return seconds(Clock::now() - t0);
}

// The reference of every figure: the best of five plain read() loops of the whole file.
// The buffer is aligned to a cache line: the kernel copies into one that starts 16 bytes
// past a line (where a large allocation starts) several times slower, and the reference is
// the fastest plain read.
inline double plainRead(const std::filesystem::path& path) {
  constexpr std::size_t kSize = 1 << 20;
  static char* const buf = static_cast<char*>(std::aligned_alloc(64, kSize));
  double best = 1e100;
  for (int run = 0; run < 5; ++run) {
    auto t0 = Clock::now();
    int fd = ::open(path.c_str(), O_RDONLY);
    std::size_t total = 0;
    for (ssize_t n; (n = ::read(fd, buf, kSize)) > 0;) total += std::size_t(n);
    ::close(fd);
    if (total == 0) std::abort();
    best = std::min(best, seconds(Clock::now() - t0));
  }
  return best;
}

// A register of `n` records written in one go (one write() call: the page cache then holds
// it in large pieces and the reference read is at its fastest): checks over fifteen memo
// keys, every tenth record a deposit, every third canceled. Built in a child process, so the
// bench's own peak memory is not the size of the file.
inline void writeRegisterHere(const std::filesystem::path& path, std::int64_t n);
inline void writeRegister(const std::filesystem::path& path, std::int64_t n) {
  pid_t pid = ::fork();
  if (pid == 0) {
    writeRegisterHere(path, n);
    ::_exit(0);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    std::abort();
}
inline void writeRegisterHere(const std::filesystem::path& path, std::int64_t n) {
  const std::vector<dbf::FieldSpec> specs = reg::fieldSpecs();
  dbf::Header h = dbf::makeHeader(specs);
  h.count = static_cast<std::uint32_t>(n);
  std::string out = dbf::headerBytes(h);
  out.reserve(out.size() + std::size_t(n) * h.recordLength + 1);
  static const char* const memos = "ABCDFGHILMPTUXZ";
  std::string rec;
  for (std::int64_t i = 1; i <= n; ++i) {
    const bool isDeposit = i % 10 == 0;
    rec.assign(" ");
    rec += Decimal::integer(isDeposit ? 0 : i % 1000000, reg::kNoWidth).display();
    rec +=
        padRight(isDeposit ? std::string(reg::kDepositMarker) : "PAYEE " + std::to_string(i % 997),
                 reg::kCtoWidth);
    rec += reg::amount(100 + (i * 37) % 100000).display();
    rec += "03/05/24";
    rec += padRight(std::string(1, memos[i % 15]), reg::kMemoWidth);
    rec += i % 3 == 0 ? "T" : "F";
    out += rec;
  }
  out += '\x1A';
  std::filesystem::remove(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, out.data(), out.size()) != ssize_t(out.size())) std::abort();
  ::close(fd);
}

// The program on an 80 x 25 pseudo-terminal; its output is read until a text appears.
class Session {
 public:
  Session(const std::string& program, const std::filesystem::path& dir,
          const std::vector<std::pair<std::string, std::string>>& env = {}) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_ = ::forkpty(&fd_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      if (::chdir(dir.c_str()) != 0) _exit(127);
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LANG", "C.UTF-8", 1);
      ::setenv("LC_ALL", "C.UTF-8", 1);
      for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Session() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Waits until `text` appears in what the program wrote after the last text waited for.
  bool waitFor(const char* text, int timeoutSeconds = 120) {
    auto deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
    while (out_.find(text, seen_) == std::string::npos) {
      if (Clock::now() > deadline) {
        std::fprintf(stderr, "waited for \"%s\"; the program wrote:\n%s\n", text,
                     out_.substr(out_.size() > 4000 ? out_.size() - 4000 : 0).c_str());
        return false;
      }
      struct pollfd p {
        fd_, POLLIN, 0
      };
      if (::poll(&p, 1, 100) > 0) {
        char buf[65536];
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
          std::fprintf(stderr, "the program ended\n");
          return false;
        }
        out_.append(buf, std::size_t(n));
      }
    }
    seen_ = out_.find(text, seen_) + std::strlen(text);
    // What was read before is not looked at again: keep the buffer small.
    out_.erase(0, seen_);
    seen_ = 0;
    return true;
  }
  void type(const char* keys) { (void)!::write(fd_, keys, std::strlen(keys)); }
  // Waits for the end; the peak resident size of the program in KiB.
  long finish() {
    int st = 0;
    struct rusage ru {};
    ::wait4(pid_, &st, 0, &ru);
    pid_ = -1;
    return ru.ru_maxrss;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string out_;
  std::size_t seen_ = 0;
};

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// One plain read() loop of the whole file: the reference of a round.
inline double oneRead(const std::filesystem::path& path) {
  constexpr std::size_t kSize = 1 << 20;
  static char* const buf = static_cast<char*>(std::aligned_alloc(64, kSize));
  auto t0 = Clock::now();
  int fd = ::open(path.c_str(), O_RDONLY);
  std::size_t total = 0;
  for (ssize_t n; (n = ::read(fd, buf, kSize)) > 0;) total += std::size_t(n);
  ::close(fd);
  if (total == 0) std::abort();
  return seconds(Clock::now() - t0);
}

// A path timed against the reference: `run` does it once and returns its seconds (so that a
// contender can leave its own set-up out of the time), or a negative number when it failed.
struct Contender {
  std::string name;
  std::function<double()> run;
};

// The figures of one contender: each round's time divided by the same round's reference.
struct Ratios {
  std::string name;
  std::vector<double> times, ratios;
  double median() const { return bench::median(ratios); }
  double low() const { return *std::min_element(ratios.begin(), ratios.end()); }
  double high() const { return *std::max_element(ratios.begin(), ratios.end()); }
};

// Interleaved rounds: in each, the reference (the best of three plain reads of `file`, taken
// at the round's start) and then every contender once, so that a change in the machine's load
// weighs on the reference and the contenders alike. The contenders run in their order, so one
// can take a session on from where the one before left it.
inline std::vector<Ratios> interleave(const std::filesystem::path& file,
                                      const std::vector<Contender>& contenders, int rounds) {
  std::vector<Ratios> out(contenders.size());
  for (std::size_t i = 0; i < contenders.size(); ++i) out[i].name = contenders[i].name;
  for (int round = 0; round < rounds; ++round) {
    double ref = 1e100;
    for (int k = 0; k < 3; ++k) ref = std::min(ref, oneRead(file));
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      const double t = contenders[i].run();
      if (t < 0) {
        std::fprintf(stderr, "%s failed\n", contenders[i].name.c_str());
        std::exit(1);
      }
      out[i].times.push_back(t);
      out[i].ratios.push_back(t / ref);
    }
  }
  return out;
}

// One line per path, the form tools/bench.sh reads: name, records, median time, and the median
// and range of the per-round ratios.
inline void printHeading() {
  std::printf("%-40s | %9s | %12s | %9s | %19s | %21s |\n", "path", "records", "median time",
              "median", "range (x one read)", "range of times");
}
inline void printRatios(const Ratios& r, std::uint64_t records, const char* note = "") {
  const auto [low, high] = std::minmax_element(r.times.begin(), r.times.end());
  std::printf("%-40s | %9llu | %9.3f ms | %8.2fx | %8.2fx - %7.2fx | %7.3f - %7.3f ms | %s\n",
              r.name.c_str(), static_cast<unsigned long long>(records), median(r.times) * 1e3,
              r.median(), r.low(), r.high(), *low * 1e3, *high * 1e3, note);
  std::fflush(stdout);
}

// The number of rounds: ZX_BENCH_ROUNDS, else `fallback`.
inline int rounds(int fallback) {
  const char* e = std::getenv("ZX_BENCH_ROUNDS");
  return e && std::atoi(e) > 0 ? std::atoi(e) : fallback;
}

// Runs `argv` as a process with its standard output and error on /dev/null; its wall time,
// negative when it did not end with status `okStatus`.
inline double runProcess(const std::vector<std::string>& argv, int okStatus = 0) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // posix_spawn: the bench's own size does not weigh on the start as a fork's copy would.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  auto t0 = Clock::now();
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double t = seconds(Clock::now() - t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == okStatus ? t : -1;
}

// The peak resident size (KiB) of one run of `argv`, measured by GNU time (the process's own
// figure would count the bench's memory it starts from); 0 when time(1) is not installed.
inline long peakKiBOf(const std::vector<std::string>& argv, const std::filesystem::path& scratch) {
  if (!std::filesystem::exists("/usr/bin/time")) return 0;
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", scratch.string()};
  timed.insert(timed.end(), argv.begin(), argv.end());
  runProcess(timed, -1);
  // The figure is the last word (a line on the status comes first when it is not 0).
  long kib = 0;
  std::ifstream in(scratch);
  for (std::string word; in >> word;) kib = std::atol(word.c_str());
  return kib;
}

// The first size of a bench that runs 10^4, 10^5, ... up to its largest: ZX_BENCH_FROM, else
// 10^4.
inline std::uint32_t firstSize() {
  const char* e = std::getenv("ZX_BENCH_FROM");
  return e && std::atol(e) > 0 ? std::uint32_t(std::atol(e)) : 10000;
}

// The sizes of such a bench: ZX_BENCH_SIZES when set (sizes in any order, split by commas:
// "4190000,4200000,10000000" for the sizes around 2^22 keys), else firstSize(), ten times that,
// ... up to `largest`.
inline std::vector<std::uint32_t> sizes(std::uint32_t largest) {
  std::vector<std::uint32_t> out;
  if (const char* e = std::getenv("ZX_BENCH_SIZES")) {
    for (const char* p = e; *p;) {
      char* end = nullptr;
      const long n = std::strtol(p, &end, 10);
      if (end == p) break;
      if (n > 0) out.push_back(std::uint32_t(n));
      p = *end == ',' ? end + 1 : end;
    }
    if (!out.empty()) return out;
  }
  for (std::uint64_t n = firstSize(); n <= largest; n *= 10) out.push_back(std::uint32_t(n));
  return out;
}

}  // namespace zx::bench
