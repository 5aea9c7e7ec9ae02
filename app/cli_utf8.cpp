/*
 * Trims stored code page 437 text and converts it to UTF-8, into a caller's buffer or onto a
 * string.
 */
#include "app/cli_utf8.h"

#include <cstring>

#include "runtime/core/codepage.h"

namespace zx::cli {

char* putUtf8(char* p, std::string_view s) {
  return putCp437AsUtf8(p, trimmed(s), ControlBytes::kShown);
}

void appendUtf8(std::string& out, std::string_view s) {
  const std::size_t from = out.size();
  // Sized for the longest result, then cut to what was written.
  out.resize(from + 3 * s.size());
  out.resize(std::size_t(putUtf8(out.data() + from, s) - out.data()));
}

std::string utf8(std::string_view cp437) {
  std::string s;
  appendUtf8(s, cp437);
  return s;
}

}  // namespace zx::cli
