// The main menu: its screen, the dispatch of every key by name, quit, restart and invalid keys.
#include <gtest/gtest.h>

#include <functional>

#include "app/module_table.h"
#include "navigation/navigation.h"
#include "tests/navigation/nav_support.h"

namespace zx::test {
namespace {

constexpr std::string_view kPrompt = "      ENTER DESIRED ACTION   ( 0 - 9, L, U, C )     ";
const std::vector<std::string> kItems = {
    " 0 - EXIT TO Operating System Level                 ",
    " 1 - ENTER NEW CHECKS & CHARGES                     ",
    " 2 - ENTER DEPOSITS                                 ",
    " 3 - ENTER CANCELED CHECKS                          ",
    " 4 - ENTER CANCELED DEPOSITS                        ",
    " 5 - BALANCE INQUIRY/RECONCILIATION                 ",
    " 6 - PREPARE REPORT OF CHECKING ACTIVITY            ",
    " 7 - LIST THE LAST PART OF THE CHECK REGISTER FILE  ",
    " 8 - EDIT THE CHECK REGISTER FILE                   ",
    " 9 - RESTART FOR NEW CHECK REGISTER FILE            ",
    " L - LIST THE ENTIRE CHECK REGISTER FILE            ",
    " U - LIST ONLY UNCANCELED CHECKS/DEPOSITS           ",
    " C - CREATE A NEW CHECK REGISTER FILE               ",
};
const std::vector<std::string> kActionModules = {"ZRBXENTR", "CDEPOSIT", "CCANCEL", "CDEPCANC",
                                                 "CBALANCE", "CCHRPORT", "CHLIST2", "ZRBXEDIT",
                                                 "CHFLIST",  "UNCLIST",  "CRSHELL"};

// The program's module table, with every action replaced by a fake that records its call,
// checks that the register is open, and leaves the screen and colours in a mess.
class Menu : public ::testing::Test {
 protected:
  void SetUp() override {
    h.makeRegister("CHECKS.DBF", {check(101, "CITY WATER", "12.50")});
    installModules();
  }
  void installModules() {
    registerModules(h.rt->modules);
    for (const std::string& name : kActionModules)
      h.rt->modules.add(name, [this, name](Runtime& rt) {
        calls.push_back(name);
        openAtCall.push_back(rt.tables.isOpen());
        rt.console.setColor("R/G", "G/R");
        rt.console.say(5, 5, "A MODULE WAS HERE");
      });
  }
  Harness::End menu(std::string_view keys) {
    h.type(keys);
    return h.runModule(ZRBXMENU, "CHECKS");
  }
  // Every menu screen waited at is the same, cell for cell, as the first one.
  void expectMenuRedrawnInFull() {
    ASSERT_GT(h.waits(), 0u);
    const Screen& first = h.waitScreen(0);
    for (std::size_t i = 1; i < h.waits(); ++i)
      for (int r = 0; r < Screen::kRows; ++r)
        for (int c = 0; c < Screen::kCols; ++c)
          ASSERT_EQ(h.waitScreen(i).at(r, c), first.at(r, c))
              << "wait " << i << " row " << r << " col " << c;
  }

