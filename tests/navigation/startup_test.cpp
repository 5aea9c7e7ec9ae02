// Start-up: the title and notice screens, the register question with its listing, the two
// existence tests, the SORRY messages and the command-file drive.
#include <gtest/gtest.h>

#include <algorithm>

#include "navigation/navigation.h"
#include "tests/navigation/nav_support.h"

namespace zx::test {
namespace {

constexpr std::string_view kFirstPrompt =
    "Enter Check database name ('b:dfile')  {<RETURN> for listing } :";
// Shares its opening words with kFirstPrompt but goes on with one space and a colon where that has
// two spaces and a brace, so a search for this text cannot stop at the first question by mistake.
constexpr std::string_view kNamePrompt = "Enter Check database name ('b:dfile') : ";
constexpr std::string_view kListingPrompt =
    "Drive for Check data file listing ('A', 'B', 'C', etc.) ? :";
constexpr std::string_view kDrivePrompt =
    "Disk drive containing command files ('A', 'B', 'C', etc.) ? : ";
constexpr std::string_view kDirHeading = "Database Files    # Records    Last Update     Size";
// The two SORRY texts are the same up to "Please", so they are compared at full length; a shorter
// piece could not tell the first failed test from the final one.
constexpr std::string_view kSorryDirectory =
    "     SORRY.  That File Does Not Exist.  Please Refer to the Files Directory...  ";
constexpr std::string_view kSorryRestart =
    "     SORRY.  That File Does Not Exist.  Please Restart.  ";

// What the launcher finds when start-up hands over to it.
struct Handover {
  std::string dbf;
  bool open = false;
  // Stays -1 when no table is open, since 0 is a valid count for a register without records.
  std::int64_t records = -1;
  char drive = '?';
};

class Startup : public ::testing::Test {
 protected:
  Startup() : Startup("") {}
  explicit Startup(std::string_view extraDrives) : h(extraDrives) {}
  void SetUp() override {
    h.makeRegister("CHECKS.DBF", {check(101, "CITY WATER", "12.50", "01/02/26", "U"),
                                  deposit("100.00", "01/03/26")});
    fakeLauncher(1);
  }
  // The launcher records what it finds and returns (a restart) until its `quitOnCall`-th call,
  // which quits.
  void fakeLauncher(std::size_t quitOnCall) {
    // The entry is stored before the count is tested, so a quitOnCall of 1 quits on the first
    // call. A test may call this again after SetUp, as the restart test does with 2, and then
    // relies on the later module taking the place of the earlier.
    h.rt->modules.add("ZRBXMAIN", [this, quitOnCall](Runtime& rt) {
      // The record count is asked for only when a table is open; otherwise the entry says -1.
      seen.push_back({rt.DBF, rt.tables.isOpen(), rt.tables.isOpen() ? rt.tables.reccount() : -1,
                      rt.drives.defaultDrive()});
      if (seen.size() >= quitOnCall) rt.QUIT();
    });
  }
  // Queues the whole dialogue before the program starts: one key for the notice, then each answer
  // with its Enter. An empty string is therefore a bare Enter, which start-up treats as an answer
  // of its own.
  Harness::End start(const std::vector<std::string>& answers) {
    h.type(" ");  // the notice screen's WAIT
    answer(h, answers);
    return h.run([](Runtime& rt) { ZORBIX3(rt); });
  }

