// The progress of a long write shown on standard error when it is a terminal: nothing for work
// that ends within a second, then "applying: N of M" rewritten in place a few times a second.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace zx::bank {

class Progress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // `fd` is written only when `terminal`; `now` is the clock (the steady clock in the program).
  Progress(std::string what, std::size_t total, int fd, bool terminal, Clock now);
  // Standard error, when it is a terminal.
  Progress(std::string what, std::size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` of the total are done.
  void step(std::size_t done);
  // The line, when one was shown, is cleared.
  void finish();

 private:
  void show(std::size_t done);

  std::string what_;
  std::size_t total_;
  int fd_;
  bool terminal_;
  Clock now_;
  std::chrono::steady_clock::time_point start_, last_;
  bool shown_ = false;
};

}  // namespace zx::bank
