// The commands that show the table's records and the drive's tables through the console: LIST,
// REPORT FORM and DIR. The tables find and read; this layer writes the lines.
#pragma once

#include <functional>
#include <string_view>

#include "runtime/tables/tables.h"

namespace zx {

class Console;

class Listing {
 public:
  Listing(Tables& tables, Console& console) : tables_(tables), console_(console) {}

  // LIST [scope] [FOR cond]: one record line each on a new line (the record number in 7
  // columns, the deletion mark, the fields in file order each followed by a blank, logicals as
  // .T./.F.), a line wider than the screen going on at the start of the next row; the keyboard
  // polled between records. `beforeLine` runs before each line is written, with the number of
  // screen rows it takes.
  void list(Scope scope, const Condition& cond = {},
            const std::function<void(int rows)>& beforeLine = {});

  // REPORT FORM form HEADING heading FOR cond: runs the .FRM report over the table from the
  // first record in index order, the keyboard polled between records; output through the
  // console (and the printer when PRINT is on). (Defined in report_form.cpp.)
  void reportForm(std::string_view form, std::string_view heading, const Condition& cond = {});
  // The same over the records that pass `tests` (their fields found once, at the first record).
  void reportForm(std::string_view form, std::string_view heading,
                  std::initializer_list<FieldTest> tests);

  // DIR: the default drive's .DBF files, their record counts, last updates and sizes, the
  // total and the space left on the drive.
  void dir();

 private:
  Tables& tables_;
  Console& console_;
};

}  // namespace zx
