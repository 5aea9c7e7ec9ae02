// The listings of the register in record-number order, a screenful at a time (CHFLIST and
// UNCLIST): the screen before the listing, then the listing of the records `which` selects.
#pragma once

#include <initializer_list>
#include <string_view>

#include "runtime/runtime.h"

namespace zx::listings {

// A line shown in the reverse pair above the listing.
struct Note {
  int row, col;
  std::string_view text;
};

struct ListingScreen {
  int newLines;  // after the screen is cleared, before the banner
  std::string_view banner;
  std::initializer_list<Note> notes;
  int firstLineRow;
  std::string_view closing;
};

void listRegister(Runtime& rt, const ListingScreen& screen, const Condition& which);

}  // namespace zx::listings