  Harness h;
  std::vector<Handover> seen;
};

// The space passes the notice, Esc interrupts the register question and Y confirms the end, so
// wait 0 is the notice screen and wait 1 the question.
TEST_F(Startup, TitleAndNoticeScreens) {
  h.type(" ");
  h.press(key::kEsc);
  h.type("Y");
  ASSERT_EQ(h.run([](Runtime& rt) { ZORBIX3(rt); }), Harness::End::kQuit);
  const Screen& s = h.waitScreen(0);

  EXPECT_EQ(s.at(2, 9).ch, kDoubleTopLeft);
  EXPECT_EQ(s.at(2, 67).ch, kDoubleTopRight);
  EXPECT_EQ(s.at(5, 9).ch, kDoubleBottomLeft);
  EXPECT_EQ(s.at(5, 67).ch, kDoubleBottomRight);
  // The corners in columns 9 and 67 leave 57 columns inside, 10 to 66. Six letters leave 51
  // blanks, split 25 and 26; the 48-character line below leaves 9, split 4 and 5. The odd blank
  // goes to the right both times.
  EXPECT_EQ(s.text(3, 10, 57), std::string(25, ' ') + "ZORBIX" + std::string(26, ' '));
  EXPECT_EQ(s.text(4, 10, 57), std::string(4, ' ') +
                                   "Your checking account register, kept to the cent" +
                                   std::string(5, ' '));
  EXPECT_EQ(s.at(3, 10).attr, kReverse);
  EXPECT_EQ(s.at(4, 66).attr, kReverse);

  // Rows of 6 to 23 that carry notice text; the others in that range (6, 8, 10, 13, 17 and 21)
  // must be blank. Row 24 holds the key prompt and is tested by itself.
  const std::vector<int> noticeRows = {7, 9, 11, 12, 14, 15, 16, 18, 19, 20, 22, 23};
  for (int r = 6; r < 24; ++r) {
    const std::string row = s.rowText(r);
    const std::string text = trimRight(row);
    const bool notice = std::find(noticeRows.begin(), noticeRows.end(), r) != noticeRows.end();
    if (!notice) {
      EXPECT_EQ(text, "") << "row " << r;
      continue;
    }
    const std::size_t lead = text.find_first_not_of(' ');
    // A blank notice row has no first letter, so the test stops here before the arithmetic below
    // uses npos.
    ASSERT_NE(lead, std::string::npos) << "row " << r;
    const std::size_t length = text.size() - lead;
    // The division rounds down, so a line of odd length sits half a column to the left: 47
    // characters leave 33 blanks and start in column 16.
    EXPECT_EQ(lead, (80 - length) / 2) << "row " << r << " is not centred";
    EXPECT_EQ(s.at(r, static_cast<int>(lead)).attr, kNormal) << "row " << r;
  }
  EXPECT_TRUE(rowStartsWith(s, 24, "Press any key to continue..."));

  // After the key the notice is blanked and the title box stays; the question is on row 8.
  const Screen& q = h.waitScreen(1);
  EXPECT_EQ(q.text(3, 10, 57), std::string(25, ' ') + "ZORBIX" + std::string(26, ' '));
  EXPECT_EQ(q.at(5, 67).ch, kDoubleBottomRight);
  // Runs to row 24, one further than the loop above, because the key prompt must be gone as well
  // as the notice.
  for (int r = 6; r < 25; ++r) {
    if (r == 8) continue;
    EXPECT_EQ(trimRight(q.rowText(r)), "") << "row " << r;
  }
  EXPECT_TRUE(rowStartsWith(q, 8, kFirstPrompt));
}

// Every way to a register that exists: the launcher finds it open under the name as typed.
TEST_F(Startup, NamesThatOpenTheRegister) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;  // after the notice key; the last is the drive answer
    std::string dbf;
  };
  // An empty first answer asks for the listing, and the next answer names its drive. The longest
  // case reads as: listing, default drive, NOPE fails the first test, default drive again,
  // CHECKS.DBF as the third name, default command-file drive.
  const std::vector<Case> cases = {
      {"as typed, no extension", {"CHECKS", ""}, "CHECKS"},
      {"lower case with extension", {"checks.dbf", ""}, "checks.dbf"},
      {"upper case with extension", {"CHECKS.DBF", ""}, "CHECKS.DBF"},
      {"listing, then the name", {"", "", "checks", ""}, "checks"},
      {"first test fails, then the name", {"NOPE", "", "Checks", ""}, "Checks"},
      {"listing, first test fails, third name",
       {"", "", "NOPE", "", "CHECKS.DBF", ""},
       "CHECKS.DBF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new harness for each case keeps left-over keys, open tables and saved screens of one
    // dialogue out of the next.
    Harness fresh;
    fresh.makeRegister("CHECKS.DBF", {check(101, "CITY WATER", "12.50"), deposit("100.00")});
    std::vector<Handover> got;
    fresh.rt->modules.add("ZRBXMAIN", [&got](Runtime& rt) {
      got.push_back({rt.DBF, rt.tables.isOpen(), rt.tables.reccount(), rt.drives.defaultDrive()});
      rt.QUIT();
    });
    fresh.type(" ");
    answer(fresh, c.answers);
    ASSERT_EQ(fresh.run([](Runtime& rt) { ZORBIX3(rt); }), Harness::End::kQuit);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].dbf, c.dbf);
    EXPECT_TRUE(got[0].open);
    EXPECT_EQ(got[0].records, 2);
    // No key may be left: a remaining one would mean that a question of the path was skipped.
    EXPECT_TRUE(fresh.term.exhausted());
  }
}

