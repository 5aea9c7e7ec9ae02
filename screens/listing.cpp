/*
 * Counts record lines as the listing writes them, pauses when the rows are used up, and ends with
 * the closing prompt.
 */
#include "screens/listing.h"

#include "screens/prompts.h"

namespace zx::screens {

namespace {

// The stop of a long listing, called after each record line.
class ScreenfulStop {
 public:
  ScreenfulStop(Console& console, int firstLineRow)
      : console_(console), room_(Screen::kRows - firstLineRow) {}

  void operator()() {
    // Counted before the test, so the stop comes right after the line that fills the room; if that
    // was the last record, the closing prompt still waits for a second key.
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

}  // namespace

void listScreenfuls(Console& c, Listing& listing, int firstLineRow, const Condition& which,
                    std::string_view closing) {
  ScreenfulStop stop(c, firstLineRow);
  listing.list(Scope::all(), which, [&] { stop(); });
  waitBelow(c, closing);
}

}  // namespace zx::screens
