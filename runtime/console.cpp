// Console services. The screen is a 25 x 80 grid held here; the terminal only shows it, at
// every wait for a key and now and then between operations.
//
// READ keys: Enter, Down next field; Up previous field; leaving the last field (Enter, Down,
// or typing past its end), Up in the first, PgUp, PgDn, Ctrl-W end the READ; Esc ends it at
// once. Left, Right, Home, End, Backspace, Del move and edit inside a field; Ins switches
// between overwrite (the default) and insert. However the READ ends, the variables get the
// edited values.
//
// A hangup from the terminal (SIGINT, SIGTERM, SIGHUP, end of input) while a key is awaited
// ends the program as QUIT does, with status 1, so the files are closed and the terminal is
// restored on the way out.
#include "runtime/console.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <cctype>

#include "runtime/ascii.h"
#include "runtime/errors.h"
#include "runtime/expr.h"
#include "runtime/printer.h"

namespace zx {

namespace {

constexpr std::size_t kMaxAnswer = 254;
constexpr auto kShowInterval = std::chrono::milliseconds(50);
constexpr int kInsertRow = 0, kInsertCol = 60;

bool isDigit(int c) {
  return c >= '0' && c <= '9';
}
bool isLetter(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char upperOf(int c) {
  return upperAscii(static_cast<char>(c));
}
bool isPictureChar(char p) {
  return std::string_view("9#ALNXY!").find(p) != std::string_view::npos;
}

int colourBits(std::string_view part) {
  int bits = 0;
  for (char ch : part) {
    switch (upperOf(static_cast<unsigned char>(ch))) {
      case 'B':
        bits |= 1;
        break;
      case 'G':
        bits |= 2;
        break;
      case 'R':
        bits |= 4;
        break;
      case 'W':
        bits |= 7;
        break;
      default:
        break;  // N (black), blanks, + and anything else add nothing
    }
  }
  return bits;
}

}  // namespace

// One queued GET. `mask` holds a template character per position: a picture character where
// the user may type, the literal itself where the position is shown and skipped.
struct Console::Field {
  enum class Kind { kText, kNumber, kLogical } kind = Kind::kText;
  int row = 0, col = 0;
  std::string* text = nullptr;
  Decimal* number = nullptr;
  bool* logical = nullptr;
  std::size_t textLength = 0;  // what the text variable holds after the READ
  std::string mask;
  std::vector<bool> editable;
  bool upperAll = false;
  int point = -1;  // position of the decimal point of a numeric picture
  std::string buf;
  // What the field showed when its variable was last read or stored: a field the user leaves
  // as it was keeps its variable exactly (an untouched blank date stays blank, not "  /  /  ").
  std::string shown;

  int width() const { return static_cast<int>(mask.size()); }
  bool hasEditable() const {
    return std::find(editable.begin(), editable.end(), true) != editable.end();
  }
  int nextEditable(int from) const {
    for (int i = from; i < width(); ++i)
      if (editable[i]) return i;
    return -1;
  }
  int prevEditable(int from) const {
    for (int i = from; i >= 0; --i)
      if (editable[i]) return i;
    return -1;
  }
  int firstEditable() const { return nextEditable(0); }
  int lastEditable() const { return prevEditable(width() - 1); }
  // End of the run of editable positions that `pos` belongs to (up to the next literal).
  int segmentEnd(int pos) const {
    int e = pos;
    while (e < width() && editable[e]) ++e;
    return e;
  }

  // Sets the template from a picture ("@!" function, then the template) or a default.
  void setPicture(std::string_view picture, char defaultChar, int defaultWidth) {
    if (!picture.empty() && picture[0] == '@') {
      std::size_t end = picture.find(' ');
      std::string_view functions = picture.substr(1, end == std::string_view::npos ? end : end - 1);
      upperAll = functions.find('!') != std::string_view::npos;
      picture = end == std::string_view::npos ? std::string_view{} : picture.substr(end + 1);
    }
    mask = picture.empty() ? std::string(std::max(defaultWidth, 0), defaultChar)
                           : std::string(picture);
    editable.assign(mask.size(), false);
    for (int i = 0; i < width(); ++i) {
      // In a numeric picture the point is positional: shown, skipped, and read as the point.
      if (kind == Kind::kNumber && mask[i] == '.' && !picture.empty()) {
        if (point < 0) point = i;
        continue;
      }
      editable[i] = isPictureChar(mask[i]);
    }
  }

