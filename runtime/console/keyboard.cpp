// The console's keyboard: keys typed ahead, the keys polled between operations (Ctrl-P,
// Ctrl-S, Esc), the terminate question, and the moments the terminal is shown the screen.
//
// A hangup from the terminal (SIGINT, SIGTERM, SIGHUP, end of input) while a key is awaited
// ends the program as QUIT does, with status 1, so the files are closed and the terminal is
// restored on the way out.
#include <chrono>

#include "runtime/console/console.h"
#include "runtime/core/errors.h"
#include "runtime/console/printer.h"

namespace zx {

namespace {

constexpr auto kShowInterval = std::chrono::milliseconds(50);

}  // namespace

int Console::nextKey() {
  for (;;) {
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
    // Ctrl-P is the printer switch at a wait as between operations: never an answer.
    if (k != key::kCtrlP) return k;
    switchPrintByKey();
  }
}

// Show the work in progress a few times a second, so a long operation is not a frozen screen,
// without redrawing the terminal for every line of a long listing: the clock is read once
// every 64 polls.
void Console::showWhenDue() {
  if (std::chrono::steady_clock::now() - shown_ >= kShowInterval) refresh();
}

void Console::takePolledKey(int k) {
  switch (k) {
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
      typeAhead_.push_back(k);
      break;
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

int Console::waitQuiet() {
  poll();
  int k = nextKey();
  if (k == key::kEsc) terminateQuestion();
  return k;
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

}  // namespace zx
