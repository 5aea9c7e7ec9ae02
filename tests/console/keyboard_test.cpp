// The console's keyboard: type-ahead, the polled keys Ctrl-P, Ctrl-S and Esc, the terminate
// question, a hangup.
#include <gtest/gtest.h>

#include <string>

#include "runtime/console/console.h"
#include "runtime/core/errors.h"
#include "tests/console/console_rig.h"
#include "tests/support/harness.h"

namespace zx {
namespace {

// Checks how keys reach a program that is busy writing and one that waits. Keys given to typeAhead
// are found when the console polls during output such as say, out or newLine; keys given to press
// answer a wait. A polled Ctrl-P, Ctrl-S or Esc acts at once, while an ordinary key is kept for
// the next input. Ending the program shows up as a thrown Quit, whose status tells an answered
// question from a hangup.
TEST(Polled, TypeAheadFeedsTheNextInputInOrder) {
  Rig rig;
  rig.term.typeAhead('4');
  rig.term.typeAhead('2');
  rig.con.say(0, 0, "busy");
  EXPECT_EQ(rig.con.wait(), "4");
  EXPECT_EQ(rig.con.wait(), "2");
  EXPECT_TRUE(rig.term.waits().empty());  // nothing had to be waited for
}

TEST(Polled, ClearEmptiesTheTypeAhead) {
  Rig rig;
  rig.term.typeAhead('4');
  rig.con.say(0, 0, "busy");
  rig.con.clear();
  rig.term.press('7');
  EXPECT_EQ(rig.con.wait(), "7");
}

TEST(Polled, EscAsksTheTerminateQuestion) {
  {
    Rig rig;
    rig.con.setProgramName("ZORBIX3");
    rig.con.say(3, 0, "working");
    rig.term.typeAhead(key::kEsc);
    rig.term.press('Y');
    try {
      // This say polls, finds the Esc and asks; the Y then throws Quit out of the say, so FAIL is
      // not reached.
      rig.con.say(4, 0, "more");
      FAIL() << "Y must end the program";
    } catch (const Quit& q) {
      EXPECT_EQ(q.status, 0);
    }
    EXPECT_EQ(rig.term.waits().at(0).text(4, 0, 24), "Terminate ZORBIX3 (Y/N) ");
  }
  {
    Rig rig;
    rig.con.say(3, 0, "working");
    rig.term.typeAhead(key::kEsc);
    rig.term.press('N');
    rig.con.say(5, 0, "more");
    rig.con.refresh();
    // After N the question's row is blank again, and the say that was interrupted still writes its
    // text.
    EXPECT_EQ(rig.term.current().rowText(4), std::string(80, ' '));
    EXPECT_EQ(rig.term.current().text(3, 0, 7), "working");
    EXPECT_EQ(rig.term.current().text(5, 0, 4), "more");
  }
}

TEST(Polled, CtrlSPausesUntilAKey) {
  Rig rig;
  rig.term.typeAhead(key::kCtrlS);
  rig.term.press('x');  // resumes
  rig.term.press('y');
  rig.con.say(0, 0, "a");
  // The one wait is the pause itself. It uses up the x, so the next input gets the y.
  EXPECT_EQ(rig.term.waits().size(), 1u);
  EXPECT_EQ(rig.con.wait(), "y");
}

TEST(Polled, CtrlPSwitchesThePrinterEcho) {
  TempDir dir;
  fs::path file = dir.path / "PRN.TXT";
  Rig rig(file.string());
  rig.term.typeAhead(key::kCtrlP);
  rig.con.newLine();  // polls first: PRINT on from here
  rig.con.out("hello");
  rig.con.newLine();
  rig.term.typeAhead(key::kCtrlP);
  rig.con.out("screen only");
  EXPECT_TRUE(!rig.con.print());
  // The leading line end is there because the first newLine switches PRINT on before it writes.
  // The last out switches it off in the same way, so its text stays out of the file.
  EXPECT_EQ(slurp(file), "\nhello\n");
}

TEST(Polled, CtrlPWithoutAPrinterOnlyBeeps) {
  // An empty setting has no printer to switch on, the other loses it at the first write; both
  // leave PRINT off after a single beep.
  for (const char* setting : {"", "/dev/full"}) {
    Rig rig(setting);
    rig.term.typeAhead(key::kCtrlP);
    rig.con.out("a");  // /dev/full opens, then fails at the first byte
    rig.con.out("b");
    EXPECT_FALSE(rig.con.print());
    EXPECT_EQ(rig.term.beeps(), 1);
    EXPECT_EQ(rig.con.screen().text(0, 0, 2), "ab");
  }
}

// At a wait (WAIT, a listing's full-screen stop, a line being typed), Ctrl-P switches the echo
// too, and the wait goes on for its key: a listing that ends at once can be echoed from the
// menu's wait before it.
TEST(Polled, CtrlPAtAWaitSwitchesTheEchoAndTheWaitGoesOn) {
  TempDir dir;
  fs::path file = dir.path / "PRN.TXT";
  Rig rig(file.string());
  rig.term.press(key::kCtrlP);
  rig.term.press('x');
  EXPECT_EQ(rig.con.wait("Choice:"), "x");
  EXPECT_TRUE(rig.con.print());
  rig.con.out("listed");
  rig.term.press(key::kCtrlP);
  rig.term.press(' ');
  EXPECT_EQ(rig.con.waitQuiet(), ' ');
  EXPECT_FALSE(rig.con.print());
  rig.con.out("not printed");
  rig.term.press(key::kCtrlP);
  rig.term.press('4');
  rig.term.press(key::kEnter);
  EXPECT_EQ(rig.con.accept("Name:"), "4");
  EXPECT_TRUE(rig.con.print());
  EXPECT_EQ(slurp(file), "listed");
}

TEST(Polled, HangupEndsWithStatusOne) {
  Rig rig;
  rig.term.press(key::kHangup);
  try {
    rig.con.wait();
    FAIL();
  } catch (const Quit& q) {
    EXPECT_EQ(q.status, 1);
  }
}

}  // namespace
}  // namespace zx