  // The character to store for key `c` at `pos`, or 0 when the picture refuses it.
  char accept(int pos, int c) const {
    if (c < 32 || c > 255 || c == 127) return 0;
    if (kind == Kind::kLogical) {
      char u = upperOf(c);
      if (u == 'T' || u == 'Y') return 'T';
      if (u == 'F' || u == 'N') return 'F';
      return 0;
    }
    char out = static_cast<char>(c);
    switch (mask[pos]) {
      case '9':
        // Numbers may carry a sign in a 9 position, so a negative value can be typed.
        if (!(isDigit(c) || (kind == Kind::kNumber && (c == '-' || c == '+')))) return 0;
        break;
      case '#':
        if (!(isDigit(c) || c == ' ' || c == '-' || c == '+' || c == '.')) return 0;
        break;
      case 'A':
        if (!isLetter(c)) return 0;
        break;
      case 'N':
        if (!isLetter(c) && !isDigit(c)) return 0;
        break;
      case 'L': {
        char u = upperOf(c);
        if (u != 'T' && u != 'F' && u != 'Y' && u != 'N') return 0;
        out = u;
        break;
      }
      case 'Y': {
        char u = upperOf(c);
        if (u != 'Y' && u != 'N') return 0;
        out = u;
        break;
      }
      case '!':
        out = upperOf(c);
        break;
      default:
        break;  // X: anything
    }
    return upperAll ? upperOf(static_cast<unsigned char>(out)) : out;
  }

  // The variable's value in the field's positions.
  void render() {
    switch (kind) {
      case Kind::kLogical:
        buf = *logical ? "T" : "F";
        break;
      case Kind::kText: {
        buf = padRight(*text, mask.size());
        for (int i = 0; i < width(); ++i)
          if (!editable[i]) buf[i] = mask[i];
        break;
      }
      case Kind::kNumber:
        renderNumber(*number);
        break;
    }
  }

  void renderNumber(const Decimal& value) {
    buf = mask;
    int intPositions = 0, decPositions = 0;
    for (int i = 0; i < width(); ++i) {
      if (!editable[i]) continue;
      (point >= 0 && i > point ? decPositions : intPositions)++;
    }
    if (intPositions + decPositions == 0) return;
    int decimals = point >= 0 ? decPositions : value.decimals();
    int shownWidth =
        point >= 0 ? intPositions + (decPositions ? decPositions + 1 : 0) : intPositions;
    std::string shown = value.withFormat(shownWidth, decimals).display();
    std::string intPart = shown.substr(0, std::min<std::size_t>(intPositions, shown.size()));
    std::string decPart = decPositions && shown.size() > static_cast<std::size_t>(intPositions) + 1
                              ? shown.substr(intPositions + 1)
                              : "";
    int k = static_cast<int>(intPart.size()) - 1;
    for (int i = (point >= 0 ? point : width()) - 1; i >= 0; --i)
      if (editable[i]) buf[i] = k >= 0 ? intPart[k--] : ' ';
    std::size_t d = 0;
    for (int i = point + 1; point >= 0 && i < width(); ++i)
      if (editable[i]) buf[i] = d < decPart.size() ? decPart[d++] : '0';
  }

