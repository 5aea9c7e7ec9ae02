// The ncurses back end. Only this file includes ncurses.
#include "runtime/console/curses_terminal.h"

#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/errors.h"

namespace zx {

namespace {

// Terminal state for the signal handlers.
volatile sig_atomic_t gHangup = 0;
volatile sig_atomic_t gCursesActive = 0;
struct sigaction gOldCrash[32];
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

extern "C" void onEndSignal(int) {
  gHangup = 1;
}

extern "C" void onCrashSignal(int sig) {
  // The user must get a working terminal back even when the program dies.
  if (gCursesActive) {
    gCursesActive = 0;
    endwin();
  }
  sigaction(sig, &gOldCrash[sig], nullptr);
  raise(sig);
}

void installSignals() {
  struct sigaction sa {};
  sa.sa_handler = onEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns so the flag is seen
  for (int s : kEndSignals) sigaction(s, &sa, nullptr);
  struct sigaction crash {};
  crash.sa_handler = onCrashSignal;
  sigemptyset(&crash.sa_mask);
  crash.sa_flags = SA_RESETHAND;
  for (int s : kCrashSignals) sigaction(s, &crash, &gOldCrash[s]);
}

void restoreSignals() {
  for (int s : kCrashSignals) sigaction(s, &gOldCrash[s], nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s : kEndSignals) sigaction(s, &dfl, nullptr);
}

long nowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// The same clock read at a few milliseconds' precision, at a third of the cost: enough to
// space the polls between operations, which a long pass makes a million times a second.
long coarseNowMs() {
  struct timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC_COARSE, &ts) != 0) return nowMs();
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// PC colour bits (1 blue, 2 green, 4 red) to the curses colour numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

constexpr int kPollIntervalMs = 20;
constexpr unsigned kPollClockEvery = 32;
constexpr int kReadTimeoutMs = 200;

}  // namespace

// ---- start and end ----------------------------------------------------------------------

CursesTerminal::CursesTerminal() {
  // LC_CTYPE only: the character set of the terminal, without changing how numbers print.
  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  tty_ = std::fopen("/dev/tty", "r+");
  std::FILE* out = tty_ ? tty_ : stdout;
  std::FILE* in = tty_ ? tty_ : stdin;
  if (!tty_ && !isatty(fileno(stdin))) throw RuntimeError(kNoTerminal, "/dev/tty");
  // newterm, not initscr: initscr ends the program on its own when the terminal is unusable.
  term_ = newterm(nullptr, out, in);
  const char* type = std::getenv("TERM");
  const std::string named = std::string("TERM=") + (type ? type : "");
  if (!term_) {
    if (tty_) std::fclose(tty_);
    throw RuntimeError(kNoTerminal, named);
  }
  set_term(term_);
  // A terminal that cannot put the cursor at a place (TERM=dumb, a hard-copy one) cannot show
  // the screen: the same as a terminal of no known type.
  // tigetstr gives a null pointer for a capability the terminal lacks, and (char*)-1 for a
  // name that is no string capability: neither places the cursor.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (!cup || reinterpret_cast<std::intptr_t>(cup) == -1) {
    endwin();
    delscreen(term_);
    term_ = nullptr;
    if (tty_) std::fclose(tty_);
    throw RuntimeError(kNoTerminal, named);
  }
  gCursesActive = 1;
  installSignals();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(50);
  wtimeout(stdscr, kReadTimeoutMs);
  // NO_COLOR (set and not empty) asks for the display of a terminal without colours.
  const char* noColour = std::getenv("NO_COLOR");
  hasColour_ = has_colors() && !(noColour && *noColour);
  if (hasColour_) {
    start_color();
    colours16_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  }
  wanted_.clear(Attr{});
  draw(true);
}

CursesTerminal::~CursesTerminal() {
  gCursesActive = 0;
  endwin();
  restoreSignals();
  if (term_) delscreen(term_);
  if (tty_) std::fclose(tty_);
}

// ---- output -----------------------------------------------------------------------------

bool CursesTerminal::tooSmall() const {
  return LINES < Screen::kRows || COLS < Screen::kCols;
}

short CursesTerminal::pairFor(int fg, int bg) {
  short& p = pairs_[fg * 8 + bg];
  if (p == 0 && nextPair_ < COLOR_PAIRS) {
    short cfg = fg < 8 ? kCursesColour[fg] : static_cast<short>(8 + kCursesColour[fg - 8]);
    init_pair(nextPair_, cfg, kCursesColour[bg]);
    p = nextPair_++;
  }
  return p;
}

int CursesTerminal::attrFor(Attr a, short& pair) {
  pair = 0;
  if (!hasColour_) {
    int attrs = a.bright() ? A_BOLD : A_NORMAL;
    if (a.bg() != 0 && a.fg() == 0) attrs |= A_REVERSE;
    return attrs;
  }
  if (colours16_) {
    // Bright is the upper eight colours, so bright black is dark grey.
    pair = pairFor(a.fg() + (a.bright() ? 8 : 0), a.bg());
    return A_NORMAL;
  }
  pair = pairFor(a.fg(), a.bg());
  return a.bright() ? A_BOLD : A_NORMAL;
}

