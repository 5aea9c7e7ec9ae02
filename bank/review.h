// The questions of --review: y / n / a (yes to all the rest) / q (no to all the rest), asked
// on /dev/tty.
#pragma once

#include <string>

namespace zx::bank {

class Review {
 public:
  Review();  // a UsageError when there is no terminal
  ~Review();
  Review(const Review&) = delete;
  Review& operator=(const Review&) = delete;

  bool ask(const std::string& what);
  bool stopped() const { return stopped_; }

 private:
  void say(const std::string& s) const;
  int fd_;
  bool all_ = false, stopped_ = false;
};

}  // namespace zx::bank
