// Clearing from statements as banks send them: overlapping downloads kept apart by the
// register's database, the best pairing, reversed checks, slip-numbered credits, the bank's own
// items added, the questions of --review on a terminal, a kill between the writes, and sums
// that would overflow.
#include <pty.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <functional>

#include "register/register.h"
#include "runtime/files/dbf.h"
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

// Brace lists in the tests fill these by position: the bank's id, the day as YYYYMMDD, a signed
// amount, a check number that may be empty, and the payee. They go into the statement as they
// stand, so a malformed value reaches the program unchanged.
struct Txn {
  std::string fitid, date, amount, check, name;
};

// An OFX 1.x statement of these transactions.
std::string ofx(const std::vector<Txn>& txns, const std::string& balance = "0.00") {
  std::string s;
  for (const Txn& t : txns) {
    // The sign alone picks the type: "-60.00" makes a DEBIT and "0.42" a CREDIT, so a deposit must
    // be given without a minus.
    s += "<STMTTRN><TRNTYPE>" + std::string(t.amount[0] == '-' ? "DEBIT" : "CREDIT") +
         "<DTPOSTED>" + t.date + "<TRNAMT>" + t.amount + "<FITID>" + t.fitid;
    // An empty check number leaves the element out altogether, as opposed to sending an empty
    // CHECKNUM.
    if (!t.check.empty()) s += "<CHECKNUM>" + t.check;
    s += "<NAME>" + t.name + "</STMTTRN>\n";
  }
  return ofxFile(s, balance, "20241001", "20241231");
}

// Gives one flag per record in register order, so comparing with a whole vector checks the number
// of records as well as which ones were canceled.
std::vector<bool> canceledFlags(Harness& h) {
  std::vector<bool> out;
  for (const Rec& r : h.readRegister("CHECKS")) out.push_back(r.can);
  return out;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The rows of a query on the register's database, "a|b\n" per row as the sqlite3 shell
// prints them.
std::string query(const std::filesystem::path& db, const std::string& sql) {
  // Stays null if the open gives back no handle, and closing a null handle does nothing. A handle
  // from a failed open has to be closed too, hence the close outside the if. Without
  // SQLITE_OPEN_CREATE a missing database is not made; it yields an empty string, just as a
  // failing statement or a query without rows does.
  sqlite3* h = nullptr;
  std::string out;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_exec(
        h, sql.c_str(),
        [](void* o, int n, char** values, char**) {
          auto& s = *static_cast<std::string*>(o);
          // The bar goes before each column but the first, and a NULL column prints as nothing, so
          // three columns give "ATM1|1|cleared".
          for (int i = 0; i < n; ++i) s += std::string(i ? "|" : "") + (values[i] ? values[i] : "");
          s += "\n";
          // Any other value would make sqlite3_exec stop after this row.
          return 0;
        },
        &out, nullptr);
  }
  sqlite3_close(h);
  return out;
}

using StatementMatchTest = CommandTest;

TEST_F(StatementMatchTest, AnOverlappingSecondDownloadNeverClearsAnItemTwice) {
  // Two ATM withdrawals of 60.00; the bank has posted only the first.
  make({check(9001, "ATM", "60.00", "11/05/24"), check(9002, "ATM", "60.00", "11/07/24")});
  file("nov.ofx", ofx({{"ATM1", "20241105", "-60.00", "", "ATM"}}));
  Ran first = run({"statement", "CHECKS.DBF", "nov.ofx", "--apply"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));
  ASSERT_TRUE(std::filesystem::is_regular_file(dir() / "CHECKS.ZXS"));

  // The next download covers the same days again and a fee.
  file("dec.ofx",
       ofx({{"ATM1", "20241105", "-60.00", "", "ATM"}, {"FEE1", "20241201", "-2.00", "", "FEE"}}));
  Ran second = run({"statement", "CHECKS.DBF", "dec.ofx", "--apply"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(has(second.out, "Matched (0):")) << second.out;
  EXPECT_TRUE(has(second.out, "-60.00  ATM  already cleared (record 1)")) << second.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));

  // Readable with the sqlite3 shell, schema versioned.
  const std::string rows = query(dir() / "CHECKS.ZXS", "SELECT item, record, state FROM used");
  EXPECT_EQ(rows, "ATM1|1|cleared\n");
  const std::string version = query(dir() / "CHECKS.ZXS", "PRAGMA user_version");
  EXPECT_EQ(version, "3\n");
}

