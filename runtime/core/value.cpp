/*
 * Compares, trims and pads text for the value type, with positions clamped by substr so that short
 * input needs no special case.
 */
#include "runtime/core/value.h"

namespace zx {

bool textEquals(std::string_view left, std::string_view right) {
  return left.substr(0, right.size()) == right;
}

std::string trimRight(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

std::string padRight(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string padLeft(std::string_view text, std::size_t width) {
  // Text that is too long keeps its left end: "12345" at width 3 gives "123".
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

}  // namespace zx