  Harness h;
  std::vector<std::string> calls;
  std::vector<bool> openAtCall;
};

TEST_F(Menu, ScreenRowsTextsAndColours) {
  ASSERT_EQ(menu("0"), Harness::End::kQuit);
  const Screen& s = h.waitScreen(0);

  EXPECT_EQ(s.text(2, 7, 68), std::string(31, ' ') + "ZORBIX" + std::string(31, ' '));
  EXPECT_EQ(s.text(3, 7, 68), std::string(5, ' ') +
                                  "Your checking account register - every cent accounted for" +
                                  std::string(6, ' '));
  EXPECT_EQ(s.at(2, 7).attr, kReverse);
  EXPECT_EQ(s.at(3, 74).attr, kReverse);
  for (std::size_t i = 0; i < kItems.size(); ++i) {
    const int r = 6 + static_cast<int>(i);
    EXPECT_EQ(s.text(r, 15, 52), kItems[i]) << "row " << r;
    EXPECT_EQ(s.at(r, 15).attr, kNormal) << "row " << r;
    EXPECT_EQ(s.at(r, 66).attr, kNormal) << "row " << r;
  }
  for (int c = 7; c <= 74; ++c) {
    EXPECT_EQ(s.at(4, c).ch, kSingleHorizontal) << "col " << c;
    EXPECT_EQ(s.at(4, c).attr, kDarkOnWhite) << "col " << c;
  }
  EXPECT_EQ(s.at(1, 6).ch, kDoubleTopLeft);
  EXPECT_EQ(s.at(1, 75).ch, kDoubleTopRight);
  EXPECT_EQ(s.at(20, 6).ch, kDoubleBottomLeft);
  EXPECT_EQ(s.at(20, 75).ch, kDoubleBottomRight);
  EXPECT_EQ(s.at(12, 6).ch, kDoubleVertical);
  EXPECT_EQ(s.at(12, 75).attr, kDarkOnWhite);
  EXPECT_EQ(s.at(19, 40).ch, ' ') << "the frame is not filled";
  EXPECT_EQ(s.at(19, 40).attr.bg(), 0);

  EXPECT_EQ(s.text(22, 0, static_cast<int>(kPrompt.size())), kPrompt);
  EXPECT_EQ(s.at(22, 0).attr, kReverse);
  EXPECT_EQ(s.row(), 22);
  EXPECT_EQ(s.col(), static_cast<int>(kPrompt.size()));
  EXPECT_EQ(trimRight(s.rowText(21)), "");
}

// Every key reaches its module by name, lower-case letters as capitals; after each call the
// menu is drawn again in full with its own colours, whatever the module left.
TEST_F(Menu, DispatchesEveryKeyToItsModule) {
  ASSERT_EQ(menu("12345678LUCluc0"), Harness::End::kQuit);
  EXPECT_EQ(h.quitStatus(), 0);
  const std::vector<std::string> expected = {
      "ZRBXENTR", "CDEPOSIT", "CCANCEL", "CDEPCANC", "CBALANCE", "CCHRPORT", "CHLIST2",
      "ZRBXEDIT", "CHFLIST",  "UNCLIST", "CRSHELL",  "CHFLIST",  "UNCLIST",  "CRSHELL"};
  EXPECT_EQ(calls, expected);
  for (bool open : openAtCall) EXPECT_TRUE(open);
  EXPECT_EQ(h.waits(), expected.size() + 1);
  expectMenuRedrawnInFull();
}

// Counts the invalid-entry messages written. The next pass's CLEAR wipes the message at once,
// so the printer echo of the output is where it stays visible.
int invalidEntries(const Harness& h) {
  const std::string printed = fileBytes(h.drive() / "PRINTER.TXT");
  int n = 0;
  for (std::size_t at = printed.find("Invalid entry, re-enter"); at != std::string::npos;
       at = printed.find("Invalid entry, re-enter", at + 1))
    ++n;
  return n;
}

TEST_F(Menu, InvalidKeysCallNothingAndRedraw) {
  h.usePrinterFile();
  installModules();
  h.rt->console.setPrint(true);
  h.type("A");
  h.type("z");
  h.type("-");
  h.enter();
  h.press(key::kCtrlA);
  h.type("0");
  ASSERT_EQ(h.runModule(ZRBXMENU, "CHECKS"), Harness::End::kQuit);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(h.waits(), 6u);
  EXPECT_EQ(invalidEntries(h), 5);
  expectMenuRedrawnInFull();
}

TEST_F(Menu, QuitKeysClearAndEndWithStatusZero) {
  for (const char* k : {"0", "X", "Q", "x", "q"}) {
    SCOPED_TRACE(k);
    Harness fresh;
    fresh.makeRegister("CHECKS.DBF", {});
    fresh.type(k);
    fresh.type("1");  // never read
    ASSERT_EQ(fresh.runModule(ZRBXMENU, "CHECKS"), Harness::End::kQuit);
    EXPECT_EQ(fresh.quitStatus(), 0);
    EXPECT_FALSE(fresh.term.exhausted());
    for (int r = 0; r < Screen::kRows; ++r)
      EXPECT_EQ(trimRight(fresh.rt->console.screen().rowText(r)), "") << "row " << r;
  }
}

TEST_F(Menu, EscAsksTheTerminateQuestion) {
  h.press(key::kEsc);
  h.type("Y");
  ASSERT_EQ(h.runModule(ZRBXMENU, "CHECKS"), Harness::End::kQuit);
  EXPECT_EQ(h.quitStatus(), 0);
  EXPECT_NE(h.findWait("Terminate ZORBIX3 (Y/N) "), -1);
  EXPECT_TRUE(calls.empty());
}

TEST_F(Menu, EscThenNoIsAnInvalidEntry) {
  h.usePrinterFile();
  installModules();
  h.rt->console.setPrint(true);
  h.press(key::kEsc);
  h.type("N");
  h.type("1");
  h.type("0");
  ASSERT_EQ(h.runModule(ZRBXMENU, "CHECKS"), Harness::End::kQuit);
  EXPECT_EQ(calls, std::vector<std::string>{"ZRBXENTR"});
  EXPECT_EQ(invalidEntries(h), 1);
}

// Restart returns to the caller; the memo index goes when it exists, nothing else is touched.
TEST_F(Menu, RestartErasesTheMemoIndexWhenItExists) {
  for (const char* k : {"9", "R", "r"}) {
    SCOPED_TRACE(k);
    for (bool withIndex : {true, false}) {
      Harness fresh;
      fresh.makeRegister("CHECKS.DBF", {check(1, "A", "1.00")});
      writeBytes(fresh.drive() / "CHECKS.NDX", "kept");
      if (withIndex) writeBytes(fresh.drive() / "MEMONDX.NDX", "an index");
      fresh.type(k);
      ASSERT_EQ(fresh.runModule(ZRBXMENU, "CHECKS"), Harness::End::kReturned);
      EXPECT_FALSE(std::filesystem::exists(fresh.drive() / "MEMONDX.NDX"));
      EXPECT_EQ(fileBytes(fresh.drive() / "CHECKS.NDX"), "kept");
      EXPECT_EQ(fresh.readRegister("CHECKS.DBF").size(), 1u);
    }
  }
}

// The whole program: start-up, the menu, restart to the title, quit.
TEST_F(Menu, RestartFromTheMenuShowsTheTitleAgain) {
  writeBytes(h.drive() / "MEMONDX.NDX", "an index");
  h.type(" ");
  answer(h, {"CHECKS", ""});
  h.type("2");
  h.type("9");
  h.type(" ");
  answer(h, {"checks.dbf", ""});
  h.type("0");
  ASSERT_EQ(h.run([](Runtime& rt) { rt.DO("ZORBIX3"); }), Harness::End::kQuit);
  EXPECT_EQ(h.quitStatus(), 0);
  EXPECT_EQ(calls, std::vector<std::string>{"CDEPOSIT"});
  EXPECT_EQ(waitsShowing(h, "Press any key to continue..."), 2);
  EXPECT_EQ(waitsShowing(h, kPrompt), 3);
  EXPECT_FALSE(std::filesystem::exists(h.drive() / "MEMONDX.NDX"));
  EXPECT_EQ(h.rt->DBF, "checks.dbf");
}

// Keys typed in one burst do not reach the screen a CLEAR starts: each module's and each menu
// pass's CLEAR empties what is waiting on the terminal too. Only the keys typed after the
// screen appeared count.
TEST(MenuBurst, ClearDropsTheKeysTypedInTheSameBurst) {
  struct Case {
    std::string name;
    std::function<void(Harness&)> keys;
    std::vector<Rec> added;  // the records the visit appends
  };
  const std::vector<Case> cases = {
      {"25 at the menu",
       [](Harness& h) {
         h.term.burst("25");
         h.type("0\r");  // amount 0 leaves deposit entry
         h.type("0");
       },
       {}},
      {"19 at the menu",
       [](Harness& h) {
         h.term.burst("19");
         h.enter();  // the proposed number
         h.press(key::kPgDn);
         h.type("0\r");
         h.type("0");
       },
       {check(102, "", "0.00", "03/05/24")}},
      {"0 Enter 2 at the check number",
       [](Harness& h) {
         h.type("1");
         h.term.burst("0\r2");
         h.type("0");
       },
       {}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    Harness h;
    const std::vector<Rec> records = {check(101, "CITY WATER", "12.50", "03/05/24")};
    h.makeRegister("CHECKS.DBF", records);
    registerModules(h.rt->modules);
    tc.keys(h);
    ASSERT_EQ(h.runModule(ZRBXMENU, "CHECKS"), Harness::End::kQuit);
    std::vector<Rec> expected = records;
    expected.insert(expected.end(), tc.added.begin(), tc.added.end());
    EXPECT_EQ(h.readRegister("CHECKS.DBF"), expected);
    if (tc.name.starts_with("0")) {
      EXPECT_LT(h.findWait("DEPOSIT ENTRY ROUTINE"), 0);
    }
  }
}

}  // namespace
}  // namespace zx::test