TEST_F(StatementMatchTest, OneIdListedTwiceInAFileIsOneItem) {
  make({check(9001, "ATM", "60.00", "11/05/24"), check(9002, "ATM", "60.00", "11/06/24")});
  // Both records are within a day of the item, so counting X7 twice would find a partner for each
  // and cancel the two of them.
  file("s.ofx",
       ofx({{"X7", "20241105", "-60.00", "", "ATM"}, {"X7", "20241105", "-60.00", "", "ATM"}}));
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Matched (1):")) << r.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));
}

TEST_F(StatementMatchTest, TheBestPairingClearsBothOfTwoEqualCharges) {
  // Nearest-first from the 12/10 record would take 12/09 and leave 12/06 without a partner.
  make({check(9002, "CARD", "12.00", "12/10/24"), check(9001, "CARD", "12.00", "12/06/24")});
  file("s.csv", "Date,Amount\n2024-12-09,-12.00\n2024-12-13,-12.00\n");
  Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--apply"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The full pairing joins 12/10 with 12/13 and 12/06 with 12/09, three days apart each. Taking
  // the closest pair first would give one day and then seven, which is too far for this kind of
  // item.
  EXPECT_TRUE(has(r.out, "Matched (2):")) << r.out;
  EXPECT_TRUE(has(r.out,
                  "record      1  check   9002  12/10/24       -12.00  CARD\n"
                  "      = line 3     2024-12-13"))
      << r.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, true}));
}

// The slip number 5501 is also the number of an open check of the same amount, so only the sign of
// the item sends it to the deposit. For the age limit, 10/01 to 11/20 is 50 days and clears, while
// 08/01 to 11/20 is 111 days and does not, though number and amount agree.
TEST_F(StatementMatchTest, ChecksAndCreditsByTheirOwnRules) {
  struct Case {
    const char* name;
    std::vector<Rec> records;
    std::string csv;
    // The flags expected after the run, one per entry of records and in the same order.
    std::vector<bool> canceled;
    // Pieces that must each occur in standard output; their order is not checked.
    std::vector<std::string> says;
  } cases[] = {
      {"a check paid and reversed clears nothing, not even a deposit of that amount",
       {check(2003, "PLUMBER", "50.00", "11/01/24"), deposit("50.00", "11/08/24", "REFUND")},
       "Date,Amount,Check\n2024-11-05,-50.00,2003\n2024-11-08,50.00,2003\n",
       {false, false},
       {"Matched (0):", "Checks the bank paid and reversed, not cleared (1):",
        "2024-11-05       -50.00  check 2003\n  line 3     2024-11-08        50.00  check 2003"}},
      {"a credit with a slip number is a deposit",
       {check(5501, "SHOP", "250.00", "11/01/24"), deposit("250.00", "11/10/24", "PAYROLL")},
       "Date,Amount,Check\n2024-11-11,250.00,5501\n",
       {false, true},
       {"Matched (1):", "record      2  deposit"}},
      {"a check clears weeks after it was written",
       {check(101, "RENT", "800.00", "10/01/24")},
       "Date,Amount,Check\n2024-11-20,-800.00,101\n",
       {true},
       {"Matched (1):"}},
      {"but not months after",
       {check(101, "RENT", "800.00", "08/01/24")},
       "Date,Amount,Check\n2024-11-20,-800.00,101\n",
       {false},
       {"Matched (0):", "more than 60 days apart"}},
      {"a deposit already canceled is named",
       {deposit("250.00", "11/10/24", "PAYROLL", true)},
       "Date,Amount\n2024-11-11,250.00\n",
       {true},
       {"Already cleared (1):", "(already canceled: record 1)",
        "Statement items not in the register (0):"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.records);
    file("s.csv", c.csv);
    Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--apply"});
    // A case that clears nothing still ends with 0: an item without a partner is a finding to
    // report, not a failure.
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& s : c.says) EXPECT_TRUE(has(r.out, s)) << s << "\n" << r.out;
    EXPECT_EQ(canceledFlags(h), c.canceled) << r.out;
    // Each case reuses the record numbers from 1 up, so a claim left from one case would speak of
    // a different record in the next.
    std::filesystem::remove(dir() / "CHECKS.ZXS");
  }
}