// Every name the listing shows can be typed back: the aliases of long names, and names with
// code page 437 letters decoded from UTF-8, in any letter case.
TEST(StartupNames, NamesTheListingShowsOpenTheirRegister) {
  struct Case {
    std::vector<std::string> answers;
    std::int64_t records;
  };
  // The record count tells which file was opened: 1 for the first HOUSEHOLD file, 2 for the
  // second, 3 for the one with the umlaut. Bytes 0x81 and 0x9A are the small and capital u-umlaut
  // of code page 437.
  const std::vector<Case> cases = {
      {{"", "", "HOUSEH~2", ""}, 2},
      {{"househ~1.dbf", ""}, 1},
      {{"m\x81ller", ""}, 3},
      {{"M\x9aLLER.DBF", ""}, 3},
  };
  for (const Case& c : cases) {
    // The last answer is the command-file drive, so the one before it is the register's name.
    SCOPED_TRACE(c.answers[c.answers.size() - 2]);
    Harness h;
    const std::vector<std::pair<std::string, int>> files = {
        {"HOUSEHOLD-CARDS.DBF", 1}, {"HOUSEHOLD-CHECKS.DBF", 2}, {"M\u00fcller.dbf", 3}};
    for (const auto& [name, records] : files) {
      // Each register is made under a plain name and then renamed on the host, which gives it its
      // long or UTF-8 name. The table is closed before the rename so that it no longer holds
      // NEW.DBF, which the next round makes again.
      h.makeRegister("NEW.DBF", std::vector<Rec>(std::size_t(records), check(1, "X", "1.00")));
      h.rt->tables.close();
      std::filesystem::rename(h.drive() / "NEW.DBF", h.drive() / name);
    }
    std::vector<Handover> got;
    h.rt->modules.add("ZRBXMAIN", [&got](Runtime& rt) {
      got.push_back({rt.DBF, rt.tables.isOpen(), rt.tables.reccount(), rt.drives.defaultDrive()});
      rt.QUIT();
    });
    h.type(" ");
    answer(h, c.answers);
    ASSERT_EQ(h.run([](Runtime& rt) { ZORBIX3(rt); }), Harness::End::kQuit);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].records, c.records);
    // Only a case that begins with an empty answer passes through the listing; the others give the
    // name at the first question and have no such screen.
    if (c.answers[0].empty()) {
      const int listed = h.findWait("HOUSEH~1.DBF");
      ASSERT_GE(listed, 0);
      const Screen& s = h.waitScreen(std::size_t(listed));
      // The heading is on row 9 and entries start on row 10, which goes to the CHKSHELL.DBF the
      // drive also holds. The counts line up: a name two characters shorter is followed by two
      // more blanks.
      EXPECT_TRUE(rowStartsWith(s, 11, "HOUSEH~1.DBF             1")) << s.rowText(11);
      EXPECT_TRUE(rowStartsWith(s, 12, "HOUSEH~2.DBF             2")) << s.rowText(12);
      EXPECT_TRUE(rowStartsWith(s, 13, "M\x9aLLER.DBF               3")) << s.rowText(13);
    }
  }
}

// The second empty answer takes the default drive for the listing. The directory must still be on
// the screen while the name is asked for, and no SORRY may appear, since no name has failed yet.
TEST_F(Startup, EmptyAnswerListsTheDriveFromRowNine) {
  ASSERT_EQ(start({"", "", "CHECKS", ""}), Harness::End::kQuit);
  const int at = h.findWait(kNamePrompt);
  ASSERT_GE(at, 0);
  const Screen& s = h.waitScreen(static_cast<std::size_t>(at));
  EXPECT_TRUE(rowStartsWith(s, 9, kDirHeading)) << s.rowText(9);
  EXPECT_NE(h.findWait("CHECKS.DBF"), -1);
  EXPECT_EQ(h.findWait(kSorryDirectory), -1);
}

// NOPE fails the first existence test, so the message is on the screen that asks for the listing
// drive. By the next name question the listing has been written from row 9 on.
TEST_F(Startup, FirstSorryOnRowTenThenAnotherListing) {
  ASSERT_EQ(start({"NOPE", "", "CHECKS", ""}), Harness::End::kQuit);
  const int at = h.findWait(kListingPrompt);
  ASSERT_GE(at, 0);
  EXPECT_TRUE(rowStartsWith(h.waitScreen(static_cast<std::size_t>(at)), 10, kSorryDirectory));
  const int named = h.findWait(kNamePrompt);
  ASSERT_GE(named, 0);
  EXPECT_TRUE(rowStartsWith(h.waitScreen(static_cast<std::size_t>(named)), 9, kDirHeading));
  ASSERT_EQ(seen.size(), 1u);
}

