// Reporting and inquiry: reconciliation, the activity report, the listings.
#pragma once

#include "runtime/runtime.h"

namespace zx {

void CBALANCE(Runtime& rt);
void CCHRPORT(Runtime& rt);
void CHFLIST(Runtime& rt);
void UNCLIST(Runtime& rt);
void CHLIST2(Runtime& rt);

// The stop of a long listing: after each record line, counts the lines written since the
// listing began or since the last stop; when they have filled the screen it waits for a key
// with nothing shown (the instruction line above the listing is the user's guide). The first
// screenful runs from `firstLineRow` to the bottom row; later ones scroll in a full screen less
// one row, so the last line seen before the stop stays on the top row.
class ScreenfulStop {
 public:
  ScreenfulStop(Console& console, int firstLineRow)
      : console_(console), room_(Screen::kRows - firstLineRow) {}

  void operator()() {
    if (++written_ < room_) return;
    console_.waitQuiet();
    written_ = 0;
    room_ = Screen::kRows - 1;
  }

 private:
  Console& console_;
  int room_;
  int written_ = 0;
};

}  // namespace zx
