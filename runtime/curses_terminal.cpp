// The ncurses back end. Only this file includes ncurses.
#include "runtime/curses_terminal.h"

// This must stand before the curses header, which declares the wide-character calls used below,
// such as wget_wch and setcchar, on this condition.
#define NCURSES_WIDECHAR 1
#include <langinfo.h>
#include <ncursesw/curses.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <string>

namespace zx {

// ---- code page 437 ----------------------------------------------------------------------

namespace {

// Every byte of code page 437, as the PC shows it (0x00 and 0xFF shown as blanks).
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Terminal state for the signal handlers.
volatile sig_atomic_t gHangup = 0;
// Set while curses owns the terminal. The crash handler reads it to decide whether endwin is
// needed.
volatile sig_atomic_t gCursesActive = 0;
// Indexed by signal number; the crash signals listed below lie under 32.
struct sigaction gOldCrash[32];
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The handler just sets the flag. rawKey, readKey and pollKey turn it into key::kHangup, so the
// program ends through its normal path.
extern "C" void onEndSignal(int) {
  gHangup = 1;
}

extern "C" void onCrashSignal(int sig) {
  // The user must get a working terminal back even when the program dies.
  if (gCursesActive) {
    // Cleared before endwin, so that a second crash signal raised inside endwin does not call it
    // again.
    gCursesActive = 0;
    endwin();
  }
  // The earlier action is put back and the signal raised again, so the process still ends, or
  // dumps core, as it would have without this handler.
  sigaction(sig, &gOldCrash[sig], nullptr);
  raise(sig);
}

// Must run after newterm, because ncurses sets its own handlers for SIGINT and SIGTERM there and
// these have to replace them.
void installSignals() {
  struct sigaction sa {};
  sa.sa_handler = onEndSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns so the flag is seen
  for (int s : kEndSignals) sigaction(s, &sa, nullptr);
  struct sigaction crash {};
  crash.sa_handler = onCrashSignal;
  sigemptyset(&crash.sa_mask);
  // The kernel drops the handler on entry, so a repeat of the same signal cannot loop through it.
  crash.sa_flags = SA_RESETHAND;
  for (int s : kCrashSignals) sigaction(s, &crash, &gOldCrash[s]);
}

// Crash signals get back the actions that installSignals saved. None were saved for the end
// signals, so they get the default action.
void restoreSignals() {
  for (int s : kCrashSignals) sigaction(s, &gOldCrash[s], nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s : kEndSignals) sigaction(s, &dfl, nullptr);
}

// The monotonic clock does not jump when the system time is set, so differences between two calls
// can be trusted as elapsed time.
long nowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// PC colour bits (1 blue, 2 green, 4 red) to the curses colour numbers.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The shortest time between two looks at the keyboard in pollKey, which makes at most 50 a second.
constexpr int kPollIntervalMs = 20;
// A waiting read is cut into slices of this length, so gHangup is seen even if the signal came
// just before the read began.
constexpr int kReadTimeoutMs = 200;

}  // namespace

char32_t cp437ToUnicode(std::uint8_t byte) {
  return kCp437[byte];
}

// Plain ASCII maps to itself and the upper half is searched. The pictures shown for the bytes
// below 0x20 are left out on purpose: a typed smiley must not turn into a control code.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
  for (int b = 0x80; b < 0x100; ++b)
    if (kCp437[b] == ch) return static_cast<std::uint8_t>(b);
  return std::nullopt;
}

char cp437ToAscii(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  switch (byte) {
    case 0xC4:
    case 0xCD:
      return '-';
    case 0xB3:
    case 0xBA:
      return '|';
    case 0xDA:
    case 0xBF:
    case 0xC0:
    case 0xD9:
    case 0xC9:
    case 0xBB:
    case 0xC8:
    case 0xBC:
    case 0xC3:
    case 0xB4:
    case 0xC2:
    case 0xC1:
    case 0xC5:
    case 0xCC:
    case 0xB9:
    case 0xCB:
    case 0xCA:
    case 0xCE:
      return '+';
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE:
      return '#';
    case 0x00:
    case 0xFF:
      return ' ';
    default:
      break;
  }
  if (byte >= 0x80 && byte <= 0xA5) {  // accented letters without their accents
    // The text has 38 letters, one for each byte from 0x80 to 0xA5, so its length and the range
    // above must change together.
    static constexpr char kLetters[] = "CueaaaaceeeiiiAAE??ooouuyOUc?Y?faiounN";
    return kLetters[byte - 0x80];
  }
  // The straight lines and the common corners in this range were handled by the switch, so what
  // arrives here is a mixed single and double joint.
  if (byte >= 0xB5 && byte <= 0xD8) return '+';  // the remaining box joints
  return '?';
}

