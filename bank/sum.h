// Sums of cents that cannot overflow unseen: an overflow stops the run with a Failure.
#pragma once

#include <cstdint>
#include <string>

#include "app/cli.h"

namespace zx::bank {

class Sum {
 public:
  explicit Sum(const std::string& registerName) : name_(registerName) {}
  void add(std::int64_t& to, std::int64_t v) const {
    if (__builtin_add_overflow(to, v, &to)) tooLarge();
  }
  std::int64_t minus(std::int64_t a, std::int64_t b) const {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) tooLarge();
    return r;
  }

 private:
  [[noreturn]] void tooLarge() const {
    throw cli::Failure(name_ +
                       ": the amounts add up to more than the reconciliation can count "
                       "(92233720368547758.07); nothing written");
  }
  std::string name_;
};

}  // namespace zx::bank
