// ZORBIX3: the program's entry module. Title and notice screens, the choice of the register
// (with a listing of a drive's registers on an empty answer), its opening, the command-file
// drive, then the menu through ZRBXMAIN; back at the title screen when the menu restarts.
#include <array>
#include <string>
#include <string_view>

#include "navigation/navigation.h"
#include "screens/look.h"
#include "screens/prompts.h"
#include "modules/names.h"

namespace zx {

namespace {

// The notice block, one line per row of 7, 9, 11, 12, 14, 15, 16, 18, 19, 20, 22, 23; `gap` is
// the number of new lines that bring the cursor from the line before to this one.
struct NoticeLine {
  int gap;
  std::string_view text;
};
constexpr std::array<NoticeLine, 12> kNotice = {{
    {3, "I am ZORBIX, the keeper of your checking account register."},
    {2, "Every check, charge and deposit you write becomes one line of the register,"},
    {2, "saved on disk the moment you enter it.  I propose the next check number"},
    {1, "and the date for you, and you mark items canceled as the bank clears them."},
    {2, "From your bank statement's ending balance I total what is still outstanding"},
    {1, "and work out your true balance, to the cent.  I also report your checks"},
    {1, "by purpose, on the screen or on the printer."},
    {2, "Each register is a file of its own.  Name yours at the next question,"},
    {1, "or press <RETURN> there for a listing of the registers on a drive."},
    {1, "A new, empty register is made from the Main Menu (choice C)."},
    {2, "Press <Esc> at any question if you wish to end the program."},
    {1, "Nothing needs saving when you leave: your entries are already on disk."},
}};

std::string centredOnScreen(std::string_view text) {
  const std::size_t lead = text.size() < 80 ? (80 - text.size()) / 2 : 0;
  return std::string(lead, ' ') + std::string(text);
}

void titleScreen(Console& c) {
  c.clear();
  screens::inReverse(c, [&] { c.box(2, 9, 5, 67, BoxStyle::kDouble); });
  look::banner(c, 3, 10, look::productTitle(57));
}

void noticeScreen(Console& c) {
  for (const NoticeLine& line : kNotice) {
    c.newLine(line.gap);
    c.out(std::string_view(centredOnScreen(line.text)));
  }
  c.wait();
}

// The name passes when it exists as typed or with ".dbf" after it.
bool existenceTest(const Tables& t, const std::string& name) {
  return t.file(name) || t.file(name + ".dbf");
}

// Asks for a drive, makes it the default when one is given, and lists its registers from row 9.
void listingProcedure(Runtime& rt, std::string& DISK) {
  Console& c = rt.console;
  c.newLine();
  DISK = c.accept("Drive for Check data file listing ('A', 'B', 'C', etc.) ? :");
  if (!DISK.empty()) rt.tables.setDefault(DISK);
  c.clearFrom(8, 0);
  rt.listing.dir();
  c.newLine();
}

void sorry(Console& c, std::string_view message) {
  c.clearFrom(8, 0);
  c.newLine(2);
  c.out(message);
  c.newLine(2);
}

}  // namespace

void ZORBIX3(Runtime& rt) {
  Console& c = rt.console;
  // RELEASE ALL has nothing to release here: the module's variables are its locals.
  c.setScoreboard(false);
  c.setIntensity(true);
  look::startup(c);
  rt.DBF.clear();  // PUBLIC DBF
  std::string DISK;

  for (;;) {
    titleScreen(c);
    noticeScreen(c);
    c.clearFrom(6, 0);
    c.newLine();
    rt.DBF = c.accept("Enter Check database name ('b:dfile')  {<RETURN> for listing } :");
    if (rt.DBF.empty()) {
      listingProcedure(rt, DISK);
      rt.DBF = c.accept("Enter Check database name ('b:dfile') : ");
    }
    if (!existenceTest(rt.tables, rt.DBF)) {
      sorry(c, "     SORRY.  That File Does Not Exist.  Please Refer to the Files Directory...  ");
      listingProcedure(rt, DISK);
      rt.DBF = c.accept("Enter Check database name ('b:dfile') : ");
    }
    if (!existenceTest(rt.tables, rt.DBF)) {
      sorry(c, "     SORRY.  That File Does Not Exist.  Please Restart.  ");
      rt.QUIT();
    }
    rt.tables.use(rt.DBF);
    // The register in use stays locked while it is the register in use, also while another
    // table is open or it is reopened: a second copy is refused it at every moment.
    rt.tables.keepLock();

    c.newLine();
    DISK = c.accept("Disk drive containing command files ('A', 'B', 'C', etc.) ? : ");
    c.clearFrom(14, 0);
    if (!DISK.empty()) rt.tables.setDefault(DISK);
    DO(rt, ModuleName::ZRBXMAIN);
  }
}

}  // namespace zx