// ---- start and end ----------------------------------------------------------------------

CursesTerminal::CursesTerminal() {
  // LC_CTYPE only: the character set of the terminal, without changing how numbers print.
  std::setlocale(LC_CTYPE, "");
  // Valid only after setlocale, which sets the character set that nl_langinfo reports. The answer
  // decides how draw writes cells and which typed characters rawKey accepts.
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // The terminal is opened directly, so keys and drawing still reach it when standard input or
  // output is redirected.
  tty_ = std::fopen("/dev/tty", "r+");
  std::FILE* out = tty_ ? tty_ : stdout;
  std::FILE* in = tty_ ? tty_ : stdin;
  if (!tty_ && !isatty(fileno(stdin))) throw std::runtime_error("no terminal to run on");
  // newterm, not initscr: initscr ends the program on its own when the terminal is unusable.
  term_ = newterm(nullptr, out, in);
  if (!term_) {
    // The destructor does not run when the constructor throws, so the file is closed by hand.
    if (tty_) std::fclose(tty_);
    throw std::runtime_error("the terminal type is unknown (check TERM)");
  }
  set_term(term_);
  // Set before the handlers are installed, so a crash from then on restores the terminal.
  gCursesActive = 1;
  installSignals();
  // In raw mode Ctrl-C and its like arrive as key codes below 32 instead of signals.
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // Milliseconds to wait after Esc for the rest of a key sequence. A long wait would make the Esc
  // key itself feel slow.
  set_escdelay(50);
  wtimeout(stdscr, kReadTimeoutMs);
  hasColour_ = has_colors();
  if (hasColour_) {
    start_color();
    // Sixteen foregrounds on eight backgrounds make 128 pairs, and pair 0 is reserved by curses,
    // so at least 129 are needed.
    colours16_ = COLORS >= 16 && COLOR_PAIRS > 16 * 8;
  }
  wanted_.clear(Attr{});
  draw(true);
}

CursesTerminal::~CursesTerminal() {
  // The order matters: the flag goes first so that a crash from here on does not call endwin
  // again, the screen is deleted after endwin has used it, and the file it writes through is
  // closed last.
  gCursesActive = 0;
  endwin();
  restoreSignals();
  if (term_) delscreen(term_);
  if (tty_) std::fclose(tty_);
}

// ---- output -----------------------------------------------------------------------------

bool CursesTerminal::tooSmall() const {
  // ncurses updates LINES and COLS as it reports KEY_RESIZE, so after a resize the answer changes
  // once a key has been read.
  return LINES < Screen::kRows || COLS < Screen::kCols;
}

short CursesTerminal::pairFor(int fg, int bg) {
  // Pairs are made on first use and remembered by colours: foreground 15 on background 1 is entry
  // 121. Entry 0 means not made yet. When the pairs run out it stays 0, which curses draws in the
  // default colours.
  short& p = pairs_[fg * 8 + bg];
  if (p == 0 && nextPair_ < COLOR_PAIRS) {
    // The upper eight keep the same remapping: bright blue is 9 here, blue is 4 in curses, so it
    // becomes 8 + 4 = 12.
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
    // Without colour, black on a coloured background would look like ordinary text, so it is shown
    // in reverse to keep highlights visible.
    if (a.bg() != 0 && a.fg() == 0) attrs |= A_REVERSE;
    return attrs;
  }
  if (colours16_) {
    // Bright is the upper eight colours, so bright black is dark grey.
    pair = pairFor(a.fg() + (a.bright() ? 8 : 0), a.bg());
    return A_NORMAL;
  }
  pair = pairFor(a.fg(), a.bg());
  // With eight colours brightness has no colour number of its own, so bold stands for it.
  return a.bright() ? A_BOLD : A_NORMAL;
}

