// Prompts, waits and messages in the reverse pair. Each switches the reverse pair on for its
// text and sets the normal pair again after it, so the screens around them stay normal.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "runtime/console/console.h"
#include "screens/look.h"

namespace zx::screens {

// Runs `paint` in the reverse pair, then sets the normal pair; returns what `paint` returns.
// A failure inside `paint` leaves the reverse pair set, as it found the screen.
template <class Paint>
auto inReverse(Console& c, Paint&& paint) {
  look::reverse(c);
  if constexpr (std::is_void_v<std::invoke_result_t<Paint&>>) {
    paint();
    look::normal(c);
  } else {
    auto result = paint();
    look::normal(c);
    return result;
  }
}

// @ row,col SAY text, in the reverse pair.
void reverseSay(Console& c, int row, int col, std::string_view text);

// WAIT with the prompt in the reverse pair; the key as WAIT returns it.
std::string reverseWait(Console& c, std::string_view prompt);

// One new line, then reverseWait: WAIT starts a line of its own, so the prompt stands two lines
// below the cursor's line.
std::string waitBelow(Console& c, std::string_view prompt);

// The message row: the row blanked from `col` to its end, then `text` at row,col in the
// reverse pair. A refusal the user sees before answering again.
void message(Console& c, int row, int col, std::string_view text);

}  // namespace zx::screens
