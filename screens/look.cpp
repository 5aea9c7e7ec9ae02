/*
 * Sets the colour pairs and builds the two banner lines. Both lines go through centred, which cuts
 * or pads to the exact width, so the notice covers the same columns as the title above it.
 */
#include "screens/look.h"

#include <algorithm>

namespace zx::look {

void normal(Console& c) {
  c.setColor("BGR/", "/BGR");
}
void reverse(Console& c) {
  c.setColor("/BGR", "BGR/");
}
void startup(Console& c) {
  c.setColor("bgr+/", "/bgr");
}

static std::string centred(std::string_view text, int width) {
  if (width <= 0) return {};
  std::string_view t = text.substr(0, std::min<std::size_t>(text.size(), width));
  // An odd blank goes to the right: six characters in a width of 9 get one blank before and two
  // after.
  int left = (width - static_cast<int>(t.size())) / 2;
  std::string line(left, ' ');
  line += t;
  line.resize(width, ' ');
  return line;
}

std::string productTitle(int width) {
  return centred("ZORBIX", width);
}

std::string noticeLine(int width) {
  // The longest of these that fits, centred; every banner width of the program has one.
  static const char* const notices[] = {
      "Your checking account register - every cent accounted for",
      "Your checking account register, kept to the cent",
      "Checkbook register - kept to the cent",
      "Checkbook register",
  };
  // Ordered longest first, and a notice needs two columns to spare: width 30 takes the
  // 18-character "Checkbook register", while a width below 20 falls through to blanks.
  for (const char* n : notices)
    if (static_cast<int>(std::string_view(n).size()) + 2 <= width) return centred(n, width);
  return std::string(std::max(width, 0), ' ');
}

void banner(Console& c, int row, int col, std::string_view title) {
  reverse(c);
  c.say(row, col, title);
  c.say(row + 1, col, noticeLine(static_cast<int>(title.size())));
  normal(c);
}

}  // namespace zx::look
