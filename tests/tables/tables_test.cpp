// USE, GO, SKIP, EOF/BOF/RECNO, fields, APPEND BLANK, REPLACE.
#include <cstring>

#include "tests/support/fixture.h"

namespace zx::test {
namespace {

using TablesNav = TablesTest;

TEST_F(TablesNav, EmptyTableIsAtBothEnds) {
  makeRegister({});
  EXPECT_EQ(t.reccount(), 0);
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recno(), 1);
  // The unary plus turns each captureless lambda into a plain function pointer, so the four share
  // one type and the braced list can be deduced.
  for (auto move : {+[](Tables& x) { x.goTop(); }, +[](Tables& x) { x.goBottom(); },
                    +[](Tables& x) { x.skip(1); }, +[](Tables& x) { x.skip(-1); }}) {
    move(t);
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recno(), 1);
  }
  // With no record to stand on, reads give blank values instead of an error: zero, blanks to the
  // field's full width, and false.
  EXPECT_EQ(t.number("NO"), num(0, 0, 6));
  EXPECT_EQ(t.text("CTO"), std::string(25, ' '));
  EXPECT_FALSE(t.logical("CAN"));
  EXPECT_RUNTIME_ERROR(t.go(1), kRecordOutOfRange);
  t.replace({{"NO", num(5, 0, 6)}});  // nothing on an empty table
  EXPECT_EQ(t.reccount(), 0);
}

TEST_F(TablesNav, SkipPastBothEndsOfOneAndThreeRecords) {
  makeNumbers({7});
  EXPECT_EQ(t.recno(), 1);
  EXPECT_FALSE(t.eof());
  EXPECT_FALSE(t.bof());
  // Skipping off the last record lands one past it, so with one record RECNO is 2. Skipping back
  // by one from there returns to the last record.
  t.skip();
  EXPECT_TRUE(t.eof());
  EXPECT_EQ(t.recno(), 2);
  EXPECT_EQ(t.number("NO"), num(0, 0, 6));  // fields blank at end of file
  EXPECT_EQ(t.text("MEMO"), std::string(12, ' '));
  t.skip(-1);
  EXPECT_FALSE(t.eof());
  EXPECT_EQ(t.recno(), 1);
  // Moving before the first record sets BOF but stays on record 1, whose fields remain readable,
  // unlike at end of file. The next skip forward clears BOF.
  t.skip(-1);
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recno(), 1);
  EXPECT_EQ(t.number("NO"), num(7, 0, 6));
  t.skip();
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.bof());

  makeNumbers({1, 2, 3});
  struct Case {
    std::int64_t from, by, recno;
    bool eof, bof;
  };
  // Moves are clamped to 1 through the record count plus one: from 1 by 10 stops at 4 with EOF
  // set, and from 3 by -3 stops at 1 with BOF set. From 3 by -2 reaches record 1 exactly, and BOF
  // stays false because nothing tried to go before it.
  for (Case c : std::vector<Case>{{1, 2, 3, false, false},
                                  {1, 3, 4, true, false},
                                  {1, 10, 4, true, false},
                                  {3, -2, 1, false, false},
                                  {3, -3, 1, false, true},
                                  {2, -10, 1, false, true}}) {
    t.go(c.from);
    t.skip(c.by);
    EXPECT_EQ(t.recno(), c.recno) << c.from << " " << c.by;
    EXPECT_EQ(t.eof(), c.eof) << c.from << " " << c.by;
    EXPECT_EQ(t.bof(), c.bof) << c.from << " " << c.by;
  }
  t.goBottom();
  EXPECT_EQ(t.recno(), 3);
  EXPECT_RUNTIME_ERROR(t.go(0), kRecordOutOfRange);
  // Position 4 is where a skip leaves the table at end of file, but GO accepts only existing
  // records, here 1 to 3.
  EXPECT_RUNTIME_ERROR(t.go(4), kRecordOutOfRange);
}

