/*
 * Words the refusals for a number or amount too wide for the open register, taking the limits from
 * its field sizes, and matches a typed memo to its entry in the key table.
 */
#include "register/conventions.h"

#include <algorithm>

#include "register/register.h"
#include "runtime/core/ascii.h"

namespace zx::reg {

std::string numberTooWide(const Tables& t) {
  return " Check number too large for the register (at most " + std::to_string(t.fieldWidth(NO)) +
         " positions) ";
}

// The bound passed: the largest amount, or for a negative one the smallest, whose sign takes
// one of the integer positions.
std::string amountTooWide(const Tables& t, const Decimal& amount) {
  const int width = t.fieldWidth(AMT), decimals = t.fieldDecimals(AMT);
  const bool negative = amount.sign() < 0;
  // The point takes a position too: width 10 with 2 decimals leaves 7 integer digits, or 6 after a
  // minus sign.
  const int integers = std::max(1, decimals ? width - decimals - 1 : width);
  std::string bound(std::max(negative ? integers - 1 : integers, 1), '9');
  if (decimals) bound += "." + std::string(decimals, '9');
  if (negative) return " Amount too small for the register (at least -" + bound + ") ";
  return " Amount too large for the register (at most " + bound + ") ";
}

const MemoKey* memoKey(std::string_view memo) {
  const std::size_t from = memo.find_first_not_of(' ');
  // An empty or all-blank memo leaves here, so the trimming below always finds a character.
  if (from == std::string_view::npos) return nullptr;
  memo.remove_prefix(from);
  memo = memo.substr(0, memo.find_last_not_of(' ') + 1);
  if (memo.size() != 1) return nullptr;
  const char c = upperAscii(memo[0]);
  // The result points into the constant table, so it stays valid and is not the caller's to free.
  for (const MemoKey& k : kMemoKeys)
    if (k.key == c) return &k;
  return nullptr;
}

}  // namespace zx::reg
