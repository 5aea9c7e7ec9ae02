// Terminal back ends: the ncurses one for people (curses_terminal.h) and the scripted one the
// tests use. Keys are code page 437 bytes (32..255) or the codes of `key` below.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/console/screen.h"

namespace zx {

namespace key {
constexpr int kCtrlA = 1;
constexpr int kCtrlC = 3;
constexpr int kCtrlD = 4;
constexpr int kCtrlE = 5;
constexpr int kCtrlG = 7;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kCtrlP = 16;
constexpr int kCtrlS = 19;
constexpr int kCtrlV = 22;
constexpr int kCtrlW = 23;
constexpr int kCtrlX = 24;
constexpr int kEsc = 27;
constexpr int kUp = 0x100;
constexpr int kDown = 0x101;
constexpr int kLeft = 0x102;
constexpr int kRight = 0x103;
constexpr int kHome = 0x104;
constexpr int kEnd = 0x105;
constexpr int kPgUp = 0x106;
constexpr int kPgDn = 0x107;
constexpr int kIns = 0x108;
constexpr int kDel = 0x109;
// Not a key: the terminal asks the program to end (SIGINT, SIGTERM, SIGHUP, end of input).
constexpr int kHangup = 0x1FF;
inline bool printable(int k) {
  return k >= 32 && k <= 255 && k != 127;
}
// A typed character code page 437 lacks ("€", "–"): its Unicode code point above kForeign.
constexpr int kForeign = 0x200000;
inline int foreign(char32_t ch) {
  return kForeign + static_cast<int>(ch);
}
inline bool isForeign(int k) {
  return k >= kForeign && k <= kForeign + 0x10FFFF;
}
inline char32_t foreignChar(int k) {
  return static_cast<char32_t>(k - kForeign);
}
}  // namespace key

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Makes the terminal show `screen` (cells, colours, cursor).
  virtual void show(const Screen& screen) = 0;
  // Waits for the next key.
  virtual int readKey() = 0;
  // The next key if one is waiting, without waiting.
  virtual std::optional<int> pollKey() = 0;
  virtual void beep() = 0;
  // Drops the keys typed ahead and not yet read.
  virtual void discardTypeAhead() {}
  // Whether this poll surely finds nothing, as the terminal said after an earlier one: a
  // report polls between every two records, and a call for each costs more than the rest of
  // the poll. A terminal that says nothing is asked at every poll.
  bool skipQuietPoll() {
    if (quietPolls_ == 0) return false;
    --quietPolls_;
    return true;
  }

 protected:
  // The next `n` polls find nothing (a terminal that reads the keyboard only every so often).
  void setQuietPolls(unsigned n) { quietPolls_ = n; }

 private:
  unsigned quietPolls_ = 0;
};

// Thrown by the scripted terminal when a key is asked for and the script has none left.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("script of keys exhausted") {}
};

// Keys come from a script; every time a key is waited for, the screen shown at that moment is
// kept, so a test can check each screen the user would have looked at.
class ScriptedTerminal : public Terminal {
 public:
  // Adds keys waited for by READ, WAIT, ACCEPT, INPUT (delivered by readKey only).
  void type(std::string_view text);  // each byte one key
  void press(int k);
  // Adds keys that are already in the keyboard buffer (delivered by pollKey too), as if typed
  // ahead while the program was busy.
  void typeAhead(int k);
  // Adds keys typed in one burst (a paste, a fast typist): the first arrives when a key is
  // waited for, the others with it, so they wait on the terminal while the program works on
  // the first. The polls between operations do not see them (a real terminal is looked at
  // only now and then); readKey delivers them and discardTypeAhead drops them.
  void burst(std::string_view text);

  void show(const Screen& screen) override;
  int readKey() override;
  std::optional<int> pollKey() override;
  void beep() override { ++beeps_; }
  void discardTypeAhead() override;

  // The screens seen at each readKey, in order, and the last screen shown.
  const std::vector<Screen>& waits() const { return waits_; }
  const Screen& current() const { return current_; }
  int beeps() const { return beeps_; }
  bool exhausted() const { return keys_.empty(); }
  // Optional: called at each readKey with the screen, before the key is taken.
  std::function<void(const Screen&)> onWait;
  // Optional: called at each pollKey (between the records of a pass), before the poll.
  std::function<void()> onPoll;

 private:
  enum class Arrival {
    kWhenWaited,    // typed when the program waits for it
    kAhead,         // in the keyboard buffer already, seen by the polls
    kWithPrevious,  // arrives with the key before it
  };
  struct Pending {
    int key;
    Arrival arrival;
  };
  std::deque<Pending> keys_;
  std::vector<Screen> waits_;
  Screen current_;
  int beeps_ = 0;
};

}  // namespace zx