TEST_F(TablesNav, EveryFieldTypeRoundTrips) {
  create("ALL.DBF", {{"NAME", 'C', 10, 0},
                     {"N0", 'N', 6, 0},
                     {"N2", 'N', 10, 2},
                     {"OK", 'L', 1, 0},
                     {"WHEN", 'D', 8, 0}});
  t.use("all");
  t.appendBlank();
  // Five bytes, three of them outside ASCII and one an inner blank. They must come back unchanged,
  // followed by five blanks that fill the ten-byte field.
  std::string cp437 = "\x80\xE1z \xB3";
  t.replace({{"NAME", cp437},
             {"N0", num(-12345, 0, 6)},
             {"N2", num(-999999, 2, 10)},
             {"OK", true},
             {"WHEN", Date{2024, 3, 5}}});
  t.appendBlank();  // blanks read as empty values
  // Using the table again makes the checks below read what was stored in the file, and puts the
  // table back on record 1.
  t.use("ALL.DBF");
  EXPECT_EQ(t.text("NAME"), cp437 + std::string(5, ' '));
  EXPECT_EQ(t.number("N0"), num(-12345, 0, 6));
  EXPECT_EQ(t.number("N0").width(), 6);
  EXPECT_EQ(t.number("N2"), num(-999999, 2, 10));
  EXPECT_EQ(t.number("N2").decimals(), 2);
  EXPECT_TRUE(t.logical("OK"));
  EXPECT_EQ(std::get<Date>(t.field("WHEN")), (Date{2024, 3, 5}));
  EXPECT_EQ(std::get<std::string>(t.field("name")), t.text("NAME"));  // any letter case
  t.skip();
  EXPECT_EQ(t.number("N2"), num(0, 2, 10));
  EXPECT_FALSE(t.logical("OK"));
  EXPECT_TRUE(std::get<Date>(t.field("WHEN")).empty());
  EXPECT_EQ(t.fieldNames(), (std::vector<std::string>{"NAME", "N0", "N2", "OK", "WHEN"}));
  EXPECT_RUNTIME_ERROR(t.text("NOSUCH"), kFieldNotFound);
}

TEST_F(TablesNav, ValueTooWideIsRefusedAndNothingWritten) {
  makeRegister({{101, "GROCERY", 1250, "03/05/24", "FOOD", false}});
  std::string before = slurp(at("CHECKS.DBF"));
  struct Case {
    const char* field;
    Value value;
  };
  // A minus sign takes a position, so -100000 needs seven in a six-wide field. 10000000.00 needs
  // eleven in ten. 12.345 is refused rather than rounded to two decimals, and a text value for a
  // logical field gives the same error as one that is too wide.
  for (const Case& c : std::vector<Case>{{"NO", num(1000000, 0, 7)},
                                         {"NO", num(-100000, 0, 7)},
                                         {"AMT", num(1000000000, 2, 11)},
                                         {"AMT", num(12345, 3, 10)},
                                         {"CTO", std::string(26, 'X')},
                                         {"CAN", std::string("T")}}) {
    EXPECT_FALSE(t.fits(c.field, c.value)) << c.field;
    // MEMO fits and is listed first, so storing values one by one would change it before the bad
    // one was found. Each value has to be checked before anything is written.
    EXPECT_RUNTIME_ERROR(t.replace({{"MEMO", std::string("CHANGED")}, {c.field, c.value}}),
                         kValueTooWide);
    EXPECT_RUNTIME_ERROR(t.append({{"MEMO", std::string("NEW")}, {c.field, c.value}}),
                         kValueTooWide);
  }
  EXPECT_EQ(t.reccount(), 1);
  EXPECT_EQ(slurp(at("CHECKS.DBF")), before);
  EXPECT_EQ(t.text("MEMO"), "FOOD        ");
  // Widest values that fit; blanks past a text field's width are only padding.
  EXPECT_TRUE(t.fits("NO", num(999999, 0, 6)));
  EXPECT_TRUE(t.fits("AMT", num(999999999, 2, 10)));
  // These fill their fields exactly: -99999 is six characters and 9999999.99 is ten. The text is
  // 28 long, but only its trailing blanks lie past column 25.
  t.replace({{"NO", num(-99999, 0, 6)},
             {"AMT", num(999999999, 2, 10)},
             {"CTO", std::string(25, 'Y') + "   "}});
  t.use("CHECKS");
  EXPECT_EQ(t.text("NO"), "-99999");
  EXPECT_EQ(t.text("AMT"), "9999999.99");
  EXPECT_EQ(t.text("CTO"), std::string(25, 'Y'));
}

