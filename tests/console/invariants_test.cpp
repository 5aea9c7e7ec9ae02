// The invariants the runtime asserts: they hold in a build with asserts on, where breaking one
// stops the program at once instead of going on with a wrong value.
#include <gtest/gtest.h>

#include <string>

#include "runtime/console/console.h"
#include "runtime/core/decimal.h"
#include "runtime/console/printer.h"

namespace zx {
namespace {

#ifdef NDEBUG
constexpr bool kAsserts = false;
#else
constexpr bool kAsserts = true;
#endif

TEST(InvariantsDeathTest, ADecimalOutsideItsWidthOrDecimalsIsAFault) {
  if (!kAsserts) GTEST_SKIP() << "asserts are off in this build";
  EXPECT_DEATH(Decimal::fromUnits(1, {.width = 20, .decimals = Decimal::kMaxDecimals + 1}),
               "kMaxDecimals");
  EXPECT_DEATH(Decimal::fromUnits(1, {.width = 10, .decimals = -1}), "kMaxDecimals");
  EXPECT_DEATH(Decimal::fromUnits(1, {.width = 0, .decimals = 0}), "kMaxWidth");
  EXPECT_DEATH(Decimal::fromUnits(1, {.width = Decimal::kMaxWidth + 1, .decimals = 0}),
               "kMaxWidth");
  EXPECT_EQ(Decimal::fromUnits(1, {.width = Decimal::kMaxWidth, .decimals = Decimal::kMaxDecimals})
                .width(),
            Decimal::kMaxWidth);
}

TEST(InvariantsDeathTest, AGetWhoseVariableIsGoneBeforeTheReadIsAFault) {
  if (!kAsserts || !GetField::canTellLive()) GTEST_SKIP() << "needs asserts and AddressSanitizer";
  auto readAfterScope = [] {
    ScriptedTerminal term;
    Printer printer;
    Console con(term, printer);
    term.type("AB");
    term.press(key::kEnter);
    {
      std::string gone(5, ' ');
      con.get(1, 1, gone);
    }
    con.read();
  };
  EXPECT_DEATH(readAfterScope(), "variableLive");
  // The same READ with the variable alive is sound.
  ScriptedTerminal term;
  Printer printer;
  Console con(term, printer);
  term.type("AB");
  term.press(key::kEnter);
  std::string alive(5, ' ');
  con.get(1, 1, alive);
  con.read();
  EXPECT_EQ(alive, "AB   ");
}

}  // namespace
}  // namespace zx
