// The READ editor: the ways a READ ends, moves between fields, colours, SET BELL, SET FORMAT.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <variant>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/console/printer.h"
#include "tests/console/console_rig.h"

namespace zx {
namespace {

using key::kBackspace, key::kDel, key::kDown, key::kEnd, key::kEnter, key::kEsc, key::kHome,
    key::kIns, key::kLeft, key::kRight, key::kUp, key::kPgUp, key::kPgDn, key::kCtrlW;

// Checks how a READ is driven and how it ends. Each test binds variables to fields with get or
// sayGet, queues keys on the scripted terminal and calls read, which takes the keys, puts the
// edits into the variables and returns the way it ended. The keys have to be queued before read,
// since it takes them while it runs. The terminal keeps the screen of each wait for a key, so
// waits().at(n) is what the user saw before key n, counted from 0.
TEST(Editor, ReadEndKeys) {
  struct Case {
    std::vector<int> keys;
    ReadEnd end;
  };
  const std::vector<Case> cases = {
      {{kEnter, kEnter}, ReadEnd::kLastField},
      {{kDown, kDown}, ReadEnd::kLastField},
      {{kUp}, ReadEnd::kUpFirst},
      {{kDown, kUp, kUp}, ReadEnd::kUpFirst},
      {{kDown, kPgUp}, ReadEnd::kPgUp},
      {{kPgDn}, ReadEnd::kPgDn},
      {{kCtrlW}, ReadEnd::kCtrlW},
      {{kEsc}, ReadEnd::kEsc},
      {ks({"ab", "cd"}), ReadEnd::kLastField},
  };
  for (const Case& c : cases) {
    Rig rig;
    std::string a = "  ", b = "  ";
    rig.con.get(0, 0, a);
    rig.con.get(1, 0, b);
    for (int k : c.keys) rig.term.press(k);
    EXPECT_EQ(rig.con.read(), c.end);
    // No key may be left over: with kDown, kUp, kUp the READ has to go on past the first kUp,
    // which only returns to the first field.
    EXPECT_TRUE(rig.term.exhausted());
  }
}

TEST(Editor, CursorStartsAtTheFirstFieldAndUpGoesBack) {
  Rig rig;
  std::string a = "aa", b = "bb";
  rig.con.sayGet(2, 5, "ONE", a);
  rig.con.sayGet(3, 5, "TWO", b);
  rig.keys({kDown, kUp, 'X', kDown, 'Y', kEnter});
  rig.con.read();
  const Screen& first = rig.term.waits().at(0);
  EXPECT_EQ(first.row(), 2);
  EXPECT_EQ(first.col(), 9);  // one column after the SAY
  EXPECT_EQ(rig.term.waits().at(1).row(), 3);
  EXPECT_EQ(rig.term.waits().at(2).row(), 2);
  EXPECT_EQ(a, "Xa");
  EXPECT_EQ(b, "Yb");
}

TEST(Editor, EscKeepsTheEditedValues) {
  Rig rig;
  std::string a = "one";
  Decimal n = Decimal::integer(5, 4);
  rig.con.get(0, 0, a);
  rig.con.get(1, 0, n);
  // The t and the w overwrite two letters of "one" and leave the e; the 8 replaces the proposed 5.
  // Esc ends the READ but undoes neither edit.
  rig.keys({'t', 'w', kDown, '8', kEsc});
  EXPECT_EQ(rig.con.read(), ReadEnd::kEsc);
  EXPECT_EQ(a, "twe");
  EXPECT_EQ(n.plain(), "8");
}

TEST(Editor, FullFieldBeepsOnlyWithBell) {
  for (bool bell : {true, false}) {
    Rig rig;
    rig.con.setBell(bell);
    std::string a = "  ", b = "  ";
    rig.con.get(0, 0, a);
    rig.con.get(1, 0, b);
    // Four letters fill both fields without an Enter: b fills the first and moves on, d fills the
    // second and ends the READ. With the bell on, each of these two gives a beep.
    rig.term.type("abcd");
    EXPECT_EQ(rig.con.read(), ReadEnd::kLastField);
    EXPECT_EQ(a, "ab");
    EXPECT_EQ(b, "cd");
    EXPECT_EQ(rig.term.beeps(), bell ? 2 : 0);
  }
}

TEST(Editor, FieldColours) {
  for (bool intensity : {true, false}) {
    Rig rig;
    rig.con.setColor("BGR/", "/BGR");
    rig.con.setIntensity(intensity);
    std::string v = "ab";
    rig.con.say(0, 0, "X");
    rig.con.get(0, 2, v);
    const Screen& s = rig.con.screen();
    EXPECT_EQ(s.at(0, 0).attr, Attr::make(7, 0, false));
    EXPECT_EQ(s.at(0, 2).attr, intensity ? Attr::make(0, 7, false) : Attr::make(7, 0, false));
  }
}

TEST(Editor, ReadWithoutFieldsReturnsAtOnce) {
  Rig rig;
  EXPECT_EQ(rig.con.read(), ReadEnd::kNoFields);
  EXPECT_TRUE(rig.term.waits().empty());
}

TEST(Editor, FormatProcedureRepaintsEachRead) {
  Rig rig;
  std::string v = "   ";
  int runs = 0;
  rig.con.setFormat([&] {
    ++runs;
    rig.con.say(1, 0, "FORM");
    rig.con.get(1, 5, v);
  });
  rig.con.say(10, 0, "OLD TEXT");
  rig.term.type("abc");
  rig.con.read();
  const Screen& s = rig.term.waits().at(0);
  EXPECT_EQ(s.text(1, 0, 4), "FORM");
  EXPECT_EQ(s.text(10, 0, 8), std::string(8, ' '));
  EXPECT_EQ(v, "abc");
  rig.term.type("xyz");
  rig.con.read();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(v, "xyz");
  // An empty procedure takes the format away. The field it set up does not outlive its READ, so
  // the next READ finds none.
  rig.con.setFormat({});
  EXPECT_EQ(rig.con.read(), ReadEnd::kNoFields);
}

TEST(Editor, InsertMarkerOnTheScoreboardRow) {
  Rig rig;
  std::string v = "    ";
  // This text covers columns 58 to 65, so the marker at 60 to 62 hides "cde" while insert is on,
  // and the letters must come back after the READ.
  rig.con.say(0, 58, "abcdefgh");
  rig.con.get(5, 0, v);
  rig.keys({kIns, 'a', kEnter});
  rig.con.read();
  EXPECT_EQ(rig.term.waits().at(1).text(0, 60, 3), "Ins");
  rig.con.refresh();
  EXPECT_EQ(rig.term.current().text(0, 58, 8), "abcdefgh");
}

}  // namespace
}  // namespace zx
