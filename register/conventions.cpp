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

}  // namespace zx::reg
