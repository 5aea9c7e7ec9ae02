// Scheduled items and their due dates: the dates skip and postpone leave, the usage errors,
// the records --enter appends as the console's entry writes them, a kill between any two of
// its writes, and an older database brought forward.
#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <random>

#include "app/commands/schedule_entry.h"
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

struct ScheduleTest : CommandTest {
  Ran ok(const std::vector<std::string>& args) {
    Ran r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  std::filesystem::path db() const { return dir() / "CHECKS.ZXS"; }
};

// Today is 06/15/26 in the tests.
TEST_F(ScheduleTest, DueListsThePastDatesAndThoseSkipAndPostponeLeave) {
  make({check(101, "GAS", "10.00", "06/01/26")});
  ok({"schedule", "CHECKS.DBF", "add", "--payee", "rent", "--amount", "950.00", "--memo", "a",
      "--every", "monthly:1", "--from", "05/01/26"});
  Ran list = ok({"schedule", "CHECKS.DBF", "list"});
  EXPECT_EQ(list.out, "1  05/01/26  check     -950.00  monthly:1  RENT  memo A  from 05/01/26\n");
  // A first date in the past: every date since is due.
  EXPECT_EQ(ok({"due", "CHECKS.DBF"}).out,
            "05/01/26  1  check     -950.00  RENT  memo A\n"
            "06/01/26  1  check     -950.00  RENT  memo A\n"
            "2 date(s) due; nothing written (--enter appends them).\n");
  EXPECT_TRUE(
      has(ok({"schedule", "CHECKS.DBF", "skip", "1"}).out, "Skipped 05/01/26; next 1  06/01/26"));
  EXPECT_TRUE(has(ok({"schedule", "CHECKS.DBF", "postpone", "1", "07/10/26"}).out,
                  "Moved 06/01/26 to 07/10/26"));
  EXPECT_EQ(ok({"due", "CHECKS.DBF"}).out, "Nothing is due through 06/15/26.\n");
  EXPECT_EQ(ok({"due", "CHECKS.DBF", "--through", "07/10/26"}).out,
            "07/01/26  1  check     -950.00  RENT  memo A\n"
            "07/10/26  1  check     -950.00  RENT  memo A  (moved from 06/01/26)\n"
            "2 date(s) due; nothing written (--enter appends them).\n");
  Ran removed = ok({"schedule", "CHECKS.DBF", "remove", "1"});
  EXPECT_EQ(removed.out,
            "Removed 1  07/10/26  check     -950.00  monthly:1  RENT  memo A  from 05/01/26  "
            "(moved from 06/01/26)\n");
  EXPECT_EQ(ok({"schedule", "CHECKS.DBF", "list"}).out, "");
  EXPECT_EQ(query(db(), "SELECT count(*) FROM occurrences"), "0\n");
}

TEST_F(ScheduleTest, ABadValueIsAUsageErrorNamingIt) {
  make({});
  const std::vector<std::string> add = {"schedule", "CHECKS.DBF", "add",    "--payee", "RENT",
                                        "--every",  "monthly:1",  "--from", "07/01/26"};
  struct Case {
    std::vector<std::string> more;
    const char* says;
  } cases[] = {
      {{"--amount", "9x5"}, "--amount needs a positive amount, such as 950.00, not 9x5"},
      {{"--amount", "-5.00"}, "not -5.00"},
      {{"--amount", "5", "--kind", "cheque"}, "--kind is check, charge or deposit"},
      {{"--amount", "5", "--every", "weekly"}, "not weekly"},
      {{"--amount", "5", "--from", "02/30/27"}, "--from needs a date MM/DD/YY, not 02/30/27"},
      {{"--amount", "5", "--until", "06/01/26"}, "--until is before --from"},
      {{"--amount", "5", "--count", "0"}, "--count"},
      {{"--amount", "5", "--until", "08/01/26", "--count", "2"}, "one end only"},
      {{"--amount", "5", "--payee", "A VERY LONG PAYEE NAME THAT IS TOO LONG"}, "25 positions"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = add;
    args.insert(args.end(), c.more.begin(), c.more.end());
    Ran r = run(args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(db()));  // nothing made by a wrong command line
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"schedule", "CHECKS.DBF", "skip", "x"},
                                             {"schedule", "CHECKS.DBF", "move", "1"},
                                             {"due", "CHECKS.DBF", "--through", "13/01/26"}}) {
    Ran r = run(args);
    EXPECT_EQ(r.status, 2) << r.err;
  }
}

