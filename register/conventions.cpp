#include "register/conventions.h"

#include <algorithm>

#include "register/register.h"

namespace zx::reg {

std::string numberTooWide(const Tables& t) {
  return " Check number too large for the register (at most " + std::to_string(t.fieldWidth(NO)) +
         " positions) ";
}

std::string amountTooWide(const Tables& t) {
  const int width = t.fieldWidth(AMT), decimals = t.fieldDecimals(AMT);
  std::string largest(std::max(1, decimals ? width - decimals - 1 : width), '9');
  if (decimals) largest += "." + std::string(decimals, '9');
  return " Amount too large for the register (at most " + largest + ") ";
}

const MemoKey* memoKey(std::string_view memo) {
  const std::size_t from = memo.find_first_not_of(' ');
  if (from == std::string_view::npos) return nullptr;
  memo.remove_prefix(from);
  memo = memo.substr(0, memo.find_last_not_of(' ') + 1);
  if (memo.size() != 1) return nullptr;
  const char c = memo[0] >= 'a' && memo[0] <= 'z' ? char(memo[0] - 'a' + 'A') : memo[0];
  for (const MemoKey& k : kMemoKeys)
    if (k.key == c) return &k;
  return nullptr;
}

}  // namespace zx::reg
