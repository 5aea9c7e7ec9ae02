/*
 * Asks on the controlling terminal, not on standard input or output, so those may be redirected.
 * ask() returns whether to write one item; the answers a and q are kept in all_ and stopped_, and
 * later calls then return without asking.
 */
#include "bank/review.h"

#include <fcntl.h>
#include <unistd.h>

#include "app/cli.h"
#include "bank/text.h"
#include "runtime/core/ascii.h"

namespace zx::bank {

Review::Review() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  if (fd_ < 0) throw cli::UsageError("--review asks on the terminal, and there is none");
}

Review::~Review() {
  ::close(fd_);
}

bool Review::ask(const std::string& what) {
  if (all_) return true;
  if (stopped_) return false;
  for (;;) {
    say(what + "\n  write it? (y / n / a = all the rest / q = stop) ");
    std::string line;
    char c;
    ssize_t n;
    while ((n = ::read(fd_, &c, 1)) == 1 && c != '\n') line += c;
    // End of input or a failed read counts as q, but text typed before it is still taken as an
    // answer.
    if (n <= 0 && line.empty()) {
      stopped_ = true;
      return false;
    }
    const std::string a = trimmed(upper(line));
    if (a == "Y") return true;
    if (a == "N") return false;
    if (a == "A") return all_ = true;
    if (a == "Q") return !(stopped_ = true);
  }
}

void Review::say(const std::string& s) const {
  for (std::size_t done = 0; done < s.size();) {
    ssize_t w = ::write(fd_, s.data() + done, s.size() - done);
    if (w <= 0) return;
    done += std::size_t(w);
  }
}

}  // namespace zx::bank
