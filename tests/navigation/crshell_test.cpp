// New register creation: a copy of the template, the overwrite question, and the register in
// use open again on every way back.
#include <gtest/gtest.h>

#include "navigation/navigation.h"
#include "register/register.h"
#include "tests/navigation/nav_support.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNamePrompt = "Enter name of New Check Register file ('b:dfile') :";
constexpr std::string_view kCreated = "  THE NEW CHECK REGISTER FILE HAS BEEN CREATED.  ";
// The trailing blanks count: the screen rows are compared with the whole constant, padding
// included. This line and kOverwrittenWait differ both in "return"/"Return" and in the number of
// blanks at the end, so one cannot stand in for the other.
constexpr std::string_view kCreatedWait =
    "        ( Press <SPACE-BAR> to return to the Main Menu...)           ";
constexpr std::string_view kWarning = "  WARNING!      THAT FILENAME EXISTS.  ";
constexpr std::string_view kQuestion = "     DO YOU WISH TO OVERWRITE THAT FILE   (Y/N) ?  ";
constexpr std::string_view kOverwritten = "  THE CHECK REGISTER FILE HAS NOW BEEN OVERWRITTEN  ";
constexpr std::string_view kBlankFile = "         AS A BLANK FILE, PER YOUR REQUEST.         ";
constexpr std::string_view kOverwrittenWait =
    "        ( Press <SPACE-BAR> to Return to the Main Menu...)       ";

// The table's bytes without the date of last update (offsets 1 to 3).
std::string withoutDate(std::string bytes) {
  // Three bytes are replaced by three blanks, so every later offset stays where it was. The size
  // check lets an empty or very short string through unchanged; without it, replace() would throw
  // on an empty one.
  if (bytes.size() > 4) bytes.replace(1, 3, "   ");
  return bytes;
}

class Crshell : public ::testing::Test {
 protected:
  // TEST_F needs a default constructor; the other one lets a derived fixture ask for more drives.
  Crshell() : Crshell("") {}
  explicit Crshell(std::string_view extraDrives) : h(extraDrives) {}
  void SetUp() override {
    h.makeRegister("CHECKS.DBF", inUse);
    h.makeRegister("OLD.DBF", {check(1, "ONE", "1.00"), check(2, "TWO", "2.00"), deposit("3.00")});
  }
  // All input is queued before the module starts: first the answers, each ended with Enter, then
  // `keys` as single keystrokes without Enter. An answer to the overwrite question therefore
  // belongs in `keys`.
  Harness::End create(const std::vector<std::string>& answers, std::string_view keys = "") {
    answer(h, answers);
    h.type(keys);
    return h.runModule(CRSHELL, "CHECKS");
  }
  // Back at the menu: the register named by DBF is the open table, without index.
  void expectRegisterInUseOpen() {
    // The count alone would not tell CHECKS.DBF from another table of two records, so the first
    // record's payee is compared as well.
    Tables& t = h.rt->tables;
    ASSERT_TRUE(t.isOpen());
    ASSERT_EQ(t.reccount(), static_cast<std::int64_t>(inUse.size()));
    t.goTop();
    EXPECT_EQ(trimRight(t.text(reg::CTO)), "CITY WATER");
  }

  Harness h;
  const std::vector<Rec> inUse = {check(101, "CITY WATER", "12.50", "01/02/26", "U"),
                                  deposit("100.00", "01/03/26")};
};

TEST_F(Crshell, NewFileIsAnEmptyCopyOfTheTemplate) {
  ASSERT_EQ(create({"NEWREG"}, " "), Harness::End::kReturned);
  const fs::path made = h.drive() / "NEWREG.DBF";
  // fileBytes gives an empty string for a file that is not there, so existence is settled before
  // any bytes are compared.
  ASSERT_TRUE(fs::exists(made));
  expectRegisterInUseOpen();
  EXPECT_EQ(withoutDate(fileBytes(made)), withoutDate(fileBytes(h.drive() / "CHKSHELL.DBF")));
  EXPECT_TRUE(h.readRegister("NEWREG.DBF").empty());
  EXPECT_TRUE(h.term.exhausted());

  // The screen at the last key: the space that returns to the menu.
  const Screen& s = h.waitScreen(h.waits() - 1);
  // The expected texts fill the whole 53-column band: 23 + 6 + 24 here and 2 + 48 + 3 on the next
  // row. A heading off by one column fails.
  EXPECT_EQ(s.text(3, 10, 53), std::string(23, ' ') + "ZORBIX" + std::string(24, ' '));
  EXPECT_EQ(s.text(4, 10, 53), std::string(2, ' ') +
                                   "Your checking account register, kept to the cent" +
                                   std::string(3, ' '));
  EXPECT_EQ(s.at(3, 10).attr, kReverse);
  EXPECT_EQ(s.text(7, 6, 53), "     CREATION ROUTINE FOR NEW CHECK REGISTER FILE    ");
  EXPECT_EQ(s.at(7, 6).attr, kReverse);
  // The typed name is echoed directly after the prompt, with no blank between them.
  EXPECT_TRUE(rowStartsWith(s, 10, std::string(kNamePrompt) + "NEWREG"));
  EXPECT_EQ(s.at(10, 0).attr, kNormal);
  EXPECT_EQ(s.text(15, 5, static_cast<int>(kCreated.size())), kCreated);
  EXPECT_EQ(s.at(15, 5).attr, kReverse);
  EXPECT_TRUE(rowStartsWith(s, 17, kCreatedWait));
  EXPECT_EQ(s.at(17, 0).attr, kReverse);
  // Row 12 is where the overwrite warning would stand.
  EXPECT_EQ(trimRight(s.rowText(12)), "") << "no warning for a new file";
}

