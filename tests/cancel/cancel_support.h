// Small helpers shared by the cancellation scenarios.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/harness.h"

namespace zx::test {

inline const Attr kBlackOnWhite = Attr::make(0, 7, false);
inline const Attr kWhiteOnBlack = Attr::make(7, 0, false);

// `n` checks numbered 101, 102 ... with lower-case texts, none canceled.
inline std::vector<Rec> lowerCaseChecks(int n) {
  std::vector<Rec> records;
  for (int i = 1; i <= n; ++i)
    records.push_back(check(100 + i, "payee " + std::to_string(i), std::to_string(i) + ".25",
                            "01/02/24", "memo"));
  return records;
}

// The record as the browse form writes it back: the three texts in upper case.
inline Rec upperCased(Rec r) {
  for (std::string* s : {&r.cto, &r.memo, &r.date})
    for (char& ch : *s)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return r;
}

// The 80 characters of a row: blanks with the given words at their columns.
inline std::string rowWith(std::initializer_list<std::pair<int, std::string_view>> words) {
  std::string row(80, ' ');
  for (auto [col, word] : words) row.replace(col, word.size(), word);
  row.resize(80);  // clipped at the right edge, as the screen does
  return row;
}

// Indexes of the waits whose screen shows `text` on row `r`.
inline std::vector<std::size_t> waitsShowing(const Harness& h, int r, std::string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < h.waits(); ++i)
    if (h.waitScreen(i).rowText(r).find(text) != std::string::npos) out.push_back(i);
  return out;
}

}  // namespace zx::test