// APPEND BLANK and its REPLACE in one write: the new record holds the values, the rest blank.
TEST_F(TablesNav, AppendWritesTheWholeRecordAtOnce) {
  makeRegister({{101, "GROCERY", 1250, "03/05/24", "FOOD", true}});
  // The number's declared width of 7 does not matter for the six-wide NO: what counts is the
  // positions its digits need, here three.
  t.append({{"NO", num(102, 0, 7)}, {"CTO", std::string("RENT")}, {"CAN", false}});
  EXPECT_EQ(t.recno(), 2);
  t.use("CHECKS");
  ASSERT_EQ(t.reccount(), 2);
  t.go(2);
  EXPECT_EQ(t.text("NO"), "   102");
  EXPECT_EQ(t.text("CTO"), "RENT" + std::string(21, ' '));
  // A field not named in the append stays blank in the file rather than holding a formatted 0.00.
  EXPECT_EQ(t.text("AMT"), std::string(10, ' '));
  EXPECT_FALSE(t.logical("CAN"));
}

TEST_F(TablesNav, AppendAndReplaceReachTheFileAtOnce) {
  makeRegister({{101, "GROCERY STORE", 1250, "03/05/24", "FOOD", false}});
  append({0, " ** DEPOSIT **", 50000, "03/06/24", "", true});
  EXPECT_EQ(t.recno(), 2);
  // Another reader sees both records (no lock taken by a plain read).
  std::string bytes = slurp(at("CHECKS.DBF"));
  // The header is 32 bytes, 32 for each of the six fields and one terminator, 225 in all. A record
  // is a deletion flag plus 6+25+10+8+12+1 bytes, 63 in all. The last byte is the end-of-file
  // mark.
  ASSERT_EQ(bytes.size(), 225u + 2 * 63 + 1);
  EXPECT_EQ(bytes.substr(225 + 63, 63),
            "      0 ** DEPOSIT **               500.0003/06/24            T");
  EXPECT_EQ(bytes.back(), '\x1A');
  // Byte 4 is the low byte of the header's record count. Bytes 1 to 3 hold the date of last
  // update, with the year counted from 1900.
  EXPECT_EQ(std::uint8_t(bytes[4]), 2);
  Date today = Date::today();
  EXPECT_EQ(std::uint8_t(bytes[1]), today.year - 1900);
  EXPECT_EQ(std::uint8_t(bytes[2]), today.month);
  EXPECT_EQ(std::uint8_t(bytes[3]), today.day);
}

TEST_F(TablesNav, UseErrorsAndNames) {
  EXPECT_RUNTIME_ERROR(t.use("MISSING"), kFileNotFound);
  EXPECT_RUNTIME_ERROR(t.skip(), kNoTableInUse);
  makeNumbers({1});
  t.close();
  // Letter case ignored, ".DBF" added when the name has no period.
  for (const char* n : {"checks", "Checks.Dbf", "C:CHECKS", "c:checks.dbf"}) {
    t.use(n);
    EXPECT_EQ(t.reccount(), 1) << n;
  }
  try {
    t.use("nothere");
    FAIL();
  } catch (const RuntimeError& e) {
    // The error carries the name as it was resolved, in capitals and with the extension added, not
    // as the caller typed it.
    EXPECT_EQ(e.name(), "NOTHERE.DBF");
  }
  // CHECKS was still open from the loop above, so a USE that fails also leaves the earlier table
  // closed.
  EXPECT_FALSE(t.isOpen());
  EXPECT_RUNTIME_ERROR(t.use("B:CHECKS"), kDriveNotReady);
}

// A field is found by its name, wherever that name is stored: text at an address that held
// another field's name before gives its own field.
TEST_F(TablesNav, FieldNamesAtAReusedAddress) {
  makeNumbers({7});
  t.goTop();
  char name[] = "CTO";
  EXPECT_EQ(t.text(std::string_view(name, 3)).substr(0, 6), "PAYEE1");
  // Copies the three letters and the terminator. Address and length stay the same, so a lookup
  // remembered by those two alone would still return CTO.
  std::memcpy(name, "AMT", sizeof name);
  EXPECT_EQ(t.number(std::string_view(name, 3)),
            Decimal::fromUnits(100, {.width = 10, .decimals = 2}));
  std::memcpy(name, "XYZ", sizeof name);
  EXPECT_RUNTIME_ERROR(t.field(std::string_view(name, 3)), kFieldNotFound);
}

TEST_F(TablesNav, SecondUserOfTheTableIsRefused) {
  makeNumbers({1});
  // Both users live in one process, so the refusal cannot depend on a kind of lock that conflicts
  // only between processes.
  Tables other(drives);
  EXPECT_RUNTIME_ERROR(other.use("CHECKS"), kFileInUse);
  t.close();
  other.use("CHECKS");
  EXPECT_EQ(other.reccount(), 1);
}

