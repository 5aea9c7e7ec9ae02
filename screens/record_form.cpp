/*
 * Paints one register record as a form, for editing or for looking at. Both entry points draw the
 * box, then the items, then the memo key table; they differ in the pair in force while the items
 * are painted and in whether READ follows. The order of the GETs in items is the order of editing.
 */
#include "screens/record_form.h"

#include <cassert>
#include <type_traits>

#include "register/conventions.h"
#include "screens/look.h"

namespace zx::screens {

namespace {

constexpr int kNumberRow = 7;
constexpr int kPayeeRow = 10;
constexpr int kMemoRow = 14;
constexpr int kMemoKeyRow = 17;

template <class Var>
void labelled(Console& c, int row, const Labelled& item, Var* var, std::string_view picture = {}) {
  // An item named in the RecordForm needs its pointer in RecordFields; a number without M_NO stops
  // here when asserts are compiled in.
  assert(var != nullptr);
  c.say(row, item.col, item.label);
  if constexpr (std::is_same_v<Var, bool>)
    c.get(row, item.fieldCol, *var);
  else
    c.get(row, item.fieldCol, *var, picture);
}

// Leaves the reverse pair set unless there is no table, so both callers set the normal pair after
// it, editRecord before its READ.
void memoKeyTable(Console& c, MemoKeys keys) {
  if (keys == MemoKeys::kNone) return;
  look::reverse(c);
  for (std::size_t i = 0; i < reg::kMemoKeyTable.size(); ++i) {
    std::string_view line = reg::kMemoKeyTable[i];
    if (i == 0 && keys == MemoKeys::kTableTrimmed) line.remove_suffix(1);
    c.say(kMemoKeyRow + static_cast<int>(i), 0, line);
  }
}

// The items inside the box, in the current pair, in the order the fields are edited.
void items(Console& c, const RecordForm& form, const RecordFields& v) {
  if (form.number) labelled(c, kNumberRow, *form.number, v.M_NO);
  labelled(c, kNumberRow, form.date, v.CH_DAT, "99/99/99");
  // The nine-character label fills columns 1 to 9, so the payee field follows directly at 10.
  if (form.depositLine.empty())
    labelled(c, kPayeeRow, {1, " PAY TO  ", 10}, v.CH_TO);
  else
    c.say(kPayeeRow, 1, form.depositLine);
  labelled(c, kPayeeRow, {52, "AMOUNT $", 60}, v.M_AMT);
  labelled(c, kMemoRow, {1, "    MEMO ", 10}, v.CH_MEMO);
  if (form.recordNo) labelled(c, kMemoRow, *form.recordNo, v.M_RECO);
  if (form.canceled) labelled(c, kMemoRow, *form.canceled, v.M_CAN);
  if (!form.hint.empty()) c.say(kMemoRow, 64, form.hint);
}

}  // namespace

void editRecord(Console& c, const RecordForm& form, const RecordFields& fields) {
  look::reverse(c);
  c.box(5, 0, 16, 79);
  look::normal(c);
  items(c, form, fields);
  memoKeyTable(c, form.memoKeys);
  look::normal(c);
  c.read();
}

void showRecord(Console& c, const RecordForm& form, const RecordFields& fields) {
  look::reverse(c);
  c.box(5, 0, 16, 79);
  items(c, form, fields);
  memoKeyTable(c, form.memoKeys);
  look::normal(c);
}

}  // namespace zx::screens
