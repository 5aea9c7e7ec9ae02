#include "app/cli_money.h"

namespace zx::cli {

void appendMoney(std::string& out, std::int64_t cents) {
  char buf[32];
  char* p = buf + sizeof buf;
  std::uint64_t u = cents < 0 ? std::uint64_t(0) - std::uint64_t(cents) : std::uint64_t(cents);
  *--p = char('0' + u % 10), u /= 10;
  *--p = char('0' + u % 10), u /= 10;
  *--p = '.';
  do *--p = char('0' + u % 10), u /= 10;
  while (u);
  if (cents < 0) *--p = '-';
  out.append(p, std::size_t(buf + sizeof buf - p));
}

std::string money(std::int64_t cents) {
  std::string s;
  appendMoney(s, cents);
  return s;
}

}  // namespace zx::cli