TEST_F(StatementMatchTest, AddAppendsTheBanksOwnItemsCanceled) {
  // These records set up both choices made below. Numbers 9000, 9002 and 9003 are taken, and
  // SERVICE CHARGE has the memo X twice and B once, with the B on the oldest date.
  make({check(9000, "SERVICE CHARGE", "3.00", "10/31/24", "X", true),
        check(9002, "SERVICE CHARGE", "3.00", "09/30/24", "X", true),
        check(9003, "SERVICE CHARGE", "3.00", "08/31/24", "B", true)});
  file("s.ofx", ofx({{"F1", "20241130", "-3.00", "", "Service charge"},
                     {"F2", "20241130", "-1.50", "", "Wire fee to a bank with a long name"},
                     {"I1", "20241130", "0.42", "", "Interest paid"}}));
  // Kept in a variable because the very same command is run a second time below.
  const std::vector<std::string> args = {"statement", "CHECKS.DBF",    "s.ofx", "--apply",
                                         "--add",     "--number-from", "9000"};
  Ran r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Added 3 record(s), canceled.")) << r.out;
  std::vector<Rec> recs = h.readRegister("CHECKS");
  ASSERT_EQ(recs.size(), 6u);
  // Numbers in use are skipped; the memo is the one this payee has most; the payee is cut to
  // the field's width; the credit is a deposit as deposit entry writes it.
  EXPECT_EQ(recs[3], check(9001, "SERVICE CHARGE", "3.00", "11/30/24", "X", true));
  // No earlier record has this payee, so there is no memo to copy and B is used. The name is cut
  // after 25 characters here, while the deposit's below keeps only 12.
  EXPECT_EQ(recs[4], check(9004, "WIRE FEE TO A BANK WITH A", "1.50", "11/30/24", "B", true));
  EXPECT_EQ(recs[5], deposit("0.42", "11/30/24", "INTEREST PAI", true));
  // The marker is looked for in the bytes of the file itself, followed by blanks, so the check
  // does not depend on how readRegister presents a deposit.
  const std::string raw = readAll(reg());
  EXPECT_TRUE(has(raw, std::string(reg::kDepositMarker) + "          ")) << "deposit marker";

  // Another run adds nothing again.
  Ran again = run(args);
  ASSERT_EQ(again.status, 0) << again.err;
  // All three ids are known from the first run, so the added records count as their partners and
  // the register stays at six.
  EXPECT_TRUE(has(again.out, "Already cleared (3):")) << again.out;
  EXPECT_EQ(h.readRegister("CHECKS").size(), 6u);

  // Neither command has --apply, and the first lacks --number-from as well. Both are usage errors,
  // status 2, as opposed to the 1 that stands for trouble with the data.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"statement", "CHECKS.DBF", "s.ofx", "--add"},
        {"statement", "CHECKS.DBF", "s.ofx", "--review"}}) {
    Ran u = run(bad);
    EXPECT_EQ(u.status, 2) << u.err;
  }
}

// A check the bank paid that the register lacks is the user's to enter: --add never makes it a
// charge under another number.
TEST_F(StatementMatchTest, AddLeavesAChequeTheRegisterLacksToTheUser) {
  make({});
  file("s.ofx", ofx({{"F1", "20241130", "-45.10", "101", "CHECK 101"},
                     {"F2", "20241130", "-3.00", "", "Service charge"}}));
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply", "--add", "--number-from", "9000"});
  // The missing check is only a message on standard error; the run still succeeds and goes on to
  // add the service charge.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.err, "check 101 is not in the register: enter it")) << r.err;
  std::vector<Rec> recs = h.readRegister("CHECKS");
  ASSERT_EQ(recs.size(), 1u);
  // The charge gets 9000, the first number asked for, so the check that was passed over has not
  // used one up.
  EXPECT_EQ(recs[0], check(9000, "SERVICE CHARGE", "3.00", "11/30/24", "B", true));
}