// Writes the cells of wanted_ that differ from drawn_, the copy of what was last put on the
// terminal. With everything set, or drawnValid_ false, the comparison is skipped and the whole
// screen is written.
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
        // setcchar takes a text that ends in zero, hence the second element.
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
  // This comes after the cells, since writing them moves the cursor. A column past the last is
  // pulled back, because move refuses positions outside the window.
  move(wanted_.row(), std::min(wanted_.col(), Screen::kCols - 1));
  refresh();
}

// Asks again after each key or resize until the screen fits or the terminal hangs up. Keys typed
// meanwhile go to pending_, which readKey and pollKey empty before they read new ones.
void CursesTerminal::waitUntilBigEnough() {
  while (tooSmall()) {
    erase();
    std::string ask = "Please enlarge the terminal to 80 x 25 (now " + std::to_string(COLS) + "x" +
                      std::to_string(LINES) + ")";
    attrset(A_NORMAL);
    mvaddnstr(0, 0, ask.c_str(), COLS);
    refresh();
    // The request has overwritten the screen, so the next draw must be a full one.
    drawnValid_ = false;
    int k = rawKey(true);
    if (k == key::kHangup) {
      gHangup = 1;  // delivered by the next read or poll
      return;
    }
    if (k >= 0) pending_.push_back(k);  // kept for the program
  }
}

void CursesTerminal::show(const Screen& screen) {
  // Stored before the size is tested, so the latest screen is the one drawn after a resize, when
  // readKey or pollKey passes wanted_ itself.
  wanted_ = screen;
  if (tooSmall()) waitUntilBigEnough();
  // Still too small means the wait ended in a hangup, so nothing is drawn.
  if (tooSmall()) return;
  draw(!drawnValid_);
}

void CursesTerminal::beep() {
  ::beep();
}

// ---- input ------------------------------------------------------------------------------

int CursesTerminal::rawKey(bool wait) {
  // With wait set, this blocks until a key, a resize or a hangup; otherwise it returns kNoKey when
  // no input is ready.
  if (gHangup) return key::kHangup;
  wtimeout(stdscr, wait ? kReadTimeoutMs : 0);
  for (;;) {
    wint_t wc = 0;
    long start = nowMs();
    int rc = wget_wch(stdscr, &wc);
    // Checked again because the signal may be what ended the read.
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
    // Function keys and characters share number ranges, so the return code and not wc tells them
    // apart.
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
          // Passed on to the callers, which redraw the screen before they read again.
          return kResize;
        default:
          continue;  // keys the program does not use
      }
    }
    // Enter and Backspace have codes below 32 too, so they must be sorted out before the test for
    // control keys.
    if (wc == '\n' || wc == '\r') return key::kEnter;
    if (wc == 127 || wc == 8) return key::kBackspace;
    if (wc < 32) return static_cast<int>(wc);  // Esc and the Ctrl keys
    std::optional<std::uint8_t> b =
        utf8_ || wc < 0x7F ? unicodeToCp437(static_cast<char32_t>(wc)) : std::nullopt;
    if (b) return *b;
    ::beep();  // a character the tables cannot hold
    if (!wait) return kNoKey;
  }
}

// Blocks until there is a key. A hangup comes before kept keys, and kept keys before new ones,
// which preserves the typing order.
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
      // The terminal may have changed what it shows while resizing, so drawn_ no longer describes
      // it and a full redraw is forced. show may also keep keys in pending_, which the next turn
      // of the loop returns.
      drawnValid_ = false;
      show(wanted_);
      continue;
    }
    if (k != kNoKey) return k;
  }
}

// The non-blocking counterpart of readKey. Hangups and kept keys are reported at once, before the
// time limit applies.
std::optional<int> CursesTerminal::pollKey() {
  if (gHangup) return key::kHangup;
  if (!pending_.empty()) {
    int k = pending_.front();
    pending_.pop_front();
    return k;
  }
  // Between operations the keyboard is looked at a few dozen times a second at most, so a
  // long listing does not pay a system call per line.
  long now = nowMs();
  // An empty result can therefore mean that the keyboard was not looked at; a key typed meanwhile
  // stays in the input for a later call.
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