  // Whether `b`, the field's positions, holds a number the variable can hold, or the start of
  // one: blanks only around it, one leading sign, one point, digits; no more integer positions
  // (the sign included) or decimals than the variable has.
  bool holdsNumber(const std::string& b) const {
    std::string whole, fraction;
    bool hasPoint = point >= 0;
    for (int i = 0; i < width(); ++i)
      if (editable[i]) (point >= 0 && i > point ? fraction : whole) += b[i];
    auto trimmed = [](const std::string& s, bool left) {
      std::size_t first = left ? s.find_first_not_of(' ') : 0;
      std::size_t last = s.find_last_not_of(' ');
      return first == std::string::npos || last == std::string::npos
                 ? std::string()
                 : s.substr(first, last - first + 1);
    };
    whole = trimmed(whole, true);
    if (point < 0) {
      const std::size_t dot = whole.find('.');
      hasPoint = dot != std::string::npos;
      if (hasPoint) fraction = whole.substr(dot + 1), whole.resize(dot);
    } else {
      fraction = trimmed(fraction, false);
    }
    const bool signed_ = !whole.empty() && (whole[0] == '-' || whole[0] == '+');
    const std::string digits = signed_ ? whole.substr(1) : whole;
    auto allDigits = [](const std::string& s) {
      return std::all_of(s.begin(), s.end(), [](char ch) { return isDigit(ch); });
    };
    if (!allDigits(digits) || !allDigits(fraction)) return false;
    const int decimals = number->decimals();
    if (hasPoint && point < 0 && decimals == 0) return false;
    const int intRoom = std::max(0, number->width() - (decimals > 0 ? decimals + 1 : 0));
    return static_cast<int>(digits.size()) + (signed_ ? 1 : 0) <= intRoom &&
           static_cast<int>(fraction.size()) <= decimals;
  }

  // The number typed, or nullopt when it cannot be read as one.
  std::optional<Decimal> typedNumber() const {
    std::string digits;
    for (int i = 0; i < width(); ++i) {
      if (editable[i] && buf[i] != ' ') digits += buf[i];
      if (i == point) digits += '.';
    }
    if (digits.empty() || digits == ".") return Decimal(0, number->decimals(), number->width());
    return Decimal::parse(digits);
  }

