// Small helpers shared by the entry and correction scenarios.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/dbf.h"
#include "tests/support/harness.h"

namespace zx::test {

// The standard colours of the two pairs, as the cells of SAY text carry them.
inline const Attr kReverseText = Attr::make(0, 7, false);  // black on white
inline const Attr kNormalText = Attr::make(7, 0, false);   // white on black

// The text at r,c (n characters) on every wait whose screen shows `marker`, consecutive
// repeats dropped: what the user saw change from one item to the next.
inline std::vector<std::string> seenAt(const Harness& h, std::string_view marker, int r, int c,
                                       int n) {
  std::vector<std::string> out;
  for (const Screen& s : h.term.waits()) {
    bool shows = false;
    for (int row = 0; row < Screen::kRows && !shows; ++row)
      shows = s.rowText(row).find(marker) != std::string::npos;
    if (!shows) continue;
    std::string t = s.text(r, c, n);
    if (out.empty() || out.back() != t) out.push_back(t);
  }
  return out;
}

// The text at r,c on the first wait of each stretch of waits showing `marker`: what a screen
// proposed before the user typed anything.
inline std::vector<std::string> proposedAt(const Harness& h, std::string_view marker, int r, int c,
                                           int n) {
  std::vector<std::string> out;
  bool before = false;
  for (const Screen& s : h.term.waits()) {
    bool shows = false;
    for (int row = 0; row < Screen::kRows && !shows; ++row)
      shows = s.rowText(row).find(marker) != std::string::npos;
    if (shows && !before) out.push_back(s.text(r, c, n));
    before = shows;
  }
  return out;
}

// A register of the template's fields but with a narrower NO (N3) and AMT (N6.2), holding
// `records`, as file `name` on drive C.
inline void makeNarrowRegister(Harness& h, const std::string& name,
                               const std::vector<Rec>& records) {
  dbf::Table::create(h.drive() / name,
                     dbf::makeHeader({{"NO", 'N', 3, 0},
                                      {"CTO", 'C', 25, 0},
                                      {"AMT", 'N', 6, 2},
                                      {"DATE", 'C', 8, 0},
                                      {"MEMO", 'C', 12, 0},
                                      {"CAN", 'L', 1, 0}}),
                     name);
  Tables& t = h.rt->tables;
  t.use(name);
  for (const Rec& r : records)
    t.append({{"NO", Decimal::integer(r.no, 3)},
              {"CTO", r.cto},
              {"AMT", Decimal::parse(r.amt)->withFormat({.width = 6, .decimals = 2})},
              {"DATE", r.date},
              {"MEMO", r.memo},
              {"CAN", r.can}});
  t.close();
}

// True when some wait showed `text` anywhere.
inline bool everShown(const Harness& h, std::string_view text) {
  return h.findWait(text) >= 0;
}

}  // namespace zx::test
