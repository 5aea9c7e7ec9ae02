// One field of a GET as the READ edits it: its picture, the keys it takes and refuses, the
// number or logical its variable gets and what it shows.
#include "runtime/console/get_field.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/core/decimal.h"
#include "tests/console/console_rig.h"

namespace zx {
namespace {

using key::kBackspace, key::kDel, key::kEnd, key::kEnter, key::kEsc, key::kHome, key::kIns,
    key::kLeft, key::kRight, key::kPgDn, key::kCtrlW;

// Checks what one field does with the keys typed into it. Most tests run a table of cases: a
// variable is bound with get, the keys are queued, read runs, and then the variable and the
// redrawn field are compared with the expected values. Text fields take keys position by position
// as the picture allows, while number fields refuse a key that would leave something the variable
// cannot hold. Each case gets a new Rig and its own copy of the starting value, so no edit reaches
// the next case.
struct TextCase {
  const char* what;
  std::string initial;
  // Empty for a field as wide as the variable; a picture starting with @ holds for every position,
  // any other gives one character per position.
  std::string picture;
  std::vector<int> keys;
  std::string value;  // the variable after the READ
};

TEST(GetField, TextFieldsFollowTheirPicture) {
  // Positions explain most results. In "1x2" the refused x leaves the cursor where it is, so the 2
  // lands beside the 1. Inserting B into ACD pushes the D out, as the length is fixed. In 12/34
  // the second kRight jumps over the slash to the 3, which the 9 overwrites. With "abcdef" and !!!
  // only the typed x is upper-cased; the b and c already there stay small.
  const std::vector<TextCase> cases = {
      {"overwrite from the cursor", "ABC", "", ks({"xy", kEnter}), "xyC"},
      {"! upper-cases", "   ", "!!!", ks({"ab", kEnter}), "AB "},
      {"@! upper-cases every position", "    ", "@!", ks({"a1-b", kEnter}), "A1-B"},
      {"literals shown and skipped", "        ", "99/99/99", ks({"122588"}), "12/25/88"},
      {"9 refuses letters", "  /  /  ", "99/99/99", ks({"1x2", kEnter}), "12/  /  "},
      {"A takes letters only", "   ", "AAA", ks({"a1b", kEnter}), "ab "},
      {"N takes letters and digits", "   ", "NNN", ks({"a-1", kEnter}), "a1 "},
      {"Y takes Y or N", " ", "Y", ks({"xn"}), "N"},
      {"L takes T F Y N", " ", "L", ks({"qy"}), "Y"},
      {"insert shifts right", "ACD", "", ks({kRight, kIns, "B", kEnter}), "ABC"},
      {"backspace deletes before the cursor", "ABCD", "", ks({kRight, kRight, kBackspace, kEnter}),
       "ACD "},
      {"del deletes at the cursor", "ABCD", "", ks({kEnd, kHome, kDel, kEnter}), "BCD "},
      {"end goes after the text", "AB  ", "", ks({kEnd, "C", kEnter}), "ABC "},
      {"left stops at the first position", "AB", "", ks({kLeft, kLeft, "Z", kEnter}), "ZB"},
      {"right skips a literal", "12/34", "99/99", ks({kRight, kRight, "9", kEnter}), "12/94"},
      {"typing past the end ends the field", "AB", "", ks({"xyz"}), "xy"},
      {"variable keeps its length beyond the picture", "abcdef", "!!!", ks({"x", kEnter}),
       "Xbcdef"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    std::string var = c.initial;
    rig.con.get(5, 10, var, c.picture);
    for (int k : c.keys) rig.term.press(k);
    rig.con.read();
    EXPECT_EQ(var, c.value);
    // An @ picture says nothing about the width, so the variable's length counts; otherwise the
    // picture's does. For "abcdef" with !!! that is 3, and only "Xbc" is compared with the screen.
    int width = static_cast<int>(c.picture.empty() || c.picture[0] == '@' ? c.initial.size()
                                                                          : c.picture.size());
    rig.con.refresh();
    EXPECT_EQ(rig.term.current().text(5, 10, width), c.value.substr(0, width));
  }
}

// A key a text field's picture refuses beeps (whatever SET BELL says) and changes nothing,
// the cursor included; so does a character code page 437 lacks.
TEST(GetField, ARefusedKeyInATextFieldBeeps) {
  Rig rig;
  rig.con.setBell(false);
  std::string date = "  /  /  ";
  rig.con.get(0, 0, date, "99/99/99");
  rig.keys({'1', 'x', key::foreign(U'\u20ac'), '2', kEnter});
  rig.con.read();
  EXPECT_EQ(date, "12/  /  ");
  EXPECT_EQ(rig.term.beeps(), 2);
}

// A field the user leaves as it was keeps its variable exactly, literals of the picture not
// added; one that was changed gets them.
TEST(GetField, UntouchedFieldKeepsItsVariable) {
  Rig rig;
  std::string blankDate(8, ' '), typedDate(8, ' ');
  Decimal amount = Decimal::fromUnits(
      12345, {.width = 10, .decimals = 3});  // more decimals than the picture shows
  rig.con.get(5, 10, blankDate, "99/99/99");
  rig.con.get(6, 10, amount, "9999.99");
  rig.con.get(7, 10, typedDate, "99/99/99");
  // The two Enters pass the first two fields without a change. 0 and 1 go into the third, which is
  // not full yet, so Ctrl-W has to end the READ.
  rig.keys({key::kEnter, key::kEnter, '0', '1'});
  rig.term.press(key::kCtrlW);
  rig.con.read();
  EXPECT_EQ(blankDate, "        ");
  // The field shows two decimals only; storing its text back would have lost the 5 at the end.
  EXPECT_EQ(amount.plain(), "12.345");
  EXPECT_EQ(typedDate, "01/  /  ");
  rig.con.refresh();
  EXPECT_EQ(rig.term.current().text(5, 10, 8), "  /  /  ");
}

struct NumberCase {
  const char* what;
  // Gives the width and decimals as well as the number; both must be the same after the READ.
  Decimal initial;
  std::string picture;
  std::vector<int> keys;
  std::string value;  // plain text of the variable after the READ
  std::string shown;  // the field after the READ
};

TEST(GetField, NumericFields) {
  // A digit or point as first key clears the old number, but after a cursor key the number is
  // edited in place. In "    121.00" six kRight reach column 6, the last 1, and the 7 makes it
  // 127.00. After kHome the 5 would stand in column 0 with blanks before the 121, so it is
  // refused. A width of 6 with 2 decimals leaves 3 digits before the point, so of 999999 only 999
  // gets in.
  const std::vector<NumberCase> cases = {
      {"first digit replaces the proposed value", Decimal::integer(121), "", ks({"0", kEnter}), "0",
       "         0"},
      {"shown right-aligned in the picture",
       Decimal::fromUnits(12100, {.width = 10, .decimals = 2}),
       "9999999.99",
       {kEnter},
       "121.00",
       "    121.00"},
      {"the point is positional", Decimal::fromUnits(12100, {.width = 10, .decimals = 2}),
       "9999999.99", ks({"45.5", kEnter}), "45.50", "     45.50"},
      {"a point first replaces too", Decimal::fromUnits(12100, {.width = 10, .decimals = 2}),
       "9999999.99", ks({".75", kEnter}), "0.75", "      0.75"},
      {"not the first key: no replace", Decimal::fromUnits(12100, {.width = 10, .decimals = 2}),
       "9999999.99", ks({kRight, kRight, kRight, kRight, kRight, kRight, "7", kEnter}), "127.00",
       "    127.00"},
      {"a sign is typed", Decimal::integer(5, 6), "", ks({"-3", kEnter}), "-3", "    -3"},
      {"sign in a 9 position", Decimal::integer(5, 6), "999999", ks({"-42", kEnter}), "-42",
       "   -42"},
      {"a sign after a digit is refused", Decimal::integer(7, 6), "", ks({"1-2", kEnter}), "12",
       "    12"},
      {"letters are refused", Decimal::integer(7, 6), "999999", ks({"1a2", kEnter}), "12",
       "    12"},
      {"more decimals than the variable holds are refused",
       Decimal::fromUnits(0, {.width = 10, .decimals = 2}), "", ks({"3.456", kEnter}), "3.45",
       "      3.45"},
      {"a full field moves on", Decimal::integer(0, 3), "999", ks({"123"}), "123", "123"},
      {"more integer digits than the variable holds are refused",
       Decimal::fromUnits(0, {.width = 6, .decimals = 2}), "", ks({"999999", kEsc}), "999.00",
       "999.00"},
      {"a digit typed apart from the number is refused",
       Decimal::fromUnits(12100, {.width = 10, .decimals = 2}), "9999999.99",
       ks({kHome, "5", kEnter}), "121.00", "    121.00"},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    Decimal var = c.initial;
    rig.con.get(3, 4, var, c.picture);
    for (int k : c.keys) rig.term.press(k);
    rig.con.read();
    EXPECT_EQ(var.plain(), c.value);
    EXPECT_EQ(var.width(), c.initial.width());
    EXPECT_EQ(var.decimals(), c.initial.decimals());
    rig.con.refresh();
    EXPECT_EQ(rig.term.current().text(3, 4, static_cast<int>(c.shown.size())), c.shown);
  }
}

TEST(GetField, AKeyThatWouldOverfillTheVariableBeepsAndChangesNothing) {
  Rig rig;
  rig.con.setBell(false);
  Decimal var = Decimal::fromUnits(0, {.width = 6, .decimals = 2});
  rig.con.get(0, 0, var);
  rig.keys({'9', '9', '9'});
  rig.keys({'9', kEnter});  // 9999.00 needs 7 positions
  EXPECT_EQ(rig.con.read(), ReadEnd::kLastField);
  // Screen 3 is the one before the fourth 9 and screen 4 the one after it; being equal, they show
  // that the key changed nothing. The number still stands at the left while it is typed.
  EXPECT_EQ(rig.term.waits().at(3).text(0, 0, 6), "999   ");
  EXPECT_EQ(rig.term.waits().at(4).text(0, 0, 6), "999   ");
  EXPECT_EQ(var.plain(), "999.00");
  EXPECT_EQ(rig.term.beeps(), 1);
  EXPECT_TRUE(rig.term.exhausted());
}

// However the READ ends, the variable holds exactly the number its field shows: keys that
// would make the field anything but a number the variable can hold are refused at the key.
TEST(GetField, ANumberFieldAlwaysShowsWhatItsVariableGets) {
  struct Case {
    const char* typed;
    Decimal initial;
    std::string picture;
    std::string value;
    // Counted by the beeps: with the bell off, only refused keys sound.
    int refused;
  };
  const Decimal amount = Decimal::fromUnits(0, {.width = 10, .decimals = 2}),
                narrow = Decimal::fromUnits(0, {.width = 6, .decimals = 2});
  // A refused key is skipped and the rest still counts: 12345.6 in the narrow variable loses the 4
  // and the 5, then takes .6 and gives 123.60. With width 10 and 2 decimals, -999999.90 fills all
  // 10 positions, so nothing is refused, while the eighth 9 of 99999999 would need an eleventh.
  const std::vector<Case> cases = {
      {"12,50", amount, "", "1250.00", 1},
      {"1e3", amount, "", "13.00", 1},
      {"1-2", amount, "", "12.00", 1},
      {"99999999", amount, "", "9999999.00", 1},
      {"1234.567", amount, "", "1234.56", 1},
      {"1.2.3", amount, "", "1.23", 1},
      {"--5", amount, "", "-5.00", 1},
      {"-999999.9", amount, "", "-999999.90", 0},
      {"12345.6", narrow, "9999999.99", "123.60", 2},
      {"1-2", Decimal::integer(0, 7), "", "12", 1},
      {"4.5", Decimal::integer(0, 7), "", "45", 1},
  };
  // Every case runs with each of these keys, because none of them may skip storing the number, not
  // even Esc.
  for (int end : {kPgDn, kCtrlW, kEsc, kEnter}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + " ended by " + std::to_string(end));
      Rig rig;
      rig.con.setBell(false);
      Decimal var = c.initial;
      rig.con.get(3, 4, var, c.picture);
      rig.term.type(c.typed);
      rig.term.press(end);
      rig.con.read();
      EXPECT_EQ(var.plain(), c.value);
      rig.con.refresh();
      const int width = c.picture.empty() ? c.initial.width() : int(c.picture.size());
      // The number must end at the field's last column, whichever key ended the READ.
      EXPECT_EQ(trimRight(rig.term.current().text(3, 4, width)), padLeft(c.value, width));
      EXPECT_EQ(rig.term.beeps(), c.refused);
    }
  }
}

TEST(GetField, LogicalFieldShowsTOrF) {
  // Y and N are taken as well but shown as T and F. The field has one position, so the first
  // accepted key ends the READ without Enter; the x before the n is refused.
  for (auto [initial, typed, expected] : std::vector<std::tuple<bool, std::string, bool>>{
           {false, "y", true}, {true, "xn", false}, {false, "T", true}, {true, "f", false}}) {
    Rig rig;
    bool var = initial;
    rig.con.get(1, 1, var);
    rig.con.refresh();
    EXPECT_EQ(rig.term.current().text(1, 1, 1), initial ? "T" : "F");
    rig.term.type(typed);
    rig.con.read();
    EXPECT_EQ(var, expected);
    rig.con.refresh();
    EXPECT_EQ(rig.term.current().text(1, 1, 1), expected ? "T" : "F");
  }
}

}  // namespace
}  // namespace zx
