// What the reporting scenarios share: the colour pairs as cells show them, rows as trimmed text,
// and the record line of a listing.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/console/screen.h"
#include "runtime/core/value.h"
#include "tests/support/harness.h"

namespace zx::test {

inline const Attr kReverse = Attr::make(0, 7, false);
inline const Attr kNormal = Attr::make(7, 0, false);

inline std::string trimmedRow(const Screen& s, int r) {
  return trimRight(s.rowText(r));
}

// The row of the screen whose text contains `text`, or -1.
inline int rowWith(const Screen& s, std::string_view text) {
  for (int r = 0; r < Screen::kRows; ++r)
    if (s.rowText(r).find(text) != std::string::npos) return r;
  return -1;
}

// The listing's line of record `recno`: number in 7 columns, a blank, the deletion mark, every
// field at full width followed by a blank (CTO `ctoWidth` wide).
inline std::string recordLine(int recno, const Rec& r, int ctoWidth = 25) {
  std::string amt = r.amt;
  return padLeft(std::to_string(recno), 7) + "  " + padLeft(std::to_string(r.no), 6) + " " +
         padRight(r.cto, std::size_t(ctoWidth)) + " " + padLeft(amt, 10) + " " +
         padRight(r.date, 8) + " " + padRight(r.memo, 12) + " " + (r.can ? ".T." : ".F.") + " ";
}

// Puts the table format's deletion mark on record `recno` of a register file written by the
// harness (header of 33 + 32 * 6 bytes, records of 63), as another program would.
inline void markDeleted(const std::filesystem::path& file, int recno) {
  std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(33 + 32 * 6 + 63 * (recno - 1));
  f.put('*');
}

// `n` checks numbered from 101, with payees PAYEE1.., amounts n.00 and alternating memos.
inline std::vector<Rec> someChecks(int n) {
  std::vector<Rec> recs;
  for (int i = 1; i <= n; ++i)
    recs.push_back(check(100 + i, "PAYEE" + std::to_string(i), std::to_string(i) + ".00",
                         "03/05/24", i % 2 ? "F" : "U"));
  return recs;
}

}  // namespace zx::test