// The final test ends the program with status 0, nothing opened; never more than three name
// questions, whatever keys remain.
TEST_F(Startup, FinalTestFailsPleaseRestart) {
  // Each path ends with a good name and a drive answer that must stay unread. The first fails on
  // its second name, the second on its third, and the last shows that an empty third name fails as
  // well.
  const std::vector<std::vector<std::string>> paths = {
      {"NOPE", "", "NOPE2", "CHECKS", ""},
      {"", "", "NOPE", "", "NOPE", "CHECKS", ""},
      {"", "", "NOPE", "", "", "CHECKS", ""},
  };
  for (const auto& answers : paths) {
    Harness fresh;
    fresh.makeRegister("CHECKS.DBF", {});
    bool launched = false;
    fresh.rt->modules.add("ZRBXMAIN", [&launched](Runtime&) { launched = true; });
    fresh.type(" ");
    answer(fresh, answers);
    ASSERT_EQ(fresh.run([](Runtime& rt) { ZORBIX3(rt); }), Harness::End::kQuit);
    EXPECT_EQ(fresh.quitStatus(), 0);
    EXPECT_FALSE(launched);
    EXPECT_FALSE(fresh.term.exhausted()) << "a fourth name question was asked";
    // Read from the console as it stands after the run, because the program ends on this message
    // instead of asking something more.
    EXPECT_TRUE(rowStartsWith(fresh.rt->console.screen(), 10, kSorryRestart));
    EXPECT_FALSE(fresh.rt->tables.isOpen());
  }
}

// Adds a drive B to the fixture; C remains the default until an answer changes it.
class StartupDriveB : public Startup {
 protected:
  StartupDriveB() : Startup("B") {}
};

TEST_F(StartupDriveB, ListingDriveAnswersSelectDriveB) {
  // Only the first letter of the answer counts, in either case. BANK.DBF is on B alone and is
  // typed without a drive, so opening it shows that the listing drive has become the default.
  for (const std::string drive : {"b", "B", "b:", "b:anything"}) {
    SCOPED_TRACE(drive);
    Harness fresh("B");
    fresh.makeRegister("B:BANK.DBF", {check(7, "X", "1.00")});
    std::vector<Handover> got;
    fresh.rt->modules.add("ZRBXMAIN", [&got](Runtime& rt) {
      got.push_back({rt.DBF, rt.tables.isOpen(), rt.tables.reccount(), rt.drives.defaultDrive()});
      rt.QUIT();
    });
    fresh.type(" ");
    answer(fresh, {"", drive, "BANK", ""});
    ASSERT_EQ(fresh.run([](Runtime& rt) { ZORBIX3(rt); }), Harness::End::kQuit);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].drive, 'B');
    EXPECT_EQ(got[0].records, 1);
    const int at = fresh.findWait(kNamePrompt);
    ASSERT_GE(at, 0);
    EXPECT_TRUE(rowStartsWith(fresh.waitScreen(static_cast<std::size_t>(at)), 10, "BANK.DBF"));
  }
}

// CHECKS is on C only. Finding it open with B as the default shows that the name was looked up
// before the drive changed and that the change does not close the table.
TEST_F(StartupDriveB, CommandFileDriveBecomesTheDefault) {
  ASSERT_EQ(start({"CHECKS", "b:"}), Harness::End::kQuit);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].drive, 'B');
  EXPECT_TRUE(seen[0].open);
  EXPECT_EQ(seen[0].dbf, "CHECKS");
}

TEST_F(StartupDriveB, EmptyCommandFileDriveKeepsTheDefault) {
  ASSERT_EQ(start({"CHECKS", ""}), Harness::End::kQuit);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].drive, 'C');
}

TEST_F(StartupDriveB, RegisterOnDriveBByItsDriveLetter) {
  // The same name is on both drives, so the count decides which was opened: 3 records on B, 2 on
  // C.
  h.makeRegister("B:CHECKS.DBF",
                 {check(5, "ON B", "2.00"), check(6, "ON B", "3.00"), check(7, "ON B", "4.00")});
  ASSERT_EQ(start({"b:checks", "c"}), Harness::End::kQuit);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].dbf, "b:checks");
  EXPECT_EQ(seen[0].records, 3);
  EXPECT_EQ(seen[0].drive, 'C');
}

