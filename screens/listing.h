// The listing loop of the register listings: record lines a screenful at a time, then the
// closing prompt.
#pragma once

#include <string_view>

#include "runtime/console/console.h"
#include "runtime/report/listing.h"

namespace zx::screens {

// LIST of every record `which` keeps (every record when empty), from the first in the order in
// force, the first record line on row `firstLineRow`. When the lines written since the listing
// began or since the last stop have filled the screen, it waits for a key with nothing shown
// (the instruction line above the listing is the user's guide); later screenfuls scroll in a
// full screen less one row, so the last line seen before the stop stays on the top row. Then
// the closing prompt, waited for below the last line in the reverse pair.
void listScreenfuls(Console& c, Listing& listing, int firstLineRow, const Condition& which,
                    std::string_view closing);

}  // namespace zx::screens
