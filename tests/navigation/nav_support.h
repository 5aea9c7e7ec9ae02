// Small helpers the navigation scenarios share.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/harness.h"

namespace zx::test {

inline const Attr kReverse = Attr::make(0, 7, false);     // black on white
inline const Attr kNormal = Attr::make(7, 0, false);      // white on black
inline const Attr kDarkOnWhite = Attr::make(0, 7, true);  // dark grey on white

// Box characters of code page 437.
inline constexpr unsigned char kDoubleTopLeft = 0xC9, kDoubleTopRight = 0xBB,
                               kDoubleBottomLeft = 0xC8, kDoubleBottomRight = 0xBC,
                               kDoubleVertical = 0xBA, kSingleHorizontal = 0xC4;

// Each answer typed and ended with Enter.
inline void answer(Harness& h, const std::vector<std::string>& answers) {
  for (const std::string& a : answers) {
    h.type(a);
    h.enter();
  }
}

inline bool rowStartsWith(const Screen& s, int row, std::string_view text) {
  return s.rowText(row).starts_with(text);
}

// How many of the screens waited at show `text` anywhere.
inline int waitsShowing(const Harness& h, std::string_view text) {
  int n = 0;
  for (std::size_t i = 0; i < h.waits(); ++i) {
    const Screen& s = h.waitScreen(i);
    for (int r = 0; r < Screen::kRows; ++r)
      if (s.rowText(r).find(text) != std::string::npos) {
        ++n;
        break;
      }
  }
  return n;
}

inline std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zx::test