// The items due, as check entry and deposit entry write them: a check or a charge with the
// number after the last check (the deposits after it passed over), a deposit with the marker.
std::vector<Rec> before() {
  return {check(101, "GAS", "10.00", "05/30/26", "C", true),
          check(102, "SHOP", "20.00", "06/02/26", "F"), deposit("300.00", "06/03/26", "GIFT")};
}
std::vector<Rec> entered() {
  std::vector<Rec> r = before();
  r.push_back(check(103, "RENT", "950.00", "06/01/26", "A"));
  r.push_back(deposit("1500.00", "06/05/26", "PAY"));
  r.push_back(check(104, "PHONE CO", "45.50", "06/10/26", "T"));
  return r;
}

void addThree(ScheduleTest& t) {
  t.ok({"schedule", "CHECKS.DBF", "add", "--payee", "RENT", "--amount", "950", "--memo", "A",
        "--every", "monthly:1", "--from", "06/01/26"});
  t.ok({"schedule", "CHECKS.DBF", "add", "--payee", "EMPLOYER", "--amount", "1500.00", "--memo",
        "PAY", "--kind", "deposit", "--every", "14d", "--from", "06/05/26"});
  t.ok({"schedule", "CHECKS.DBF", "add", "--payee", "Phone Co", "--amount", "45.50", "--memo", "T",
        "--kind", "charge", "--every", "monthly:10", "--from", "06/01/26"});
}

TEST_F(ScheduleTest, EnterAppendsTheRecordsAsTheConsolesEntryWritesThem) {
  make(before());
  addThree(*this);
  Ran r = ok({"due", "CHECKS.DBF", "--enter"});
  EXPECT_TRUE(has(r.out, "Entered 3 record(s): records 4 to 6.\n")) << r.out;
  EXPECT_EQ(h.readRegister("CHECKS"), entered());
  EXPECT_EQ(query(db(), "SELECT schedule, due, state, record FROM occurrences ORDER BY record"),
            "1|2026-06-01|entered|4\n2|2026-06-05|entered|5\n3|2026-06-10|entered|6\n");
  EXPECT_EQ(ok({"due", "CHECKS.DBF"}).out, "Nothing is due through 06/15/26.\n");
  EXPECT_EQ(ok({"numbers", "CHECKS.DBF"}).out, "run 101-104 (4 numbers): no gaps\n");
  // The next date of each item is the one after those entered.
  EXPECT_TRUE(has(ok({"schedule", "CHECKS.DBF", "list"}).out, "2  06/19/26  deposit")) << r.out;
}

// A database whose items hold what `schedule add` never writes (changed by someone else) is
// damage: named, nothing listed, nothing entered.
TEST_F(ScheduleTest, AnItemTheProgramDidNotWriteIsDamage) {
  // The table made again without its checks, so that a negative amount can be planted.
  const char* const negativeAmount =
      "ALTER TABLE schedules RENAME TO x; CREATE TABLE schedules(id INTEGER PRIMARY KEY, payee, "
      "memo, cents, kind, every, first, until, count, added_at); INSERT INTO schedules SELECT * "
      "FROM x; DROP TABLE x; UPDATE schedules SET cents = -95000";
  const char* const changes[] = {
      "UPDATE schedules SET payee = char(27) || '[2J'",
      "UPDATE schedules SET memo = 'a' || char(10)",
      "UPDATE schedules SET payee = ''",
      negativeAmount,
      "UPDATE schedules SET count = 0",
      "INSERT INTO occurrences VALUES (1, '2026-06-01', 'entered', NULL, -1, '')",
      "INSERT INTO occurrences VALUES (1, '2026-06-01', 'entered', NULL, 4294967300, '')",
  };
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    make(before());
    std::filesystem::remove(db());
    ok({"schedule", "CHECKS.DBF", "add", "--payee", "RENT", "--amount", "950", "--every",
        "monthly:1", "--from", "06/01/26"});
    query(db(), change);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"schedule", "CHECKS.DBF", "list"}, {"due", "CHECKS.DBF", "--enter"}}) {
      Ran r = run(args);
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(has(r.err, "CHECKS.ZXS: scheduled item 1 is damaged")) << r.err;
    }
    EXPECT_EQ(h.readRegister("CHECKS"), before());
  }
}

