/*
 * Wraps SAY and WAIT in inReverse, so the normal pair is set again once they return.
 */
#include "screens/prompts.h"

namespace zx::screens {

void reverseSay(Console& c, int row, int col, std::string_view text) {
  inReverse(c, [&] { c.say(row, col, text); });
}

std::string reverseWait(Console& c, std::string_view prompt) {
  return inReverse(c, [&] { return c.wait(prompt); });
}

std::string waitBelow(Console& c, std::string_view prompt) {
  c.newLine();
  return reverseWait(c, prompt);
}

void message(Console& c, int row, int col, std::string_view text) {
  // Set first so that the row is blanked in the normal pair, whatever pair the caller left.
  look::normal(c);
  c.blankRow(row, col);
  reverseSay(c, row, col, text);
}

}  // namespace zx::screens