TEST_F(Crshell, TheNamePromptStandsOnRowTen) {
  ASSERT_EQ(create({"NEWREG"}, " "), Harness::End::kReturned);
  // Wait 0 is the screen before the first key is taken, so the prompt is checked without any echo
  // of the answer.
  EXPECT_TRUE(rowStartsWith(h.waitScreen(0), 10, kNamePrompt));
}

// An existing name, typed with the extension or without, in any case: Y empties the file.
TEST_F(Crshell, OverwriteYesEmptiesTheFile) {
  for (const std::string name : {"OLD", "OLD.DBF", "old.dbf"}) {
    for (const std::string yes : {"Y", "y"}) {
      SCOPED_TRACE(testing::Message() << name << " " << yes);
      // Every one of the six combinations needs its own drive, because the run before it has
      // already emptied OLD.DBF.
      Harness fresh;
      fresh.makeRegister("CHECKS.DBF", inUse);
      fresh.makeRegister("OLD.DBF", {check(1, "ONE", "1.00"), deposit("3.00")});
      answer(fresh, {name});
      fresh.type(yes);
      fresh.type(" ");
      ASSERT_EQ(fresh.runModule(CRSHELL, "CHECKS"), Harness::End::kReturned);
      EXPECT_TRUE(fresh.term.exhausted());
      Tables& t = fresh.rt->tables;
      ASSERT_TRUE(t.isOpen());
      // OLD.DBF also began with two records but is empty by now, so a count of 2 means that
      // CHECKS.DBF is open again.
      EXPECT_EQ(t.reccount(), 2);
      EXPECT_TRUE(fresh.readRegister("OLD.DBF").empty());
      EXPECT_EQ(withoutDate(fileBytes(fresh.drive() / "OLD.DBF")),
                withoutDate(fileBytes(fresh.drive() / "CHKSHELL.DBF")));

      const int asked = fresh.findWait(kQuestion);
      // A negative result means no screen showed the question; cast to size_t it would become a
      // huge index, so the test stops here first.
      ASSERT_GE(asked, 0);
      const Screen& q = fresh.waitScreen(static_cast<std::size_t>(asked));
      EXPECT_EQ(q.text(12, 10, static_cast<int>(kWarning.size())), kWarning);
      EXPECT_EQ(q.at(12, 10).attr, kReverse);
      EXPECT_TRUE(rowStartsWith(q, 15, kQuestion));
      EXPECT_EQ(q.at(15, 0).attr, kReverse);
      const Screen& s = fresh.waitScreen(fresh.waits() - 1);
      EXPECT_EQ(s.text(15, 5, static_cast<int>(kOverwritten.size())), kOverwritten);
      EXPECT_EQ(s.text(16, 5, static_cast<int>(kBlankFile.size())), kBlankFile);
      EXPECT_TRUE(rowStartsWith(s, 18, kOverwrittenWait));
      EXPECT_EQ(s.at(18, 0).attr, kReverse);
    }
  }
}

// Nothing is overwritten without a clear yes: N, Enter and any other key leave the file as it
// was, byte for byte, with no message.
TEST_F(Crshell, AnythingButYesLeavesTheFileAlone) {
  // The fixture's own OLD.DBF serves only as a source of bytes; the module runs on a copy of it in
  // each fresh harness.
  const std::string before = fileBytes(h.drive() / "OLD.DBF");
  const std::vector<int> keys = {'N', 'n', key::kEnter, 'x', ' ', '1'};
  for (int k : keys) {
    SCOPED_TRACE(k);
    Harness fresh;
    fresh.makeRegister("CHECKS.DBF", inUse);
    writeBytes(fresh.drive() / "OLD.DBF", before);
    answer(fresh, {"OLD"});
    fresh.press(k);
    fresh.type(" ");  // never read: there is no message to acknowledge
    ASSERT_EQ(fresh.runModule(CRSHELL, "CHECKS"), Harness::End::kReturned);
    EXPECT_EQ(fileBytes(fresh.drive() / "OLD.DBF"), before);
    // The blank left in the queue proves that the module returned without waiting for another key.
    EXPECT_FALSE(fresh.term.exhausted());
    const Screen& s = fresh.rt->console.screen();
    // The question itself stands on row 15 and may still be there. It says OVERWRITE, not
    // OVERWRITTEN, so only the message that follows a yes would match.
    EXPECT_EQ(s.rowText(15).find("OVERWRITTEN"), std::string::npos);
    Tables& t = fresh.rt->tables;
    ASSERT_TRUE(t.isOpen());
    EXPECT_EQ(t.reccount(), 2);
  }
}

