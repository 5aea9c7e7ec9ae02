// The terminal back end for people: ncurses (wide). The 80 x 25 screen is drawn at the top
// left; a smaller terminal shows a request to enlarge it and the program waits until it is.
// Text is code page 437 on the screen grid and UTF-8 on the terminal (ASCII substitutes when
// the locale is not UTF-8); a typed character code page 437 lacks comes as key::foreign().
//
// SIGINT, SIGTERM and SIGHUP only set a flag: the next key read (or poll) then returns
// key::kHangup, which the console turns into the end of the program. A crash signal restores
// the terminal before the default action runs. The destructor restores the terminal.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>

#include "runtime/core/codepage.h"
#include "runtime/console/terminal.h"

struct screen;  // ncurses' SCREEN

namespace zx {

class CursesTerminal : public Terminal {
 public:
  // Starts ncurses on /dev/tty (stdin/stdout when there is none); the runtime's error
  // kNoTerminal when no terminal can be used.
  CursesTerminal();
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  void show(const Screen& screen) override;
  int readKey() override;
  std::optional<int> pollKey() override;
  void beep() override;
  void discardTypeAhead() override;

  bool utf8() const { return utf8_; }

 private:
  enum : int { kNoKey = -1, kResize = -2 };
  int rawKey(bool wait);  // one decoded key, kNoKey, kResize or key::kHangup
  bool tooSmall() const;
  void waitUntilBigEnough();
  void draw(bool everything);
  int attrFor(Attr a, short& pair);
  short pairFor(int fg, int bg);

  std::FILE* tty_ = nullptr;
  ::screen* term_ = nullptr;
  bool utf8_ = false;
  bool colours16_ = false;
  bool hasColour_ = false;
  std::array<short, 16 * 8> pairs_{};
  short nextPair_ = 1;
  Screen wanted_;  // the screen the program shows
  Screen drawn_;   // what the terminal holds now
  bool drawnValid_ = false;
  std::deque<int> pending_;  // keys typed while the terminal was too small
  std::optional<int> pollKeyNow();
  long lastPoll_ = 0;    // milliseconds, for polling at a bounded rate
  int quickErrors_ = 0;  // consecutive immediate read failures: input is gone
};

}  // namespace zx
