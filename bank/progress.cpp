/*
 * Keeps one status line rewritten in place. step() is called as the work advances and drops calls
 * that come too soon, show() writes the line, and finish(), which the destructor also runs, wipes
 * it. They share shown_: nothing is wiped unless a line was shown, so a second finish() writes
 * nothing.
 */
#include "bank/progress.h"

#include <unistd.h>

#include <utility>

namespace zx::bank {

namespace {

constexpr auto kQuiet = std::chrono::seconds(1);         // work shorter than this says nothing
constexpr auto kEvery = std::chrono::milliseconds(250);  // then the line is rewritten this often

void writeAll(int fd, const std::string& s) {
  std::size_t at = 0;
  while (at < s.size()) {
    ssize_t n = ::write(fd, s.data() + at, s.size() - at);
    if (n <= 0) return;  // the progress is a courtesy: a failed write stops nothing
    at += std::size_t(n);
  }
}

}  // namespace

Progress::Progress(std::string what, std::size_t total, int fd, bool terminal, Clock now)
    : what_(std::move(what)), total_(total), fd_(fd), terminal_(terminal), now_(std::move(now)) {
  if (terminal_) start_ = last_ = now_();
}

Progress::Progress(std::string what, std::size_t total)
    : Progress(std::move(what), total, 2, ::isatty(2) == 1,
               [] { return std::chrono::steady_clock::now(); }) {}

Progress::~Progress() {
  finish();
}

void Progress::step(std::size_t done) {
  if (!terminal_) return;
  const auto t = now_();
  // Counted from the constructor: a step at 1.0 s shows the first line, one at 1.1 s is dropped,
  // one at 1.25 s shows again.
  if (t - start_ < kQuiet || (shown_ && t - last_ < kEvery)) return;
  last_ = t;
  show(done);
}

void Progress::show(std::size_t done) {
  shown_ = true;
  writeAll(fd_, "\r" + what_ + ": " + std::to_string(done) + " of " + std::to_string(total_));
}

void Progress::finish() {
  if (!shown_) return;
  shown_ = false;
  writeAll(fd_, "\r\033[K");
}

}  // namespace zx::bank
