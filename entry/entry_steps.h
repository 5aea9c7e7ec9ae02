// The steps the entry and correction modules share.
#pragma once

#include <string>

#include "runtime/runtime.h"
#include "screens/record_form.h"

namespace zx::entry {

// USE the register and GO BOTTOM: the date an entry proposes first is the last record's.
std::string openAtLastDate(Runtime& rt);

// RECCOUNT()+1, the record number an entry will have: the sum of two whole numbers, one
// position wider than RECCOUNT().
Decimal nextRecordNumber(Tables& t);

// The form edited until every number on it fits its field: a register whose NO or AMT is
// narrower than the template's refuses a wider value with a message on `messageRow`, so that
// nothing is ever stored mangled. With `quiet`, the bell is off while the form is read.
void editUntilItFits(Console& c, Tables& t, const screens::RecordForm& form,
                     const screens::RecordFields& fields, int messageRow, bool quiet);

// A register record as an entry screen holds it; stored with the payee and memo in capitals.
struct EntryRecord {
  Decimal no;
  std::string cto;
  Decimal amt;
  std::string date;
  bool can = false;
  std::string memo;
};
// APPEND BLANK and REPLACE in one write: a kill leaves the whole entry or none.
void appendRecord(Tables& t, const EntryRecord& r);
// REPLACE of all six fields of the current record.
void replaceRecord(Tables& t, const EntryRecord& r);

}  // namespace zx::entry
