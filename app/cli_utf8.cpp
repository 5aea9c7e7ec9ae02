#include "app/cli_utf8.h"

#include <cstring>

#include "runtime/core/codepage.h"

namespace zx::cli {

namespace {

// The bytes of `w` that are neither blanks nor zero bytes.
std::uint64_t notBlank(std::uint64_t w) {
  using bytes::kHigh;
  const std::uint64_t z = w ^ (0x20 * bytes::kOnes);
  const std::uint64_t blank = ~(((z & ~kHigh) + ~kHigh) | z) & kHigh;
  const std::uint64_t zero = ~(((w & ~kHigh) + ~kHigh) | w) & kHigh;
  return ~(blank | zero) & kHigh;
}

}  // namespace

std::string_view trimmed(std::string_view s) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (s.size() >= 8) {
    // Fields are padded with blanks: their end is found eight bytes at a time, the last word
    // of them (overlapping the one after it) at the field's start.
    std::uint64_t keep = 0;
    while (e - b > 8 && !(keep = notBlank(bytes::word(e - 8)))) e -= 8;
    if (keep) {
      e -= __builtin_clzll(keep) / 8;
    } else {
      keep = notBlank(bytes::word(b)) & bytes::low(std::size_t(e - b));
      e = keep ? b + 8 - __builtin_clzll(keep) / 8 : b;
    }
  } else {
    while (e > b && (e[-1] == ' ' || e[-1] == '\0')) --e;
  }
  while (b < e && (*b == ' ' || *b == '\0')) ++b;
  return {b, std::size_t(e - b)};
}

char* putUtf8(char* p, std::string_view s) {
  return putCp437AsUtf8(p, trimmed(s), ControlBytes::kShown);
}

void appendUtf8(std::string& out, std::string_view s) {
  const std::size_t from = out.size();
  out.resize(from + 3 * s.size());
  out.resize(std::size_t(putUtf8(out.data() + from, s) - out.data()));
}

std::string utf8(std::string_view cp437) {
  std::string s;
  appendUtf8(s, cp437);
  return s;
}

}  // namespace zx::cli
