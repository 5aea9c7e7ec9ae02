// The record form: one register record in a single-line box from row 5, column 0 to row 16,
// column 79, its fields on rows 7 (number, date), 10 (payee or deposit line, amount) and 14
// (memo, record number or canceled flag). Check entry, deposit entry and correction edit it;
// the cancellations show it. What differs between them is said by a RecordForm.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/console/console.h"
#include "runtime/core/decimal.h"

namespace zx::screens {

// A label at column `col` of its row and the field it names at `fieldCol`.
struct Labelled {
  int col;
  std::string_view label;
  int fieldCol;
};

// The memo key table under the form, on rows 17 to 23: none, in full, or with its first row
// written without the trailing blank.
enum class MemoKeys { kNone, kTable, kTableTrimmed };

// What differs between the forms; an item left empty is not on the form. Date, amount and memo
// are on every form, and the payee unless a deposit line stands in its place.
struct RecordForm {
  std::optional<Labelled> number = {};    // row 7: the check number
  Labelled date = {};                     // row 7
  std::string_view depositLine = {};      // row 10 from column 1 in place of the payee
  std::optional<Labelled> recordNo = {};  // row 14
  std::optional<Labelled> canceled = {};  // row 14
  std::string_view hint = {};             // row 14 from column 64
  MemoKeys memoKeys = MemoKeys::kNone;
};

// The module's working copies the form shows; those the form leaves out stay null. They must
// outlive the READ, and for a shown form the next CLEAR.
struct RecordFields {
  Decimal* M_NO = nullptr;
  std::string* CH_DAT = nullptr;
  std::string* CH_TO = nullptr;
  Decimal* M_AMT = nullptr;
  std::string* CH_MEMO = nullptr;
  Decimal* M_RECO = nullptr;
  bool* M_CAN = nullptr;
};

// The form for editing: the box and the memo key table in the reverse pair, the labels and
// fields in the normal pair; then READ, in the order the fields stand.
void editRecord(Console& c, const RecordForm& form, const RecordFields& fields);

// The form for looking at: box, labels and values all in the reverse pair, the values queued
// as fields that are not read. The normal pair is set after it.
void showRecord(Console& c, const RecordForm& form, const RecordFields& fields);

}  // namespace zx::screens