TEST_F(Crshell, EmptyNameMakesNothing) {
  for (const std::string name : {"", "   "}) {
    Harness fresh;
    fresh.makeRegister("CHECKS.DBF", inUse);
    std::vector<fs::path> before;
    for (const auto& e : fs::directory_iterator(fresh.drive())) before.push_back(e.path());
    answer(fresh, {name});
    fresh.type(" ");  // never read
    ASSERT_EQ(fresh.runModule(CRSHELL, "CHECKS"), Harness::End::kReturned);
    std::vector<fs::path> after;
    for (const auto& e : fs::directory_iterator(fresh.drive())) after.push_back(e.path());
    // directory_iterator promises no order, so both lists are sorted before they are compared.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fresh.term.exhausted());
    EXPECT_TRUE(fresh.rt->tables.isOpen());
    EXPECT_EQ(fresh.rt->tables.reccount(), 2);
  }
}

// Creating under the name of the register in use, with Y, empties the register in use.
TEST_F(Crshell, OverwritingTheRegisterInUseEmptiesIt) {
  // Y answers the question and the blank acknowledges the message.
  ASSERT_EQ(create({"CHECKS"}, "Y "), Harness::End::kReturned);
  ASSERT_TRUE(h.rt->tables.isOpen());
  // The count falls from 2 to 0, which shows the reopened table is the emptied file and not the
  // old contents.
  EXPECT_EQ(h.rt->tables.reccount(), 0);
  EXPECT_TRUE(h.readRegister("CHECKS.DBF").empty());
}

TEST_F(Crshell, MissingTemplateIsARuntimeError) {
  // SetUp has already run, so only the template is missing; CHECKS.DBF is still there to be
  // opened.
  fs::remove(h.drive() / "CHKSHELL.DBF");
  ASSERT_EQ(create({"NEWREG"}, " "), Harness::End::kError);
  ASSERT_TRUE(h.error().has_value());
  EXPECT_EQ(h.error()->number(), kFileNotFound);
  EXPECT_FALSE(fs::exists(h.drive() / "NEWREG.DBF"));
}

TEST_F(Crshell, NamingTheTemplateIsARuntimeError) {
  const std::string before = fileBytes(h.drive() / "CHKSHELL.DBF");
  // The lower-case name still means CHKSHELL.DBF, and the run ends in the error even with a Y
  // queued.
  ASSERT_EQ(create({"chkshell"}, "Y "), Harness::End::kError);
  ASSERT_TRUE(h.error().has_value());
  EXPECT_EQ(h.error()->number(), kCopyOntoOpenTable);
  EXPECT_EQ(fileBytes(h.drive() / "CHKSHELL.DBF"), before);
}

// A name that cannot be a file of the drive is the runtime's error, and nothing is written,
// inside the drive's directory or outside it.
TEST_F(Crshell, UnusableNamesAreRuntimeErrors) {
  // In turn: a name of 14 letters, a path that climbs out of the drive's directory, and a path
  // into a subdirectory.
  for (const std::string name : {"waytoolongname", "../outside", "a/b"}) {
    SCOPED_TRACE(name);
    Harness fresh;
    fresh.makeRegister("CHECKS.DBF", inUse);
    answer(fresh, {name});
    fresh.type(" ");
    ASSERT_EQ(fresh.runModule(CRSHELL, "CHECKS"), Harness::End::kError);
    EXPECT_EQ(fresh.error()->number(), kBadFileName);
    // The parent directory is searched too, since that is where "../outside" would have landed.
    for (const fs::path& dir : {fresh.drive(), fresh.drive().parent_path()})
      for (const auto& e : fs::directory_iterator(dir)) {
        // Upper case makes the check catch a stray table whatever the case of its extension; files
        // of other kinds are let pass.
        const std::string file = upper(e.path().filename().string());
        EXPECT_TRUE(file == "CHECKS.DBF" || file == "CHKSHELL.DBF" || !file.ends_with(".DBF"))
            << e.path();
      }
  }
}

class CrshellDriveB : public Crshell {
 protected:
  // The base fixture still makes both registers; the harness only gets drive B in addition.
  CrshellDriveB() : Crshell("B") {}
};

TEST_F(CrshellDriveB, NameWithADriveLetterCreatesOnThatDrive) {
  ASSERT_EQ(create({"b:newreg"}, " "), Harness::End::kReturned);
  EXPECT_TRUE(fs::exists(h.drive('B') / "NEWREG.DBF"));
  // A letter that was dropped from the name would put the file on C, so its absence there is
  // checked as well.
  EXPECT_FALSE(fs::exists(h.drive('C') / "NEWREG.DBF"));
  expectRegisterInUseOpen();
}

}  // namespace
}  // namespace zx::test