TEST_F(TablesNav, ReadOnlyTableOpensAndRefusesWrites) {
  makeNumbers({1});
  t.close();
  std::string bytes = slurp(at("CHECKS.DBF"));
  if (::geteuid() == 0) {
    bytes[0] = 0x30;  // root writes any file: a variant we only read stands in
    spit(at("CHECKS.DBF"), bytes);
  } else {
    std::filesystem::permissions(at("CHECKS.DBF"), std::filesystem::perms::owner_read);
  }
  // Taken after the first byte may have been changed, so the comparison at the end covers only the
  // refused writes.
  std::string before = slurp(at("CHECKS.DBF"));
  t.use("CHECKS");
  EXPECT_EQ(t.number("NO"), num(1, 0, 6));
  // Opening and reading succeed; the refusal comes with the first attempt to write.
  EXPECT_RUNTIME_ERROR(t.replace({{"NO", num(2, 0, 6)}}), kReadOnly);
  EXPECT_RUNTIME_ERROR(t.appendBlank(), kReadOnly);
  EXPECT_EQ(slurp(at("CHECKS.DBF")), before);
}

TEST_F(TablesNav, RemovedUnderUsIsAnErrorNotASilentLoss) {
  makeNumbers({1});
  // On POSIX systems an open file stays writable after its name is removed, so these writes would
  // appear to succeed and then vanish unless the removal is noticed.
  std::filesystem::remove(at("CHECKS.DBF"));
  EXPECT_RUNTIME_ERROR(t.replace({{"NO", num(2, 0, 6)}}), kFileRemoved);
  EXPECT_RUNTIME_ERROR(t.appendBlank(), kFileRemoved);
}

TEST_F(TablesNav, FileSizeLimitIsDiskFull) {
  makeNumbers({1});
  std::string before = slurp(at("CHECKS.DBF"));
  // The size limit is set in a child process so that it cannot affect the tests that run after
  // this one.
  pid_t pid = ::fork();
  if (pid == 0) {
    // The limit equals the present size, so the file cannot grow by the 63 bytes of another
    // record.
    struct rlimit lim {
      before.size(), before.size()
    };
    ::setrlimit(RLIMIT_FSIZE, &lim);
    // The exit status tells the parent what happened: 0 for disk full, 2 for another runtime
    // error, 3 if the append succeeded. Using _exit keeps the child from running the rest of the
    // test program or its cleanup.
    try {
      t.appendBlank();
    } catch (const RuntimeError& e) {
      ::_exit(e.number() == kDiskFull ? 0 : 2);
    }
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Exceeding the limit raises SIGXFSZ, which kills a process by default. A normal exit shows that
  // the failure arrived as an error instead.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The failed append must leave no partial record, and the old end mark must still be in place.
  EXPECT_EQ(slurp(at("CHECKS.DBF")), before);
}

}  // namespace
}  // namespace zx::test

namespace zx::test {
namespace {

// An append killed between its two writes leaves a whole record past the header's count: the
// count is believed (the record was never reported saved) and the next append takes its place.
TEST_F(TablesNav, UnfinishedAppendIsHiddenAndOverwritten) {
  makeNumbers({1, 2});
  t.close();
  std::string bytes = slurp(at("CHECKS.DBF"));
  std::string extra = bytes.substr(225 + 63, 63);
  // Offset 1 skips the deletion flag, so the copy of record 2 gets NO 99 and can be told from the
  // real records.
  extra.replace(1, 6, "    99");
  // Inserted before the end mark while the header still counts two records.
  bytes.insert(bytes.size() - 1, extra);
  spit(at("CHECKS.DBF"), bytes);
  t.use("CHECKS");
  EXPECT_EQ(t.reccount(), 2);
  t.goBottom();
  EXPECT_EQ(t.number("NO"), num(2, 0, 6));
  append({3, "THIRD", 300, "", "", false});
  t.use("CHECKS");
  EXPECT_EQ(t.reccount(), 3);
  t.go(3);
  EXPECT_EQ(t.number("NO"), num(3, 0, 6));
  // The size for three records is 415 bytes. Had the new record gone after the leftover one, it
  // would be 478.
  EXPECT_EQ(std::filesystem::file_size(at("CHECKS.DBF")), 225u + 3 * 63 + 1);
}

}  // namespace
}  // namespace zx::test