// The register put back from a copy made before the run: the records entered are gone, so
// their dates are due again and are entered once more, with the same numbers.
TEST_F(ScheduleTest, DatesWhoseRecordsAreGoneFromTheRegisterAreDueAgain) {
  make(before());
  addThree(*this);
  ok({"due", "CHECKS.DBF", "--enter"});
  make(before());
  EXPECT_TRUE(has(ok({"due", "CHECKS.DBF"}).out, "3 date(s) due"));
  EXPECT_TRUE(has(ok({"forecast", "CHECKS.DBF", "--days", "0"}).out,
                  "Lowest register balance: 774.50 on 06/15/26"));
  ok({"due", "CHECKS.DBF", "--enter"});
  EXPECT_EQ(h.readRegister("CHECKS"), entered());
  EXPECT_EQ(query(db(), "SELECT schedule, due, state, record FROM occurrences ORDER BY record"),
            "1|2026-06-01|entered|4\n2|2026-06-05|entered|5\n3|2026-06-10|entered|6\n");
}

// A date the register's two-digit years would read as another (50 years ahead and more) is
// not written: nothing is entered.
TEST_F(ScheduleTest, EnterRefusesADateTheTwoDigitYearsCannotHold) {
  make(before());
  ok({"schedule", "CHECKS.DBF", "add", "--payee", "TAX", "--amount", "5", "--every", "yearly",
      "--from", "06/01/2074"});
  Ran r = run({"due", "CHECKS.DBF", "--through", "06/30/2076", "--enter"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.err, "06/01/2076")) << r.err;
  EXPECT_EQ(h.readRegister("CHECKS"), before());
}

// A last check whose number is negative or zero: the number after it is no check number the
// balances take (0 is a deposit's, a negative one neither), so nothing is entered.
TEST_F(ScheduleTest, EnterRefusesACheckNumberTheBalancesDoNotTakeAsACheck) {
  for (std::int64_t last : {-1, -5}) {
    SCOPED_TRACE(last);
    std::vector<Rec> recs = {deposit("1000.00", "06/01/26", "PAY"),
                             check(last, "VOIDED", "50.00", "06/02/26")};
    make(recs);
    std::filesystem::remove(db());
    ok({"schedule", "CHECKS.DBF", "add", "--payee", "RENT", "--amount", "950", "--every",
        "monthly:1", "--from", "06/01/26"});
    Ran r = run({"due", "CHECKS.DBF", "--enter"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r.err, "check number")) << r.err;
    EXPECT_EQ(h.readRegister("CHECKS"), recs);
    EXPECT_EQ(query(db(), "SELECT count(*) FROM occurrences"), "0\n");
  }
}

// The write the process is killed before (0: the claim).
long killBefore = -1;
void killAt(long writesDone) {
  if (writesDone == killBefore) std::raise(SIGKILL);
}

// `zorbix ARGS...` run in a child of this process that is killed before write `write`.
Ran killedBefore(const std::filesystem::path& dir, long write, std::vector<std::string> args) {
  return dispatchedInChild(dir, std::move(args), [&] {
    killBefore = write;
    cmd::setBeforeDueWrite(killAt);
  });
}

// Killed before each of its writes (the claim, each record, the settling) and run again: every
// date is entered once, none is marked entered that the register lacks.
TEST_F(ScheduleTest, AKillBetweenAnyTwoWritesNeverEntersTwiceNorMarksWhatIsMissing) {
  for (int kill = 0; kill <= 4; ++kill) {
    SCOPED_TRACE(kill);
    make(before());
    std::filesystem::remove(db());
    addThree(*this);
    Ran killed = killedBefore(dir(), kill, {"due", "CHECKS.DBF", "--enter"});
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    // What the register holds is all or none of each record, in order.
    const std::size_t written = std::size_t(std::clamp(kill - 1, 0, 3));
    std::vector<Rec> want = entered();
    want.resize(3 + written);
    EXPECT_EQ(h.readRegister("CHECKS"), want);
    // Read only, the claims count by the register: what is missing is due, nothing else.
    Ran due = ok({"due", "CHECKS.DBF"});
    EXPECT_TRUE(has(due.out, std::to_string(3 - written) + " date(s) due") || written == 3)
        << due.out;
    // The claims are committed before the first record, and settled only after the last.
    EXPECT_EQ(query(db(), "SELECT count(*) FROM occurrences WHERE state = 'claimed'"),
              kill == 0 ? "0\n" : "3\n");
    EXPECT_EQ(query(db(), "SELECT count(*) FROM occurrences WHERE state = 'entered'"), "0\n");
    Ran again = ok({"due", "CHECKS.DBF", "--enter"});
    EXPECT_EQ(h.readRegister("CHECKS"), entered());
    EXPECT_EQ(query(db(), "SELECT schedule, due, state, record FROM occurrences ORDER BY record"),
              "1|2026-06-01|entered|4\n2|2026-06-05|entered|5\n3|2026-06-10|entered|6\n");
    Ran numbers = run({"numbers", "CHECKS.DBF"});
    EXPECT_EQ(numbers.status, 0) << numbers.out;
  }
}