// A write that fails part way (here the file size limit, reached by the first record --add
// appends) is trouble, not a problem found in the data: status 2, with how far it came.
TEST_F(StatementMatchTest, AWriteThatFailsIsTroubleAndSaysHowFarItCame) {
  // A file size limit holds for each file a process writes, not just the register. A thousand
  // records make the register large, which leaves room under the limit for the database and the
  // output. They are all canceled, so there is nothing to mark, hence "0 of 0" below.
  std::vector<Rec> recs;
  recs.reserve(1000);
  for (int i = 0; i < 1000; ++i)
    recs.push_back(check(100 + i, "PAID", "1.00", "10/01/24", "X", true));
  make(recs);
  file("s.ofx", ofx({{"F1", "20241130", "-3.00", "", "Service charge"}}));
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, so the test can raise the soft
  // one again afterwards without privileges.
  struct rlimit small = old;
  // Ten bytes past the present end is less than one record, so the append starts but cannot
  // finish.
  small.rlim_cur = rlim_t(std::filesystem::file_size(reg()) + 10);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply", "--add", "--number-from", "9000"});
  ::setrlimit(RLIMIT_FSIZE, &old);
  // Passing the limit raises SIGXFSZ, which by default ends a process. Status 2 shows the program
  // lived on to see the failed write and report it.
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(has(r.err, "0 of 0 records were marked and 0 added before it")) << r.err;
  // The piece of a record that did get written must not be counted as one.
  EXPECT_EQ(h.readRegister("CHECKS").size(), 1000u);
}

// ---- a kill between the writes ----

TEST_F(StatementMatchTest, AKillDuringApplyNeverClearsTwiceNorKeepsAnItemItDidNotClear) {
  // The value is how many records are marked before the program kills itself: "0" stops it with
  // the claims stored and the register untouched, "1" after record 1 is canceled.
  for (const char* killAfter : {"0", "1"}) {
    SCOPED_TRACE(killAfter);
    // The third record has the same amount but no item of its own; it must stay open through all
    // the runs, so a withdrawal cleared twice would show up there.
    make({check(9001, "ATM", "60.00", "11/05/24"), check(9002, "ATM", "60.00", "11/07/24"),
          check(9003, "ATM", "60.00", "11/20/24")});
    std::filesystem::remove(dir() / "CHECKS.ZXS");
    file("s.ofx",
         ofx({{"A", "20241105", "-60.00", "", "ATM"}, {"B", "20241107", "-60.00", "", "ATM"}}));
    ::setenv("ZORBIX_TEST_STATEMENT_KILL_AFTER", killAfter, 1);
    Ran killed = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
    ::unsetenv("ZORBIX_TEST_STATEMENT_KILL_AFTER");
    // A process ended by a signal is reported as 128 plus its number, 137 for SIGKILL.
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    const bool firstWritten = std::string(killAfter) == "1";
    EXPECT_EQ(canceledFlags(h), (std::vector<bool>{firstWritten, false, false}));

    Ran next = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
    // This run first has to sort out the claims left behind. A claim whose record is canceled is
    // kept as cleared; one whose record is still open is given up and its item matched again.
    ASSERT_EQ(next.status, 0) << next.err;
    // Only the items whose records were not canceled are matched again, to the same records.
    EXPECT_TRUE(has(next.out, firstWritten ? "Matched (1):" : "Matched (2):")) << next.out;
    EXPECT_EQ(has(next.out, "already cleared (record 1)"), firstWritten) << next.out;
    EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, true, false}));
    // The claim whose record was canceled is settled; the other was freed and claimed anew.
    const std::string rows =
        query(dir() / "CHECKS.ZXS", "SELECT item, record, state FROM used ORDER BY item");
    EXPECT_EQ(rows, firstWritten ? "A|1|cleared\nB|2|claimed\n" : "A|1|claimed\nB|2|claimed\n");
    Ran after = run({"statement", "CHECKS.DBF", "s.ofx"});
    // Claims just made by a finished run count as cleared even before any later run has settled
    // them, and this holds without --apply too.
    EXPECT_TRUE(has(after.out, "Matched (0):")) << after.out;
    EXPECT_TRUE(has(after.out, "already cleared (record 1)")) << after.out;
    EXPECT_TRUE(has(after.out, "already cleared (record 2)")) << after.out;
  }
}

// ---- the database beside the register ----

