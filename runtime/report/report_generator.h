// The report generator: prints a report form over a stream of records, with page headers,
// groups and totals. Pure: the records come from a source, the lines go to a sink.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "runtime/core/expr.h"
#include "runtime/files/frm.h"
#include "runtime/core/value.h"

namespace zx {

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
  // A field read record after record without a lookup by name: its position for
  // fieldValue(), or -1 when this source gives fields through record() only. Asked before
  // the first record.
  virtual int fieldPosition(std::string_view name) const {
    (void)name;
    return -1;
  }
  // What record() gives for that field's name on the current record; text is a view valid
  // until next().
  virtual ValueView fieldValue(int position) const {
    (void)position;
    return ValueView{};
  }
  // For a field given by position that is a number: its length and decimals, when the source
  // also gives its stored text (storedText()); false otherwise. Asked before the first record.
  virtual bool numberField(int position, int& length, int& decimals) const {
    (void)position, (void)length, (void)decimals;
    return false;
  }
  // For a field given by position: whether fieldValue() is its storedText(). Asked before
  // the first record.
  virtual bool textField(int position) const {
    (void)position;
    return false;
  }
  // That field's bytes as stored in the current record (its length), valid until next().
  virtual std::string_view storedText(int position) const {
    (void)position;
    return {};
  }
  // The current record's bytes, valid until next(), where every field given by position lies
  // at its fieldPlace(): a report then takes a field's stored text from them, without a call
  // per field. Empty when this source gives storedText() only.
  virtual std::string_view recordBytes() const { return {}; }
  // Where storedText(position) lies in recordBytes(): its offset and length ({0, 0}: it does
  // not). Asked before the first record.
  virtual std::pair<std::size_t, std::size_t> fieldPlace(int position) const {
    (void)position;
    return {0, 0};
  }
};

// Where the lines of a report go.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // One line in code page 437, without its line end; left margin included, no trailing
  // blanks.
  virtual void line(std::string_view text) = 0;
  // A line of the heading given with the report, in UTF-8: the heading as typed may hold
  // characters code page 437 lacks. Unless overridden, they become the code page's stand-in.
  virtual void headingLine(std::string_view utf8);
  // The end of a printed page.
  virtual void formFeed() = 0;
};

// Whether `form` can print a sound page: at least one column, none 0 wide, and lines per page
// enough for the page header (with a one-line heading) and one line more. Throws
// RuntimeError(kFormDamaged, nameForErrors) otherwise.
void checkForm(const FrmForm& form, std::string_view nameForErrors);

// Prints `form` over every record of `source` into `sink`: page headers with `heading` (UTF-8,
// ";" starts a further line) and `today`, detail lines, group headings and subtotals, the grand
// total. `printing` adds the form feeds of a printer (between pages, and before and after
// the report as the form's eject options say). Nothing reaches the sink before the form has
// been checked: every expression is compiled, every name it uses must be a field the source
// knows (else RuntimeError(kFieldNotFound, the name)), and the first record is evaluated. An
// expression that does not compile or fails on a record is RuntimeError(kSyntax, its text).
// Memory does not grow with the number of records.
void runReport(const FrmForm& form, std::string_view heading, Date today, bool printing,
               ReportSource& source, ReportSink& sink);

}  // namespace zx
