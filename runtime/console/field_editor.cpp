// GET and READ on the console: the queue of fields, the keys of a READ, and the READ itself.
// What each field takes is the field's own business (get_field.cpp).
//
// READ keys: Enter, Down next field; Up previous field; leaving the last field (Enter, Down,
// or typing past its end), Up in the first, PgUp, PgDn, Ctrl-W end the READ; Esc ends it at
// once. Left, Right, Home, End, Backspace, Del move and edit inside a field; Ins switches
// between overwrite (the default) and insert. However the READ ends, the variables get the
// edited values.
#include <algorithm>
#include <cassert>
#include <utility>

#include "runtime/console/console.h"

namespace zx {

namespace {

constexpr int kInsertRow = 0, kInsertCol = 60;

}  // namespace

// ---- GET ----------------------------------------------------------------------------------

void Console::addField(GetField field) {
  showField(field);
  screen_.moveTo(field.row(), field.col() + field.width());
  pending_.push_back(std::move(field));
}

void Console::showField(const GetField& f) {
  int row = screen_.row(), col = screen_.col();
  screen_.write(f.row(), f.col(), f.text(), fieldAttr());
  screen_.moveTo(row, col);
}

void Console::get(int row, int col, std::string& var, std::string_view picture) {
  poll();
  addField(GetField(row, col, var, picture));
}

void Console::get(int row, int col, Decimal& var, std::string_view picture) {
  poll();
  addField(GetField(row, col, var, picture));
}

void Console::get(int row, int col, bool& var) {
  poll();
  addField(GetField(row, col, var));
}

void Console::sayGet(int row, int col, std::string_view text, std::string& var,
                     std::string_view picture) {
  say(row, col, text);
  get(row, col + static_cast<int>(text.size()) + 1, var, picture);
}

void Console::sayGet(int row, int col, std::string_view text, Decimal& var,
                     std::string_view picture) {
  say(row, col, text);
  get(row, col + static_cast<int>(text.size()) + 1, var, picture);
}

void Console::sayGet(int row, int col, std::string_view text, bool& var) {
  say(row, col, text);
  get(row, col + static_cast<int>(text.size()) + 1, var);
}

void Console::dropGets() {
  pending_.clear();
}

// ---- editing one field --------------------------------------------------------------------

void Console::showInsert() {
  if (!scoreboard_) return;
  if (insert_) {
    for (int i = 0; i < 3; ++i) underInsert_[i] = screen_.at(kInsertRow, kInsertCol + i);
    screen_.write(kInsertRow, kInsertCol, "Ins", standard_);
  } else {
    for (int i = 0; i < 3; ++i)
      screen_.put(kInsertRow, kInsertCol + i, underInsert_[i].ch, underInsert_[i].attr);
  }
}

std::optional<Console::Outcome> Console::leavingKey(int k) {
  switch (k) {
    case key::kEnter:
    case key::kDown:
      return Outcome{Step::kNext, ReadEnd::kLastField};
    case key::kUp:
      return Outcome{Step::kPrev, ReadEnd::kUpFirst};
    case key::kPgUp:
      return Outcome{Step::kEnd, ReadEnd::kPgUp};
    case key::kPgDn:
      return Outcome{Step::kEnd, ReadEnd::kPgDn};
    case key::kCtrlW:
      return Outcome{Step::kEnd, ReadEnd::kCtrlW};
    case key::kEsc:
      return Outcome{Step::kEnd, ReadEnd::kEsc};
    default:
      return std::nullopt;
  }
}

// Leaving stores what was typed. A number too wide for its variable keeps the user in the
// field (false), unless the READ ends: then the variable keeps its old value.
bool Console::leave(GetField& f, Step step) {
  const bool stored = f.commit();
  showField(f);
  if (stored) return true;
  if (step != Step::kEnd) return false;
  f.render();
  showField(f);
  return true;
}

// A key that moves or edits inside the field. A field beeps at a key it refuses.
GetField::Change Console::editKey(GetField& f, int k, bool firstKey) {
  using Change = GetField::Change;
  Change change = Change::kNone;
  switch (k) {
    case key::kLeft:
      f.left();
      break;
    case key::kRight:
      f.right();
      break;
    case key::kHome:
      f.home();
      break;
    case key::kEnd:
      f.end();
      break;
    case key::kIns:
      insert_ = !insert_;
      showInsert();
      break;
    case key::kBackspace:
    case 127:
      change = f.erase(true);
      break;
    case key::kDel:
      change = f.erase(false);
      break;
    default:
      if (key::printable(k)) change = f.type(k, firstKey, insert_);
      // A field stored in a table holds code page 437 only.
      if (key::isForeign(k)) change = Change::kRefused;
      break;
  }
  if (change == Change::kRefused)
    terminal_.beep();
  else if (change != Change::kNone)
    showField(f);
  return change;
}

// Edits one field until the user leaves it.
Console::Outcome Console::edit(GetField& f) {
  f.home();
  bool firstKey = true;
  for (;;) {
    screen_.moveTo(f.row(), f.col() + f.cursor());
    const int k = nextKey();
    std::optional<Outcome> how = leavingKey(k);
    if (!how) {
      const GetField::Change change = editKey(f, k, firstKey);
      // A key the field refuses changes nothing: the next one is still the first.
      if (change != GetField::Change::kRefused) firstKey = false;
      if (change == GetField::Change::kFilled) {
        if (bell_) terminal_.beep();  // the field is full: on to the next one, as CONFIRM is off
        how = Outcome{Step::kNext, ReadEnd::kLastField};
      }
    }
    if (!how) continue;
    if (leave(f, how->step)) return *how;
    terminal_.beep();
    f.home();
    firstKey = true;  // the next number typed replaces the one refused
  }
}

// ---- READ ---------------------------------------------------------------------------------

void Console::runFormat() {
  clearScreen();
  inFormat_ = true;
  try {
    format_();
  } catch (...) {
    inFormat_ = false;
    throw;
  }
  inFormat_ = false;
}

// Fields with nothing to type in are passed over in the direction of travel.
ReadEnd Console::editFields(std::vector<GetField>& fields) {
  const int n = static_cast<int>(fields.size());
  int i = 0;
  bool back = false;
  for (;;) {
    if (i >= n) return ReadEnd::kLastField;
    if (i < 0) return ReadEnd::kUpFirst;
    GetField& f = fields[i];
    if (!f.hasEditable()) {
      i += back ? -1 : 1;
      continue;
    }
    Outcome o = edit(f);
    if (o.step == Step::kEnd) return o.end;
    back = o.step == Step::kPrev;
    if (back && i == 0) return ReadEnd::kUpFirst;
    i += back ? -1 : 1;
  }
}

ReadEnd Console::read() {
  if (format_ && !inFormat_) runFormat();
  std::vector<GetField> fields = std::move(pending_);
  pending_.clear();
  // Each GET's variable outlives its READ: a field of a variable already gone would be stored
  // into memory that is no longer it.
  assert(std::all_of(fields.begin(), fields.end(),
                     [](const GetField& f) { return f.variableLive(); }));
  if (fields.empty()) return ReadEnd::kNoFields;
  const ReadEnd end = editFields(fields);
  if (insert_) {  // each READ starts in overwrite mode
    insert_ = false;
    showInsert();
  }
  return end;
}

}  // namespace zx