void CursesTerminal::draw(bool everything) {
  if (everything) {
    erase();
    drawnValid_ = false;
  }
  for (int r = 0; r < Screen::kRows; ++r) {
    for (int c = 0; c < Screen::kCols; ++c) {
      const Cell& cell = wanted_.at(r, c);
      if (drawnValid_ && drawn_.at(r, c) == cell) continue;
      short pair;
      int attrs = attrFor(cell.attr, pair);
      // The bottom-right cell reports an error although it is drawn: the result is ignored.
      if (utf8_) {
        wchar_t wch[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.ch)), 0};
        cchar_t cc;
        setcchar(&cc, wch, static_cast<attr_t>(attrs), pair, nullptr);
        (void)mvadd_wch(r, c, &cc);
      } else {
        (void)mvaddch(r, c,
                      static_cast<chtype>(static_cast<unsigned char>(cp437ToAscii(cell.ch))) |
                          static_cast<chtype>(attrs) | COLOR_PAIR(pair));
      }
    }
  }
  drawn_ = wanted_;
  drawnValid_ = true;
  curs_set(wanted_.cursorVisible() ? 1 : 0);
  move(wanted_.row(), std::min(wanted_.col(), Screen::kCols - 1));
  refresh();
}

void CursesTerminal::waitUntilBigEnough() {
  while (tooSmall()) {
    erase();
    std::string ask = "Please enlarge the terminal to 80 x 25 (now " + std::to_string(COLS) + "x" +
                      std::to_string(LINES) + ")";
    attrset(A_NORMAL);
    mvaddnstr(0, 0, ask.c_str(), COLS);
    refresh();
    drawnValid_ = false;
    int k = rawKey(true);
    if (k == key::kHangup) {
      gHangup = 1;  // delivered by the next read or poll
      setQuietPolls(0);
      return;
    }
    if (k >= 0) {
      pending_.push_back(k);  // kept for the program
      setQuietPolls(0);
    }
  }
}

void CursesTerminal::show(const Screen& screen) {
  wanted_ = screen;
  if (tooSmall()) waitUntilBigEnough();
  if (tooSmall()) return;
  draw(!drawnValid_);
}

void CursesTerminal::beep() {
  ::beep();
}

void CursesTerminal::discardTypeAhead() {
  pending_.clear();
  ::flushinp();
}

// ---- input ------------------------------------------------------------------------------

int CursesTerminal::rawKey(bool wait) {
  if (gHangup) return key::kHangup;
  wtimeout(stdscr, wait ? kReadTimeoutMs : 0);
  for (;;) {
    wint_t wc = 0;
    long start = nowMs();
    int rc = wget_wch(stdscr, &wc);
    if (gHangup) return key::kHangup;
    if (rc == ERR) {
      if (!wait) return kNoKey;
      // A timeout takes its time; input that is gone fails at once, again and again.
      if (nowMs() - start < kReadTimeoutMs / 4) {
        if (++quickErrors_ > 50) return key::kHangup;
      } else {
        quickErrors_ = 0;
      }
      continue;
    }
    quickErrors_ = 0;
    if (rc == KEY_CODE_YES) {
      switch (wc) {
        case KEY_UP:
          return key::kUp;
        case KEY_DOWN:
          return key::kDown;
        case KEY_LEFT:
          return key::kLeft;
        case KEY_RIGHT:
          return key::kRight;
        case KEY_HOME:
          return key::kHome;
        case KEY_END:
          return key::kEnd;
        case KEY_PPAGE:
          return key::kPgUp;
        case KEY_NPAGE:
          return key::kPgDn;
        case KEY_IC:
          return key::kIns;
        case KEY_DC:
          return key::kDel;
        case KEY_BACKSPACE:
          return key::kBackspace;
        case KEY_ENTER:
          return key::kEnter;
        case KEY_A1:  // the keypad's corners, in application mode
          return key::kHome;
        case KEY_A3:
          return key::kPgUp;
        case KEY_C1:
          return key::kEnd;
        case KEY_C3:
          return key::kPgDn;
        case KEY_RESIZE:
          return kResize;
        default:
          continue;  // keys the program does not use
      }
    }
    if (wc == '\n' || wc == '\r') return key::kEnter;
    if (wc == 127 || wc == 8) return key::kBackspace;
    if (wc < 32) return static_cast<int>(wc);  // Esc and the Ctrl keys
    std::optional<std::uint8_t> b =
        utf8_ || wc < 0x7F ? unicodeToCp437(static_cast<char32_t>(wc)) : std::nullopt;
    if (b) return *b;
    // A character code page 437 lacks: free text keeps it, a field refuses it with a beep.
    if (utf8_ && wc <= 0x10FFFF) return key::foreign(static_cast<char32_t>(wc));
    ::beep();  // a byte of a character set we do not know
    if (!wait) return kNoKey;
  }
}

int CursesTerminal::readKey() {
  for (;;) {
    if (gHangup) return key::kHangup;
    if (!pending_.empty()) {
      int k = pending_.front();
      pending_.pop_front();
      return k;
    }
    int k = rawKey(true);
    if (k == kResize) {
      drawnValid_ = false;
      show(wanted_);
      continue;
    }
    if (k != kNoKey) return k;
  }
}

std::optional<int> CursesTerminal::pollKey() {
  // A report polls once per record and line, about two million times a second: after a poll
  // that finds nothing, the next few are skipped by the caller, before even the clock is
  // read. A hangup in between is reported by the first poll after them.
  std::optional<int> k = pollKeyNow();
  if (!k && pending_.empty() && !gHangup) setQuietPolls(kPollClockEvery - 1);
  return k;
}

std::optional<int> CursesTerminal::pollKeyNow() {
  if (gHangup) return key::kHangup;
  if (!pending_.empty()) {
    int k = pending_.front();
    pending_.pop_front();
    return k;
  }
  // Between operations the keyboard is looked at a few dozen times a second at most, so a
  // long listing does not pay a system call per line.
  long now = coarseNowMs();
  if (now - lastPoll_ < kPollIntervalMs) return std::nullopt;
  lastPoll_ = now;
  for (;;) {
    int k = rawKey(false);
    if (k == kResize) {
      drawnValid_ = false;
      show(wanted_);
      continue;
    }
    if (k == kNoKey) return std::nullopt;
    return k;
  }
}

}  // namespace zx
