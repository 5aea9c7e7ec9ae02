// Console services. The screen is a 25 x 80 grid held here; the terminal only shows it, at
// every wait for a key and now and then between operations (keyboard.cpp). GET and READ are
// in field_editor.cpp.
#include "runtime/console/console.h"

#include <algorithm>
#include <utility>

#include "runtime/core/ascii.h"
#include "runtime/core/codepage.h"
#include "runtime/core/errors.h"
#include "runtime/core/expr.h"
#include "runtime/console/printer.h"

namespace zx {

namespace {

constexpr std::size_t kMaxAnswer = 254;

int colourBits(std::string_view part) {
  int bits = 0;
  for (char ch : part) {
    switch (upperAscii(ch)) {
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

Console::Console(Terminal& terminal, Printer& printer) : terminal_(terminal), printer_(printer) {}

void Console::setProgramName(std::string name) {
  programName_ = std::move(name);
}

// ---- screen -----------------------------------------------------------------------------

void Console::clearScreen() {
  screen_.clear(standard_);
  pending_.clear();
}

// The keys still waiting on the terminal go too: keys typed in one burst with the one that
// chose this screen are not answers to it.
void Console::clear() {
  poll();
  clearScreen();
  typeAhead_.clear();
  terminal_.discardTypeAhead();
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
  } catch (const RuntimeError& e) {
    printerFailed(e);
  }
}

void Console::echoUtf8(std::string_view utf8) {
  if (!print_) return;
  try {
    printer_.writeUtf8(utf8);
  } catch (const RuntimeError& e) {
    printerFailed(e);
  }
}

// The printer's error goes on unless Ctrl-P had switched the printer on.
void Console::printerFailed(const RuntimeError& error) {
  print_ = false;  // the error is shown on the screen only
  if (printByKey_) {
    printByKey_ = false;
    terminal_.beep();
    return;
  }
  throw error;
}

void Console::sendPrinterOutput() {
  try {
    printer_.sendKept();
  } catch (const RuntimeError& e) {
    printerFailed(e);
  }
}

void Console::holdPrinterOutput() {
  printer_.hold();
}

void Console::releasePrinterOutput() {
  try {
    printer_.release();
  } catch (const RuntimeError& e) {
    printerFailed(e);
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

void Console::outCarried(std::string_view text) {
  poll();
  for (std::string_view rest = text; !rest.empty();) {
    if (screen_.col() >= Screen::kCols) lineFeed();
    const std::size_t room = static_cast<std::size_t>(Screen::kCols - screen_.col());
    writeAtCursor(rest.substr(0, room));
    rest.remove_prefix(std::min(room, rest.size()));
  }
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

void Console::showReportLine(std::string_view text, bool first) {
  poll();
  showPolledReportLine(text, first);
}

void Console::showPolledReportLine(std::string_view text, bool first) {
  const bool newRow = !first || screen_.col() > 0;
  if (newRow && screen_.row() == Screen::kRows - 1) {
    // At the bottom every row of the line is a new bottom row.
    do {
      const std::size_t room = std::min<std::size_t>(text.size(), Screen::kCols);
      screen_.pushRow(text.substr(0, room), standard_);
      text.remove_prefix(room);
    } while (!text.empty());
    return;
  }
  if (newRow) lineFeed();
  for (std::string_view rest = text; !rest.empty();) {
    if (screen_.col() >= Screen::kCols) lineFeed();
    const std::size_t room = static_cast<std::size_t>(Screen::kCols - screen_.col());
    writeAtCursor(rest.substr(0, room));
    rest.remove_prefix(std::min(room, rest.size()));
  }
}

void Console::reportUtf8Line(std::string_view utf8, bool first) {
  reportUtf8Line(utf8, utf8ToCp437(utf8), first);
}

void Console::reportUtf8Line(std::string_view utf8, std::string_view cp437, bool first) {
  showReportLine(cp437, first);
  echoUtf8(utf8);
  echo("\n");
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
// Each key of the answer is a code page 437 byte or, when `foreignKept`, a character the code
// page lacks (shown as its stand-in); otherwise such a key is refused with a beep.
std::vector<int> Console::readLine(bool foreignKept) {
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
  std::vector<int> line;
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
    } else if (key::printable(k) || (key::isForeign(k) && foreignKept)) {
      if (line.size() >= kMaxAnswer) {
        terminal_.beep();
        continue;
      }
      auto [r, c] = place(line.size());
      screen_.put(r, c, key::printable(k) ? static_cast<std::uint8_t>(k) : kStandIn, standard_);
      line.push_back(k);
    } else if (key::isForeign(k)) {
      terminal_.beep();  // a name or an answer the tables keep holds code page 437 only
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
  std::string answer;
  for (int k : readLine(false)) answer += static_cast<char>(k);
  return answer;
}

std::string Console::acceptText(std::string_view prompt) {
  poll();
  lineFeed();
  writeAtCursor(prompt);
  std::string answer;
  for (int k : readLine(true)) {
    if (key::isForeign(k))
      appendUtf8(answer, key::foreignChar(k));
    else
      appendCp437AsUtf8(answer, std::string(1, static_cast<char>(k)));
  }
  return answer;
}

Value Console::inputValue(std::string_view prompt, bool needNumber,
                          const std::function<bool(const Decimal&)>& takes) {
  for (;;) {
    std::string answer = accept(prompt);
    if (trimRight(answer).find_first_not_of(' ') == std::string::npos) continue;
    std::optional<Value> v = tryEvaluate(answer);
    if (v && (!needNumber || (isNumber(*v) && (!takes || takes(std::get<Decimal>(*v))))))
      return *std::move(v);
    lineFeed();
    writeAtCursor("Syntax error, try again:");
  }
}

Value Console::input(std::string_view prompt) {
  return inputValue(prompt, false, nullptr);
}

Decimal Console::inputNumber(std::string_view prompt,
                             const std::function<bool(const Decimal&)>& takes) {
  return std::get<Decimal>(inputValue(prompt, true, takes));
}

}  // namespace zx