// A payee given with blanks at its end is stored padded like any other: a run killed before it
// settles its claim finds the record holds the item, and enters it once.
TEST_F(ScheduleTest, APayeeWithTrailingBlanksIsEnteredOnceAfterAKill) {
  make(before());
  ok({"schedule", "CHECKS.DBF", "add", "--payee", "RENT  ", "--amount", "950", "--memo", "A",
      "--every", "monthly:1", "--from", "06/01/26", "--count", "1"});
  Ran killed = killedBefore(dir(), 2, {"due", "CHECKS.DBF", "--enter"});
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  ok({"due", "CHECKS.DBF", "--enter"});
  std::vector<Rec> want = before();
  want.push_back(check(103, "RENT", "950.00", "06/01/26", "A"));
  EXPECT_EQ(h.readRegister("CHECKS"), want);
}

// Killed at a random instant (inside SQLite's commits and the record writes too) and run
// again: the same end, every time.
TEST_F(ScheduleTest, AKillAtAnyInstantLeavesARunThatFinishesTheSame) {
  std::mt19937 random(20270105);
  const std::string program = std::string(ZX_BINARY_DIR) + "/zorbix";
  for (int trial = 0; trial < 30; ++trial) {
    SCOPED_TRACE(trial);
    make(before());
    std::filesystem::remove(db());
    addThree(*this);
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 || ::chdir(dir().c_str()) != 0)
        ::_exit(126);
      ::execl(program.c_str(), program.c_str(), "due", "CHECKS.DBF", "--enter", nullptr);
      ::_exit(127);
    }
    ::usleep(useconds_t(random() % 8000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok({"due", "CHECKS.DBF", "--enter"});
    EXPECT_EQ(h.readRegister("CHECKS"), entered());
    EXPECT_EQ(query(db(), "SELECT schedule, due, state, record FROM occurrences ORDER BY record"),
              "1|2026-06-01|entered|4\n2|2026-06-05|entered|5\n3|2026-06-10|entered|6\n");
    EXPECT_EQ(run({"numbers", "CHECKS.DBF"}).status, 0);
  }
}

// A database of the first schema (the statement command's alone) is brought forward in place
// by the first write; readers take it as it is, without writing it.
TEST_F(ScheduleTest, AnOlderDatabaseIsBroughtForwardInPlace) {
  make({check(101, "GAS", "10.00", "06/01/26", "C", true)});
  query(db(),
        "CREATE TABLE used(account TEXT NOT NULL, item TEXT NOT NULL, record INTEGER NOT NULL,"
        " amount INTEGER NOT NULL, state TEXT NOT NULL CHECK (state IN ('claimed', 'cleared')),"
        " at TEXT NOT NULL, PRIMARY KEY (account, item));"
        "CREATE TABLE remembered(topic TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
        " PRIMARY KEY (topic, key));"
        "INSERT INTO used VALUES ('', 'F1', 1, -1000, 'cleared', '2026-06-02T00:00:00Z');"
        "PRAGMA user_version = 1;",
        true);
  const std::string old = readAll(db());
  EXPECT_EQ(ok({"schedule", "CHECKS.DBF", "list"}).out, "");
  EXPECT_EQ(ok({"due", "CHECKS.DBF"}).out, "Nothing is due through 06/15/26.\n");
  ok({"forecast", "CHECKS.DBF", "--days", "3"});
  EXPECT_EQ(readAll(db()), old);
  ok({"schedule", "CHECKS.DBF", "add", "--payee", "RENT", "--amount", "9", "--every", "1w",
      "--from", "07/01/26"});
  EXPECT_EQ(query(db(), "PRAGMA user_version"), "3\n");
  EXPECT_EQ(query(db(), "SELECT item, record, state FROM used"), "F1|1|cleared\n");
  EXPECT_EQ(query(db(), "SELECT id, payee, cents, kind, every, first FROM schedules"),
            "1|RENT|900|check|1w|2026-07-01\n");
}

}  // namespace
}  // namespace zx::test