// A name cannot reach outside the drive's directory.
TEST_F(Startup, NamesStayOnTheirDrive) {
  // Puts a valid register just above the drive's directory. If a name could climb out, both
  // answers would open it and the launcher would run; instead both existence tests fail.
  writeBytes(h.drive().parent_path() / "CHECKS.DBF", fileBytes(h.drive() / "CHECKS.DBF"));
  ASSERT_EQ(start({"../CHECKS", "", "../checks.dbf"}), Harness::End::kQuit);
  EXPECT_TRUE(rowStartsWith(h.rt->console.screen(), 10, kSorryRestart));
  EXPECT_TRUE(seen.empty());
}

// A drive letter that is not mapped ends the run with an error at once, so the name queued after
// it is not reached.
TEST_F(Startup, UnmappedListingDriveIsARuntimeError) {
  EXPECT_EQ(start({"", "q", "CHECKS", ""}), Harness::End::kError);
  EXPECT_TRUE(seen.empty());
}

// The file exists and passes the existence test; it is opening it that fails, so the result is an
// error and not a SORRY message.
TEST_F(Startup, DamagedRegisterIsARuntimeError) {
  writeBytes(h.drive() / "BAD.DBF", "this is not a table at all");
  EXPECT_EQ(start({"BAD", ""}), Harness::End::kError);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Startup, EscAtTheNameQuestion) {
  // Y ends the program with status 0.
  h.type(" ");
  h.press(key::kEsc);
  h.type("Y");
  ASSERT_EQ(h.run([](Runtime& rt) { ZORBIX3(rt); }), Harness::End::kQuit);
  EXPECT_EQ(h.quitStatus(), 0);
  EXPECT_NE(h.findWait("Terminate ZORBIX3 (Y/N) "), -1);
  EXPECT_TRUE(seen.empty());

  // N goes on with an empty answer: the listing follows.
  Harness again;
  again.makeRegister("CHECKS.DBF", {});
  bool launched = false;
  again.rt->modules.add("ZRBXMAIN", [&launched](Runtime& rt) {
    launched = true;
    rt.QUIT();
  });
  again.type(" ");
  again.press(key::kEsc);
  again.type("N");
  // Esc with N has already served as the empty first answer, so these three are the listing drive,
  // the name and the command-file drive.
  answer(again, {"", "CHECKS", ""});
  ASSERT_EQ(again.run([](Runtime& rt) { ZORBIX3(rt); }), Harness::End::kQuit);
  EXPECT_TRUE(launched);
  EXPECT_NE(again.findWait(kListingPrompt), -1);
}

// No space is queued first, so Esc is the key that meets the notice screen's WAIT.
TEST_F(Startup, EscAtTheNoticeScreen) {
  h.press(key::kEsc);
  h.type("Y");
  ASSERT_EQ(h.run([](Runtime& rt) { ZORBIX3(rt); }), Harness::End::kQuit);
  EXPECT_EQ(h.quitStatus(), 0);
}

// When the menu restarts, the title comes again and another register can be chosen.
TEST_F(Startup, RestartShowsTheTitleAgainForAnotherRegister) {
  h.makeRegister("OTHER.DBF", {check(1, "ONE", "1.00")});
  fakeLauncher(2);
  h.type(" ");
  answer(h, {"CHECKS", ""});
  // The first launcher call returns instead of quitting, which brings back the notice; it needs a
  // key of its own before the second set of answers.
  h.type(" ");
  answer(h, {"OTHER", ""});
  ASSERT_EQ(h.run([](Runtime& rt) { ZORBIX3(rt); }), Harness::End::kQuit);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].records, 2);
  EXPECT_EQ(seen[1].dbf, "OTHER");
  EXPECT_EQ(seen[1].records, 1);
  EXPECT_EQ(waitsShowing(h, "Press any key to continue..."), 2);
}

TEST_F(Startup, CommandFileDrivePromptOnRowTen) {
  ASSERT_EQ(start({"CHECKS", ""}), Harness::End::kQuit);
  const int at = h.findWait(kDrivePrompt);
  ASSERT_GE(at, 0);
  EXPECT_TRUE(rowStartsWith(h.waitScreen(static_cast<std::size_t>(at)), 10, kDrivePrompt));
}

}  // namespace
}  // namespace zx::test