TEST_F(StatementMatchTest, ADatabaseThatIsNotTheUsersOwnFileIsRefused) {
  make({check(9001, "ATM", "60.00", "11/05/24")});
  file("s.ofx", ofx({{"A", "20241105", "-60.00", "", "ATM"}}));
  const std::filesystem::path db = dir() / "CHECKS.ZXS";
  const std::filesystem::path elsewhere = dir() / "ELSEWHERE";
  struct Case {
    const char* name;
    // Puts something unsuitable at the database's path; it runs after the register is made anew.
    std::function<void()> plant;
    const char* says;
  } cases[] = {
      {"a symbolic link",
       [&] { writeAll(elsewhere, ""), std::filesystem::create_symlink(elsewhere, db); },
       "symbolic link"},
      {"a hard link",
       [&] { writeAll(elsewhere, ""), std::filesystem::create_hard_link(elsewhere, db); },
       "hard link"},
      {"a FIFO", [&] { ::mkfifo(db.c_str(), 0600); }, "not a regular file"},
      {"a newer schema",
       [&] {
         run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
         if (query(db, "PRAGMA user_version = 9").empty()) writeAll(db, "not a database");
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make({check(9001, "ATM", "60.00", "11/05/24")});
    c.plant();
    // Read after plant and not before, because a plant may itself run the program with --apply and
    // so change the register.
    const std::string before = readAll(reg());
    Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r.err, "CHECKS.ZXS: ")) << r.err;
    EXPECT_TRUE(has(r.err, c.says)) << r.err;
    // The database is checked before the register is touched, so a refusal leaves the register the
    // same to the byte.
    EXPECT_EQ(readAll(reg()), before);
    if (std::filesystem::exists(elsewhere)) {
      // The program must not write through a link: the file at its other end still holds just what
      // plant put there.
      EXPECT_EQ(readAll(elsewhere), "");
    }
    // Removing a symbolic link takes away the link and not its target, so the target is removed
    // separately. Where a case made no such file, remove simply returns false.
    std::filesystem::remove(db);
    std::filesystem::remove(elsewhere);
  }
}

// ---- sums ----

TEST_F(StatementMatchTest, AmountsTooLargeToAddUpAreRefusedNotMisreported) {
  // A register with an AMT wider than the template's: twelve deposits that together pass what
  // 64 bits of cents hold.
  std::vector<dbf::FieldSpec> specs = reg::fieldSpecs();
  for (dbf::FieldSpec& f : specs)
    if (f.name == "AMT") f.length = 19;
  // The header is built from the specs only after AMT has been widened, so that the offsets used
  // by put below belong to the wider record.
  dbf::Header hd = dbf::makeHeader(specs);
  // Must be set before headerBytes turns the header into bytes, and must equal the number of
  // records the loop appends.
  hd.count = 12;
  std::string bytes = dbf::headerBytes(hd);
  for (int i = 0; i < 12; ++i) {
    std::string rec = dbf::blankRecord(hd);
    // Overwrites a field in place from its offset. Nothing is padded or cut, so the text has to be
    // as wide as the field, or blanks remain after it.
    auto put = [&](const char* name, const std::string& text) {
      for (const dbf::Field& f : hd.fields)
        if (f.name == name) rec.replace(std::size_t(f.offset), text.size(), text);
    };
    put("NO", "     0");
    // Each amount is 9e17 cents and fits in 64 bits by itself. Ten add up to 9.0e18, still below
    // the signed limit of about 9.22e18; the eleventh passes it.
    put("AMT", "9000000000000000.00");
    put("DATE", "11/10/24");
    put("CAN", "F");
    bytes += rec;
  }
  // The end-of-file mark that closes a DBF file after its last record.
  bytes += '\x1A';
  writeAll(reg(), bytes);
  file("s.csv", "Date,Amount\n2024-11-11,1.00\n");
  Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--balance", "1.00"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.err, "more than the reconciliation can count")) << r.err;
  // The refusal has to come before any total is printed, or the user would be shown a sum that had
  // wrapped round.
  EXPECT_FALSE(has(r.out, "register balance")) << r.out;
}

// ---- --review on a terminal ----

