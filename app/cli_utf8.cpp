#include "app/cli_utf8.h"

#include <cstring>

#include "runtime/core/codepage.h"

namespace zx::cli {

namespace {

std::uint64_t word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
constexpr std::uint64_t kBlanks = 0x2020202020202020ull;

}  // namespace

char* putUtf8(char* p, std::string_view s) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (e - b >= 8 && word(e - 8) == kBlanks) e -= 8;  // fields are padded with blanks
  while (e > b && (e[-1] == ' ' || e[-1] == '\0')) --e;
  while (b < e && (*b == ' ' || *b == '\0')) ++b;
  return putCp437AsUtf8(p, std::string_view(b, std::size_t(e - b)), ControlBytes::kShown);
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