  // Stores the field into its variable; false (nothing stored) when the number does not fit.
  bool store() {
    if (buf == shown) return true;
    switch (kind) {
      case Kind::kLogical:
        *logical = buf[0] == 'T';
        return true;
      case Kind::kText: {
        std::string value = buf;
        if (text->size() > value.size()) value += text->substr(value.size());
        *text = padRight(value, std::max(textLength, buf.size()));
        return true;
      }
      case Kind::kNumber: {
        std::optional<Decimal> typed = typedNumber();
        Decimal value = typed ? *typed : Decimal(0, number->decimals(), number->width());
        if (!value.fits(number->width(), number->decimals())) return false;
        *number = value.withFormat(number->width(), number->decimals());
        return true;
      }
    }
    return true;
  }
};

Console::Console(Terminal& terminal, Printer& printer) : terminal_(terminal), printer_(printer) {}

void Console::setProgramName(std::string name) {
  programName_ = std::move(name);
}

// ---- keyboard ---------------------------------------------------------------------------

int Console::nextKey() {
  int k;
  if (!typeAhead_.empty()) {
    k = typeAhead_.front();
    typeAhead_.erase(typeAhead_.begin());
  } else {
    sendPrinterOutput();
    refresh();
    k = terminal_.readKey();
  }
  if (k == key::kHangup) throw Quit{1};
  return k;
}

void Console::poll() {
  // Show the work in progress a few times a second, so a long operation is not a frozen
  // screen, without redrawing the terminal for every line of a long listing.
  if (++polls_ % 16 == 0 && std::chrono::steady_clock::now() - shown_ >= kShowInterval) refresh();
  while (std::optional<int> k = terminal_.pollKey()) {
    switch (*k) {
      case key::kCtrlP:
        switchPrintByKey();
        break;
      case key::kCtrlS:
        sendPrinterOutput();
        refresh();
        if (terminal_.readKey() == key::kHangup) throw Quit{1};
        break;
      case key::kEsc:
        terminateQuestion();
        break;
      case key::kHangup:
        throw Quit{1};
      default:
        typeAhead_.push_back(*k);
        break;
    }
  }
}

// Ctrl-P is the user's switch, not the program's: a printer that is not ready (or fails
// later) turns the echo off with a beep instead of ending the program.
void Console::switchPrintByKey() {
  if (print_) {
    print_ = printByKey_ = false;
    try {
      printer_.flush();
    } catch (const RuntimeError&) {
      terminal_.beep();
    }
  } else if (printer_.ready()) {
    print_ = printByKey_ = true;
  } else {
    terminal_.beep();
  }
}

void Console::terminateQuestion() {
  Screen saved = screen_;
  lineFeed();
  writeAtCursor("Terminate " + programName_ + " (Y/N) ");
  sendPrinterOutput();
  refresh();
  int answer = terminal_.readKey();
  if (answer == key::kHangup) throw Quit{1};
  if (answer == 'Y' || answer == 'y') throw Quit{0};
  screen_ = saved;
  refresh();
}

int Console::waitFreshKey() {
  typeAhead_.clear();
  terminal_.discardTypeAhead();
  refresh();
  return terminal_.readKey();
}

void Console::refresh() {
  terminal_.show(screen_);
  shown_ = std::chrono::steady_clock::now();
}

// ---- screen -----------------------------------------------------------------------------

void Console::clearScreen() {
  screen_.clear(standard_);
  pending_.clear();
}

void Console::clear() {
  poll();
  clearScreen();
  typeAhead_.clear();
}

void Console::say(int row, int col, std::string_view text) {
  poll();
  screen_.write(row, col, text, standard_);
}

void Console::say(int row, int col, const Decimal& number) {
  say(row, col, number.display());
}

void Console::blankRow(int row, int col) {
  poll();
  screen_.blank(row, col, row, standard_);
  screen_.moveTo(row, col);
}

void Console::clearFrom(int row, int col) {
  poll();
  screen_.blank(row, col, Screen::kRows - 1, standard_);
  screen_.moveTo(row, col);
}

void Console::box(int r1, int c1, int r2, int c2, BoxStyle style) {
  poll();
  if (r1 > r2) std::swap(r1, r2);
  if (c1 > c2) std::swap(c1, c2);
  const bool dbl = style == BoxStyle::kDouble;
  const std::uint8_t h = dbl ? 0xCD : 0xC4, v = dbl ? 0xBA : 0xB3;
  if (r1 == r2) {
    for (int c = c1; c <= c2; ++c) screen_.put(r1, c, h, standard_);
  } else if (c1 == c2) {
    for (int r = r1; r <= r2; ++r) screen_.put(r, c1, v, standard_);
  } else {
    for (int c = c1 + 1; c < c2; ++c) {
      screen_.put(r1, c, h, standard_);
      screen_.put(r2, c, h, standard_);
    }
    for (int r = r1 + 1; r < r2; ++r) {
      screen_.put(r, c1, v, standard_);
      screen_.put(r, c2, v, standard_);
    }
    screen_.put(r1, c1, dbl ? 0xC9 : 0xDA, standard_);
    screen_.put(r1, c2, dbl ? 0xBB : 0xBF, standard_);
    screen_.put(r2, c1, dbl ? 0xC8 : 0xC0, standard_);
    screen_.put(r2, c2, dbl ? 0xBC : 0xD9, standard_);
  }
  screen_.moveTo(r2, c2 + 1);
}

void Console::lineFeed() {
  if (screen_.row() >= Screen::kRows - 1) {
    screen_.scrollUp(standard_);
    screen_.moveTo(Screen::kRows - 1, 0);
  } else {
    screen_.moveTo(screen_.row() + 1, 0);
  }
}

void Console::writeAtCursor(std::string_view text) {
  screen_.write(screen_.row(), screen_.col(), text, standard_);
}

void Console::echo(std::string_view text) {
  if (!print_) return;
  try {
    printer_.write(text);
  } catch (const RuntimeError&) {
    printerFailed();
  }
}

// Called from a handler: rethrows the printer's error unless Ctrl-P had switched it on.
void Console::printerFailed() {
  print_ = false;  // the error is shown on the screen only
  if (printByKey_) {
    printByKey_ = false;
    terminal_.beep();
    return;
  }
  throw;
}

void Console::sendPrinterOutput() {
  try {
    printer_.sendKept();
  } catch (const RuntimeError&) {
    printerFailed();
  }
}

void Console::holdPrinterOutput() {
  printer_.hold();
}

void Console::releasePrinterOutput() {
  try {
    printer_.release();
  } catch (const RuntimeError&) {
    printerFailed();
  }
}

// The printer gets "\n" per new line: the spooler and text files on this system expect it.
void Console::newLine(int count) {
  poll();
  for (int i = 0; i < count; ++i) {
    lineFeed();
    echo("\n");
  }
}

void Console::out(std::string_view text) {
  poll();
  writeAtCursor(text);
  echo(text);
}

void Console::out(const Decimal& number) {
  out(number.display());
}

void Console::out(const Value& value) {
  if (const auto* s = std::get_if<std::string>(&value)) return out(*s);
  if (const auto* d = std::get_if<Decimal>(&value)) return out(*d);
  if (const auto* b = std::get_if<bool>(&value)) return out(*b ? ".T." : ".F.");
  out(std::get<Date>(value).dtoc());
}

void Console::eject() {
  poll();
  echo("\f");
}

void Console::reportLine(std::string_view text, bool first) {
  poll();
  if (!first || screen_.col() > 0) lineFeed();
  for (std::string_view rest = text; !rest.empty();) {
    if (screen_.col() >= Screen::kCols) lineFeed();
    const std::size_t room = static_cast<std::size_t>(Screen::kCols - screen_.col());
    writeAtCursor(rest.substr(0, room));
    rest.remove_prefix(std::min(room, rest.size()));
  }
  std::string printed(text);
  printed += '\n';
  echo(printed);
}

// ---- colours and options ----------------------------------------------------------------

Attr Console::parseColor(std::string_view setting) {
  std::size_t slash = setting.find('/');
  std::string_view fore = setting.substr(0, slash);
  std::string_view back =
      slash == std::string_view::npos ? std::string_view{} : setting.substr(slash + 1);
  bool bright = setting.find('+') != std::string_view::npos;
  return Attr::make(colourBits(fore), colourBits(back), bright);
}

// An empty setting leaves that colour as it is.
void Console::setColor(std::string_view standard, std::string_view enhanced) {
  if (!standard.empty()) standard_ = parseColor(standard);
  if (!enhanced.empty()) enhanced_ = parseColor(enhanced);
}

void Console::setPrint(bool on) {
  printByKey_ = false;
  if (on) {
    if (!printer_.ready()) throw RuntimeError(kPrinterNotReady, "LPT1");
    print_ = true;
  } else if (print_) {
    print_ = false;
    printer_.flush();
  }
}

void Console::setFormat(std::function<void()> procedure) {
  format_ = std::move(procedure);
}

// ---- WAIT, ACCEPT, INPUT ----------------------------------------------------------------

std::string Console::wait() {
  return wait("Press any key to continue...");
}

std::string Console::wait(std::string_view prompt) {
  poll();
  lineFeed();
  writeAtCursor(prompt);
  int k = nextKey();
  if (k == key::kEsc) {
    terminateQuestion();
    return "";
  }
  if (!key::printable(k)) return "";
  std::string answer(1, static_cast<char>(k));
  writeAtCursor(answer);
  return answer;
}

// The answer is shown as a console line shows typed text: past column 79 it goes on at the
// start of the next row, the screen scrolling up at the bottom, and the cursor always stands
// after the last character. Enter leaves the cursor at column 0 of the answer's last row.
std::string Console::readLine() {
  int row = screen_.row();  // where the answer starts; moves up when the screen scrolls
  int start = screen_.col();
  auto place = [&](std::size_t i) {
    const int at = start + static_cast<int>(i);
    return std::pair{row + at / Screen::kCols, at % Screen::kCols};
  };
  auto cursorAfter = [&](std::size_t length) {
    auto [r, c] = place(length);
    if (r >= Screen::kRows) {
      screen_.scrollUp(standard_);
      --row;
      --r;
    }
    screen_.moveTo(r, c);
  };
  cursorAfter(0);
  std::string line;
  for (;;) {
    int k = nextKey();
    if (k == key::kEnter) break;
    if (k == key::kEsc) {
      terminateQuestion();
      line.clear();
      break;
    }
    if (k == key::kBackspace || k == 127) {
      if (line.empty()) continue;
      line.pop_back();
      auto [r, c] = place(line.size());
      screen_.put(r, c, ' ', standard_);
    } else if (key::printable(k)) {
      if (line.size() >= kMaxAnswer) {
        terminal_.beep();
        continue;
      }
      auto [r, c] = place(line.size());
      screen_.put(r, c, static_cast<std::uint8_t>(k), standard_);
      line += static_cast<char>(k);
    }
    cursorAfter(line.size());
  }
  screen_.moveTo(place(line.empty() ? 0 : line.size() - 1).first, 0);
  return line;
}

std::string Console::accept(std::string_view prompt) {
  poll();
  lineFeed();
  writeAtCursor(prompt);
  return readLine();
}

Value Console::inputValue(std::string_view prompt, bool needNumber) {
  for (;;) {
    std::string answer = accept(prompt);
    if (trimRight(answer).find_first_not_of(' ') == std::string::npos) continue;
    try {
      Value v = evaluate(answer);
      if (!needNumber || isNumber(v)) return v;
    } catch (const RuntimeError&) {
    }
    lineFeed();
    writeAtCursor("Syntax error, try again:");
  }
}

void Console::dropGets() {
  pending_.clear();
}

Value Console::input(std::string_view prompt) {
  return inputValue(prompt, false);
}

Decimal Console::inputNumber(std::string_view prompt) {
  return std::get<Decimal>(inputValue(prompt, true));
}

// ---- GET and READ -----------------------------------------------------------------------

void Console::addField(std::shared_ptr<Field> field) {
  poll();
  field->render();
  field->shown = field->buf;
  showField(*field);
  screen_.moveTo(field->row, field->col + field->width());
  pending_.push_back(std::move(field));
}

void Console::showField(const Field& f) {
  int row = screen_.row(), col = screen_.col();
  screen_.write(f.row, f.col, f.buf, fieldAttr());
  screen_.moveTo(row, col);
}

void Console::get(int row, int col, std::string& var, std::string_view picture) {
  auto f = std::make_shared<Field>();
  f->kind = Field::Kind::kText;
  f->row = row, f->col = col, f->text = &var, f->textLength = var.size();
  f->setPicture(picture, 'X', static_cast<int>(var.size()));
  addField(std::move(f));
}

void Console::get(int row, int col, Decimal& var, std::string_view picture) {
  auto f = std::make_shared<Field>();
  f->kind = Field::Kind::kNumber;
  f->row = row, f->col = col, f->number = &var;
  f->setPicture(picture, '#', var.width());
  addField(std::move(f));
}

void Console::get(int row, int col, bool& var) {
  auto f = std::make_shared<Field>();
  f->kind = Field::Kind::kLogical;
  f->row = row, f->col = col, f->logical = &var;
  f->setPicture("L", 'L', 1);
  addField(std::move(f));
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

bool Console::commit(Field& f) {
  bool stored = f.store();
  if (stored) {
    f.render();
    f.shown = f.buf;
  }
  showField(f);
  return stored;
}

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

// Edits one field until the user leaves it.
Console::Outcome Console::edit(Field& f) {
  const bool numeric = f.kind == Field::Kind::kNumber;
  int pos = f.firstEditable();
  bool firstKey = true;
  // Ending keys store what was typed; a number that cannot be stored keeps the old value.
  auto finish = [&](Step step, ReadEnd end) -> std::optional<Outcome> {
    if (commit(f)) return Outcome{step, end};
    if (step == Step::kEnd) {
      f.render();
      showField(f);
      return Outcome{step, end};
    }
    terminal_.beep();  // stays in the field: the number is too wide for its variable
    pos = f.firstEditable();
    firstKey = true;  // the next number typed replaces the one refused
    return std::nullopt;
  };
  for (;;) {
    screen_.moveTo(f.row, f.col + pos);
    int k = nextKey();
    bool wasFirst = firstKey;
    firstKey = false;
    std::optional<Outcome> done;
    switch (k) {
      case key::kEnter:
      case key::kDown:
        done = finish(Step::kNext, ReadEnd::kLastField);
        break;
      case key::kUp:
        done = finish(Step::kPrev, ReadEnd::kUpFirst);
        break;
      case key::kPgUp:
        done = finish(Step::kEnd, ReadEnd::kPgUp);
        break;
      case key::kPgDn:
        done = finish(Step::kEnd, ReadEnd::kPgDn);
        break;
      case key::kCtrlW:
        done = finish(Step::kEnd, ReadEnd::kCtrlW);
        break;
      case key::kEsc:
        done = finish(Step::kEnd, ReadEnd::kEsc);
        break;
      case key::kLeft:
        if (int p = f.prevEditable(pos - 1); p >= 0) pos = p;
        break;
      case key::kRight:
        if (int p = f.nextEditable(pos + 1); p >= 0) pos = p;
        break;
      case key::kHome:
        pos = f.firstEditable();
        break;
      case key::kEnd: {  // after the last character typed
        int p = f.lastEditable();
        while (p >= 0 && (!f.editable[p] || f.buf[p] == ' ')) --p;
        int next = p < 0 ? f.firstEditable() : f.nextEditable(p + 1);
        pos = next >= 0 ? next : f.lastEditable();
        break;
      }
      case key::kIns:
        insert_ = !insert_;
        showInsert();
        break;
      case key::kBackspace:
      case 127:
      case key::kDel: {
        int at = pos;
        if (k != key::kDel && (at = f.prevEditable(pos - 1)) < 0) break;
        std::string edited = f.buf;
        int end = f.segmentEnd(at);
        for (int i = at; i + 1 < end; ++i) edited[i] = edited[i + 1];
        edited[end - 1] = ' ';
        if (numeric && !f.holdsNumber(edited)) {
          terminal_.beep();  // deleting a point or a digit would change the number's meaning
          break;
        }
        pos = at;
        f.buf = std::move(edited);
        showField(f);
        break;
      }
      default: {
        if (!key::printable(k)) break;
        // A number only ever holds a number its variable can hold: any other key beeps and
        // changes nothing, so what the field shows is always what the variable will get.
        std::string edited = f.buf;
        int at = pos;
        if (numeric && wasFirst && (isDigit(k) || k == '-' || k == '+' || k == '.')) {
          // A number typed from its first key replaces the proposed value.
          for (int i = 0; i < f.width(); ++i)
            if (f.editable[i]) edited[i] = ' ';
          at = f.firstEditable();
        }
        if (numeric && k == '.' && f.point >= 0) {
          f.buf = std::move(edited);
          if (int p = f.nextEditable(f.point + 1); p >= 0) pos = p;
          showField(f);
          break;
        }
        char c = f.accept(at, k);
        const int end = f.segmentEnd(at);
        if (insert_) {
          if (numeric && edited[end - 1] != ' ') c = 0;  // a digit would be pushed out
          for (int i = end - 1; c && i > at; --i) edited[i] = edited[i - 1];
        }
        if (c) edited[at] = c;
        if (c == 0 || (numeric && !f.holdsNumber(edited))) {
          if (numeric) terminal_.beep();
          break;
        }
        pos = at;
        f.buf = std::move(edited);
        showField(f);
        int next = f.nextEditable(pos + 1);
        if (next >= 0) {
          pos = next;
        } else {
          // The field is full: on to the next one, as CONFIRM is off.
          if (bell_) terminal_.beep();
          done = finish(Step::kNext, ReadEnd::kLastField);
        }
        break;
      }
    }
    if (done) return *done;
  }
}

ReadEnd Console::read() {
  if (format_ && !inFormat_) {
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
  std::vector<std::shared_ptr<Field>> fields = std::move(pending_);
  pending_.clear();
  if (fields.empty()) return ReadEnd::kNoFields;

  const int n = static_cast<int>(fields.size());
  ReadEnd end = ReadEnd::kLastField;
  int i = 0;
  bool back = false;
  for (;;) {
    if (i >= n) {
      end = ReadEnd::kLastField;
      break;
    }
    if (i < 0) {
      end = ReadEnd::kUpFirst;
      break;
    }
    Field& f = *fields[i];
    if (!f.hasEditable()) {  // nothing to type in: passed over in the direction of travel
      i += back ? -1 : 1;
      continue;
    }
    Outcome o = edit(f);
    if (o.step == Step::kEnd) {
      end = o.end;
      break;
    }
    back = o.step == Step::kPrev;
    if (back && i == 0) {
      end = ReadEnd::kUpFirst;
      break;
    }
    i += back ? -1 : 1;
  }
  if (insert_) {  // each READ starts in overwrite mode
    insert_ = false;
    showInsert();
  }
  return end;
}

}  // namespace zx