// Runs the program on a new pseudo-terminal, answering each question with the next answer.
Ran onTerminal(const std::filesystem::path& dir, const std::vector<std::string>& args,
               const std::vector<std::string>& answers, std::string& screen) {
  const std::string program = std::string(ZX_BINARY_DIR) + "/zorbix";
  // Both streams go to files, so they can be checked apart from the dialogue. What then shows on
  // the screen is what the program writes to the terminal itself, and the echo of the answers.
  const std::filesystem::path out = dir / ".stdout", err = dir / ".stderr";
  // Built before the fork, so the child has no memory to allocate between fork and exec. The
  // pointers lead into program and args, which outlive the call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int master = -1;
  // The child gets the new terminal as its controlling terminal and as its three standard streams;
  // the parent reads and types at the master end.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // 126 stands for a failed set-up and 127 for a failed exec, as in a shell, so neither is
    // mistaken for a status of the program.
    if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  std::size_t next = 0, asked = 0;
  char buf[512];
  for (;;) {
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program ended (EIO)
    screen.append(buf, std::size_t(n));
    // Counted afresh over the whole screen after each read, since a read may end in the middle of
    // a question; the count rises once the rest has arrived.
    std::size_t questions = 0;
    for (std::size_t at = 0; (at = screen.find("write it?", at)) != std::string::npos; ++at)
      ++questions;
    // One answer is typed per question, and only once the question is on the screen. When the
    // answers are used up nothing more is sent, so a case has to supply enough of them to bring
    // the run to its end.
    while (asked < questions && next < answers.size()) {
      const std::string a = answers[next++] + "\n";
      if (::write(master, a.data(), a.size()) != ssize_t(a.size())) break;
      ++asked;
    }
  }
  Ran r;
  int st = 0;
  ::waitpid(pid, &st, 0);
  ::close(master);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = readAll(out);
  r.err = readAll(err);
  return r;
}

TEST_F(StatementMatchTest, ReviewAsksOnTheTerminalAndWritesWhatWasAnsweredYes) {
  // Four writes are offered: three records to cancel and the fee to add. "n y y n" answers each
  // one; "a" accepts all that remain; "q" stops there but keeps what was already accepted.
  struct Case {
    std::vector<std::string> answers;
    std::vector<bool> canceled;
    std::size_t questions;
  } cases[] = {
      {{"n", "y", "y", "n"}, {false, true, true, false}, 4},
      {{"x", "a"}, {true, true, true, true}, 2},  // a wrong answer is asked again
      {{"y", "q"}, {true, false, false, false}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.back());
    make({check(101, "GAS CO", "45.10", "11/03/24"), check(102, "RENT", "800.00", "11/04/24"),
          deposit("250.00", "11/10/24", "PAYROLL")});
    std::filesystem::remove(dir() / "CHECKS.ZXS");
    file("s.csv",
         "Date,Amount,Check,Description\n2024-11-05,-45.10,101,GAS CO\n"
         "2024-11-06,-800.00,102,RENT\n2024-11-11,250.00,,PAYROLL\n2024-11-30,-3.00,,FEE\n");
    std::string screen;
    Ran r = onTerminal(dir(),
                       {"statement", "CHECKS.DBF", "s.csv", "--apply", "--review", "--add",
                        "--number-from", "9000"},
                       c.answers, screen);
    ASSERT_EQ(r.status, 0) << r.err << screen;
    // The record is shown on the terminal before the answer is given, so the user can tell what is
    // about to be written.
    EXPECT_TRUE(has(screen, "cancel record      1  check    101")) << screen;
    std::size_t questions = 0;
    for (std::size_t at = 0; (at = screen.find("write it?", at)) != std::string::npos; ++at)
      ++questions;
    EXPECT_EQ(questions, c.questions) << screen;
    std::vector<bool> flags = canceledFlags(h);
    // A fee that was turned down leaves three records, so the first case gives false, true, true
    // and is padded with a false to compare with four.
    flags.resize(4, false);  // the fee, when it was added
    EXPECT_EQ(flags, c.canceled) << r.out;
  }
  // Without a terminal: a usage error, nothing written.
  make({check(101, "GAS CO", "45.10", "11/03/24")});
  // The child starts a session of its own and so has no controlling terminal; its standard streams
  // are /dev/null as well. That leaves --review nobody to ask. The statement s.csv is the one the
  // last case wrote.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
    if (::chdir(dir().c_str()) != 0) ::_exit(126);
    const std::string program = std::string(ZX_BINARY_DIR) + "/zorbix";
    ::execl(program.c_str(), program.c_str(), "statement", "CHECKS.DBF", "s.csv", "--apply",
            "--review", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_EQ(WEXITSTATUS(st), 2);
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{false}));
}

}  // namespace
}  // namespace zx::test
