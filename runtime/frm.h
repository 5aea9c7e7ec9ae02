// The .FRM report form: its file format (1990 bytes: an expression pool, column blocks and
// report parameters) and the report generator that prints a form over a stream of records.
// Pure: no files, no screen. The caller reads the bytes and passes the output on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "runtime/expr.h"
#include "runtime/value.h"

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

// The records of a report, in the order they are to be printed.
class ReportSource {
 public:
  virtual ~ReportSource() = default;
  // Advances to the next selected record (the first on the first call); false at the end.
  virtual bool next() = 0;
  // The current record's names.
  virtual const ExprContext& record() const = 0;
  // Whether the records have a field of that name (upper case); asked before the first record.
  virtual bool knows(std::string_view name) const = 0;
};

// Where the lines of a report go.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // One line, without its line end; left margin included, no trailing blanks.
  virtual void line(std::string_view text) = 0;
  // The end of a printed page.
  virtual void formFeed() = 0;
};

// Prints `form` over every record of `source` into `sink`: page headers with `heading` (";"
// starts a further line) and `today`, detail lines, group headings and subtotals, the grand
// total. `printing` adds the form feeds of a printer (between pages, and before and after
// the report as the form's eject options say). Nothing reaches the sink before the form has
// been checked: every expression is compiled, every name it uses must be a field the source
// knows (else RuntimeError(kFieldNotFound, the name)), and the first record is evaluated. An
// expression that does not compile or fails on a record is RuntimeError(kSyntax, its text).
// Memory does not grow with the number of records.
void runReport(const FrmForm& form, std::string_view heading, Date today, bool printing,
               ReportSource& source, ReportSink& sink);

}  // namespace zx
