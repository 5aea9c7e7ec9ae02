// The .FRM report form file: 1990 bytes of an expression pool, column blocks and report
// parameters, read, checked and written. Pure: no files, no screen; the caller reads and
// writes the bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zx {

struct FrmColumn {
  int width = 10;
  bool total = false;    // add the (numeric) contents into subtotals and the grand total
  int decimals = 0;      // decimals shown for numbers
  std::string contents;  // an expression; ";" separates the expressions of further lines
  std::string heading;   // literal text; ";" starts a further heading line
  friend bool operator==(const FrmColumn&, const FrmColumn&) = default;
};

struct FrmForm {
  std::string title;                // literal text, ";" starts a further line
  std::string group, groupHeading;  // group expression (empty: no groups) and its label
  std::string subgroup, subgroupHeading;
  int pageWidth = 80, linesPerPage = 58, leftMargin = 8, rightMargin = 0;
  bool doubleSpace = false, summaryOnly = false, groupEject = false;
  bool ejectBefore = true, ejectAfter = false, plain = false;
  std::vector<FrmColumn> columns;  // at most 24
  friend bool operator==(const FrmForm&, const FrmForm&) = default;
};

inline constexpr std::size_t kFrmSize = 1990;
inline constexpr std::size_t kFrmMaxColumns = 24;

// Reads a form. A file that is not 1990 bytes, lacks its signatures, holds a column count
// above 24, or whose page cannot be made (page width 0, lines per page 0, margins that leave no
// column) is RuntimeError(kFormDamaged, nameForErrors); every other field is bounds-checked
// and read tolerantly. Never reads outside `bytes`.
FrmForm parseFrm(std::string_view bytes, std::string_view nameForErrors);

// The 1990 bytes of `form` (parseFrm(writeFrm(f)) == f for a form that fits). Throws
// RuntimeError(kCannotCreate, why) when it does not fit the format: more than 24 columns, more
// than 55 texts, texts longer than the 1440-byte pool, or numbers outside 0..65535.
std::string writeFrm(const FrmForm& form);

}  // namespace zx
