// CCANCEL: asks in which mode to cancel checks and runs it, until the user quits.
#include "cancel/cancel.h"

#include <string>

#include "runtime/core/value.h"
#include "screens/look.h"
#include "modules/names.h"

namespace zx {

namespace {

constexpr const char* kTitle = "              CHECK CANCELLATION ROUTINE            ";
constexpr const char* kModeQuestion =
    " DO YOU WANT TO CANCEL IN BROWSE OR INDIVIDUAL MODE ( <B> / <I> / <Q> QUIT ) ";

void drawBanner(Console& c) {
  look::banner(c, 2, 10, kTitle);
  c.box(1, 5, 4, 65);
}

}  // namespace

void CCANCEL(Runtime& rt) {
  Console& c = rt.console;
  for (;;) {
    c.clear();
    drawBanner(c);
    c.newLine(4);
    const std::string C_ANS = c.wait(kModeQuestion);
    const std::string answer = upper(C_ANS);
    if (textEquals(answer, "Q") || textEquals(answer, "X") || textEquals(C_ANS, "0")) {
      c.clear();
      return;
    }
    if (textEquals(answer, "B")) {
      DO(rt, ModuleName::CCANCLB);
    } else if (textEquals(answer, "I")) {
      DO(rt, ModuleName::CCANCLI);
    }
    // Any other answer, Enter included, simply asks again.
  }
}

}  // namespace zx
