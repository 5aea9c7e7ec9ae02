#include "screens/listing.h"

#include "screens/prompts.h"

namespace zx::screens {

namespace {

// The stop of a long listing: before a line that would scroll a row not yet seen off the
// screen, and when the last line fills it. Counted in rows: a line wider than the screen takes
// more than one.
class ScreenfulStop {
 public:
  ScreenfulStop(Console& console, int firstLineRow)
      : console_(console), room_(Screen::kRows - firstLineRow) {}

  void beforeLine(int rows) {
    if (written_ > 0 && written_ + rows > room_) stop();
    written_ += rows;
  }
  void atEnd() {
    if (written_ >= room_) stop();
  }

 private:
  void stop() {
    console_.waitQuiet();
    written_ = 0;
    room_ = Screen::kRows - 1;
  }

  Console& console_;
  int room_;
  int written_ = 0;
};

}  // namespace

void listScreenfuls(Console& c, Listing& listing, int firstLineRow, const Condition& which,
                    std::string_view closing) {
  ScreenfulStop stop(c, firstLineRow);
  listing.list(Scope::all(), which, [&](int rows) { stop.beforeLine(rows); });
  stop.atEnd();
  waitBelow(c, closing);
}

}  // namespace zx::screens
