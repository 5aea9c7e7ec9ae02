// ZRBXMENU: the main menu. Draws itself in full on every pass, reads one key into ACTION and
// calls the module of that action by name; returns only for the restart choice.
#include <array>
#include <string>
#include <string_view>

#include "navigation/navigation.h"
#include "register/register.h"
#include "screens/look.h"
#include "screens/prompts.h"
#include "modules/names.h"

namespace zx {

namespace {

constexpr std::array<std::string_view, 13> kItems = {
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

struct Call {
  std::string_view action;
  ModuleName module;
};
constexpr std::array<Call, 11> kCalls = {{
    {"1", ModuleName::ZRBXENTR},
    {"2", ModuleName::CDEPOSIT},
    {"3", ModuleName::CCANCEL},
    {"4", ModuleName::CDEPCANC},
    {"5", ModuleName::CBALANCE},
    {"6", ModuleName::CCHRPORT},
    {"7", ModuleName::CHLIST2},
    {"8", ModuleName::ZRBXEDIT},
    {"L", ModuleName::CHFLIST},
    {"U", ModuleName::UNCLIST},
    {"C", ModuleName::CRSHELL},
}};

void drawMenu(Console& c) {
  // The start-up pair again before CLEAR, so that every pass blanks the screen alike whatever
  // colours the last action left.
  look::startup(c);
  c.clear();
  look::banner(c, 2, 7, look::productTitle(68));
  for (std::size_t i = 0; i < kItems.size(); ++i) c.say(6 + static_cast<int>(i), 15, kItems[i]);
  c.setColor("/BGR+", "BGR/");
  c.box(4, 7, 4, 74);
  c.box(1, 6, 20, 75, BoxStyle::kDouble);
  c.setColor("BGR+/", "/BGR");
  c.newLine();
}

}  // namespace

void ZRBXMENU(Runtime& rt) {
  Console& c = rt.console;
  look::startup(c);
  for (;;) {
    drawMenu(c);
    const std::string ACTION =
        upper(screens::reverseWait(c, "      ENTER DESIRED ACTION   ( 0 - 9, L, U, C )     "));

    if (ACTION == "0" || ACTION == "X" || ACTION == "Q") {
      c.clear();
      rt.QUIT();
    }
    if (ACTION == "9" || ACTION == "R") {
      if (rt.tables.file(reg::kMemoIndex)) rt.tables.erase(reg::kMemoIndex);
      return;
    }
    bool called = false;
    for (const Call& call : kCalls) {
      if (ACTION == call.action) {
        DO(rt, call.module);
        called = true;
        break;
      }
    }
    if (!called) {
      c.newLine();
      c.out(std::string_view("Invalid entry, re-enter"));
    }
  }
}

}  // namespace zx
