// Clearing from statements as banks send them: overlapping downloads kept apart by the
// register's database, the best pairing, reversed checks, slip-numbered credits.
#include <gtest/gtest.h>

#include "bank/fingerprint.h"
#include "bank/matcher.h"
#include "register/register.h"
#include "runtime/files/dbf.h"
#include "tests/bank/command_support.h"

namespace zx::bank {
namespace {

// The matcher alone: a statement and the candidates the register's pass would keep.
TEST(Matcher, PairsOutstandingAndCanceledRecordsInOneBestPairing) {
  const cli::Day d = cli::dayNumber(2024, 12, 1);
  auto item = [&](int day, std::int64_t cents, std::string id) {
    StatementItem it;
    it.day = d + day, it.cents = cents, it.id = std::move(id), it.description = "ATM";
    return it;
  };
  // The amount is the same as that of the items, so the choice between records rests on the day
  // and on whether the record is already canceled.
  auto cand = [&](std::uint32_t recno, int day, bool can) {
    return Candidate{recno, 9000 + std::int64_t(recno), -6000, d + day, can, ""};
  };
  // want holds one fate and record number per item, in the items' order; record 0 goes with an
  // item that has no partner. A canceled partner gives kCanceled, an outstanding one kMatched. In
  // days, the nearer record wins at 0 against 3, and at 2 against 2 the canceled one wins. But an
  // item of day 2 takes the record of day 0 over the one of day 3, although that is only 1 day
  // away.
  struct Case {
    const char* name;
    std::vector<StatementItem> items;
    std::vector<Candidate> cands;
    // Rows of the store. The one case with a row gives record 1 to item A, so item B has to take
    // record 2, 3 days off, instead of the canceled record of its own day.
    std::vector<StatementDb::Intent> used;
    std::vector<std::pair<Fate, std::uint32_t>> want;
  } cases[] = {
      {"the canceled record is the nearer",
       {item(0, -6000, "A")},
       {cand(1, 0, true), cand(2, 3, false)},
       {},
       {{Fate::kCanceled, 1}}},
      {"the outstanding record is the nearer",
       {item(3, -6000, "A")},
       {cand(1, 0, true), cand(2, 3, false)},
       {},
       {{Fate::kMatched, 2}}},
      {"at the same distance the canceled one",
       {item(2, -6000, "A")},
       {cand(1, 0, true), cand(2, 4, false)},
       {},
       {{Fate::kCanceled, 1}}},
      {"a record the store gives to an item is no partner",
       {item(0, -6000, "B")},
       {cand(1, 0, true), cand(2, 3, false)},
       {{"", "A", 1, -6000, "2024-12-01", "x", true}},
       {{Fate::kMatched, 2}}},
      // The bank posts what was made before: a record dated after the posting is the less
      // likely partner (a deposit canceled by hand on the 0th, another made on the 3rd).
      {"the canceled record made before the posting",
       {item(2, -6000, "A")},
       {cand(1, 0, true), cand(2, 3, false)},
       {},
       {{Fate::kCanceled, 1}}},
      {"the outstanding record made before the posting",
       {item(2, -6000, "A")},
       {cand(1, 5, true), cand(2, 0, false)},
       {},
       {{Fate::kMatched, 2}}},
      {"outside the window nothing",
       {item(0, -6000, "A")},
       {cand(1, -9, true)},
       {},
       {{Fate::kNotInRegister, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Statement st;
    st.items = c.items;
    // The window is 5 days: the last case has its record 9 days before the item and so gets no
    // partner.
    Clearing cl(st, 5);
    // The order matters: items used before and the records they hold are settled first, then
    // reversed checks, and match() pairs what is left. Run before markUsed(), match() could give
    // away a record that the store has already given to another item.
    cl.markUsed(c.used);
    cl.markReversals();
    cl.match(c.cands);
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(cl.state(i).fate, c.want[i].first) << i;
      EXPECT_EQ(cl.state(i).record, c.want[i].second) << i;
    }
  }
}

TEST(Matcher, AnItemIsOneUsedBeforeByItsIdElseByItsFingerprint) {
  Statement st;
  st.account = "2";
  StatementItem lunch;
  lunch.day = cli::dayNumber(2024, 12, 7), lunch.cents = -1200, lunch.description = "LUNCH";
  st.items = {lunch, lunch};
  st.items[0].id = "NEW";  // re-issued: the fingerprint of the item used for record 1
  st.items[1].id = "K2";   // used for record 2 under its own id
  // Computed from the copy without an id and expected to fit the item called NEW: a fingerprint
  // that depended on the bank's id could not recognise an item re-issued under another one.
  const std::string fp = Fingerprints("2")(lunch);
  Clearing cl(st, 5);
  // The fates come from these rows alone, as match() is not called. NEW is in neither row, so item
  // 0 falls back on its fingerprint and gets K1's record 1. K2 is found by its id, with date and
  // amount agreeing, so item 1 gets record 2 even though the fingerprint stored there is not its
  // own.
  cl.markUsed({{"2", "K1", 1, -1200, "2024-12-07", fp, true},
               {"2", "K2", 2, -1200, "2024-12-07", "fp:other", true}});
  EXPECT_EQ(cl.state(0).fate, Fate::kCleared);
  EXPECT_EQ(cl.state(0).record, 1u);
  EXPECT_TRUE(cl.state(0).byFingerprint);
  EXPECT_EQ(cl.state(1).fate, Fate::kCleared);
  EXPECT_EQ(cl.state(1).record, 2u);
  EXPECT_FALSE(cl.state(1).byFingerprint);
}

}  // namespace
}  // namespace zx::bank

namespace zx::test {
namespace {

using StatementMatchTest = CommandTest;

// Record 2 is the trap: it has the same amount and lies 2 days after ATM1, so an item taken for a
// new one in the second download could cancel it.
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
  // This wording is for an item found in the store. One that merely pairs with a canceled record
  // reads "already canceled: record 1", as tests below expect.
  EXPECT_TRUE(has(second.out, "-60.00  ATM  already cleared (record 1)")) << second.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));

  // Readable with the sqlite3 shell, schema versioned.
  const std::string rows = query(dir() / "CHECKS.ZXS", "SELECT item, record, state FROM used");
  // ATM1 is there once although two runs listed it, and FEE1, which got no record, has no row.
  EXPECT_EQ(rows, "ATM1|1|cleared\n");
  const std::string version = query(dir() / "CHECKS.ZXS", "PRAGMA user_version");
  EXPECT_EQ(version, "3\n");
}

// Both listings agree in id, date, amount and text. Counted as two items, the second would clear
// record 2, which is only a day later.
TEST_F(StatementMatchTest, OneIdListedTwiceInAFileIsOneItem) {
  make({check(9001, "ATM", "60.00", "11/05/24"), check(9002, "ATM", "60.00", "11/06/24")});
  file("s.ofx",
       ofx({{"X7", "20241105", "-60.00", "", "ATM"}, {"X7", "20241105", "-60.00", "", "ATM"}}));
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Matched (1):")) << r.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));
}

// The closest pair, 12/10 with 12/09, is 1 day apart but leaves 7 days between 12/06 and 12/13.
// The expected pairing takes 3 days twice and clears both records, so the number of pairs counts
// before nearness.
TEST_F(StatementMatchTest, TheBestPairingClearsBothOfTwoEqualCharges) {
  // Nearest-first from the 12/10 record would take 12/09 and leave 12/06 without a partner.
  make({check(9002, "CARD", "12.00", "12/10/24"), check(9001, "CARD", "12.00", "12/06/24")});
  file("s.csv", "Date,Amount\n2024-12-09,-12.00\n2024-12-13,-12.00\n");
  Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--apply"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Matched (2):")) << r.out;
  EXPECT_TRUE(has(r.out,
                  "record      1  check   9002  12/10/24       -12.00  CARD\n"
                  "      = line 3     2024-12-13"))
      << r.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, true}));
}

// In the first two cases a simpler rule would cancel the wrong record. The reversal of check 2003
// has the day and amount of the 50.00 deposit, which must stay open. The credit numbered 5501 has
// the number and amount of check 5501, but it is money coming in, so its partner is the deposit in
// record 2.
TEST_F(StatementMatchTest, ChecksAndCreditsByTheirOwnRules) {
  struct Case {
    const char* name;
    std::vector<Rec> records;
    // Checks get a wider window than other items: 10/01 to 11/20 is 50 days and clears, while
    // 08/01 to 11/20 is 111 days, over the limit of 60, and is turned down with the reason.
    std::string csv;
    std::vector<bool> canceled;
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
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& s : c.says) EXPECT_TRUE(has(r.out, s)) << s << "\n" << r.out;
    EXPECT_EQ(canceledFlags(h), c.canceled) << r.out;
    // The cases share one folder, and a store left behind would tell the next case that its
    // records already belong to items of this one. Removing a store that does not exist is no
    // error.
    std::filesystem::remove(dir() / "CHECKS.ZXS");
  }
}

// ---- the whole register: canceled records take part in the pairing ----

TEST_F(StatementMatchTest, AnItemWhoseBestPartnerIsCanceledIsAlreadyClearedHoweverItCameToBe) {
  // No store is carried into a case, so a canceled record is known only by its flag in the
  // register. It competes like an outstanding one: the item of 11/28 pairs with the canceled
  // record of that day. Left out of the pairing, that record would let the item clear the one of
  // 12/02 as well.
  struct Case {
    const char* name;
    std::vector<Rec> records;
    // CSV lines carry no ids here, so two equal lines are two items: both lines of 12/02 clear a
    // record of that day, and the canceled one of 11/30 gets no partner.
    std::string csv;
    std::vector<bool> canceled;
    // The order of the file does not decide: the 12/03 item is listed first and still ends with
    // the 12/03 record. The canceled record of 09/01 lies 88 days before its item, too far to
    // account for it, so the item is reported as not in the register.
    std::vector<std::string> says;
  } cases[] = {
      {"cleared in the console, then a download overlapping it",
       {check(9001, "ATM", "60.00", "11/28/24", "", true), check(9002, "ATM", "60.00", "12/02/24")},
       "Date,Amount\n2024-11-28,-60.00\n",
       {true, false},
       {"Matched (0):", "(already canceled: record 1)",
        "(1 by a record the register holds canceled)"}},
      {"a deposit canceled by hand, another outstanding",
       {deposit("100.00", "11/11/24", "", true), deposit("100.00", "11/14/24")},
       "Date,Amount\n2024-11-11,100.00\n",
       {true, false},
       {"Matched (0):", "(already canceled: record 1)"}},
      {"two identical items of one day clear two identical records",
       {check(9001, "ATM", "60.00", "12/02/24"), check(9002, "ATM", "60.00", "12/02/24"),
        check(9000, "ATM", "60.00", "11/30/24", "", true)},
       "Date,Amount\n2024-12-02,-60.00\n2024-12-02,-60.00\n",
       {true, true, true},
       {"Matched (2):", "Statement items not in the register (0):"}},
      {"one pairing over both: the overlap already cleared, the new item clearing",
       {check(9001, "ATM", "60.00", "12/01/24", "", true), check(9002, "ATM", "60.00", "12/03/24")},
       "Date,Amount\n2024-12-03,-60.00\n2024-12-01,-60.00\n",
       {true, true},
       {"Matched (1):", "= line 2     2024-12-03", "(already canceled: record 1)"}},
      {"a record canceled long ago is never claimed",
       {check(9001, "ATM", "60.00", "09/01/24", "", true)},
       "Date,Amount\n2024-11-28,-60.00\n",
       {true},
       {"Matched (0):", "Statement items not in the register (1):"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.records);
    file("s.csv", c.csv);
    Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--apply"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& s : c.says) EXPECT_TRUE(has(r.out, s)) << s << "\n" << r.out;
    EXPECT_EQ(canceledFlags(h), c.canceled) << r.out;
    std::filesystem::remove(dir() / "CHECKS.ZXS");
  }
}

TEST_F(StatementMatchTest, AnItemReissuedUnderANewIdIsTheItemUsedBefore) {
  // Two lunches of 12.00; the bank re-issues its ids at every download.
  make({check(9001, "LUNCH", "12.00", "12/06/24"), check(9002, "LUNCH", "12.00", "12/09/24")});
  file("a.ofx", ofx({{"K1", "20241207", "-12.00", "", "LUNCH"}}));
  ASSERT_EQ(run({"statement", "CHECKS.DBF", "a.ofx", "--apply"}).status, 0);
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));
  // Day, amount and text are those of K1, so the store finds the item by its fingerprint and
  // record 2, dated 2 days after the posting, stays open.
  file("b.ofx", ofx({{"Q7", "20241207", "-12.00", "", "LUNCH"}}));
  Ran r = run({"statement", "CHECKS.DBF", "b.ofx", "--apply"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Matched (0):")) << r.out;
  EXPECT_TRUE(has(r.out, "LUNCH  already cleared (record 1)")) << r.out;
  EXPECT_TRUE(has(r.out,
                  "(1 by date, amount and text, used by an earlier --apply under another "
                  "id)"))
      << r.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));
}

// A shared id is not enough to make two transactions one. Transaction 1 differs in amount and text
// and stays an item of its own; transaction 3 equals transaction 2 throughout and is dropped with
// a warning.
TEST_F(StatementMatchTest, ItemsSharingAnIdAreDifferentItemsUnlessTheyAreAnExactRepeat) {
  make({deposit("1850.00", "11/15/24", "PAYROLL"), check(9001, "FUEL", "45.00", "11/15/24")});
  const std::string shared = ofx({{"D1", "20241115", "1850.00", "", "PAYROLL"},
                                  {"D1", "20241115", "-45.00", "", "FUEL"},
                                  {"D1", "20241115", "-45.00", "", "FUEL"}});
  file("s.ofx", shared);
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Matched (2):")) << r.out;
  EXPECT_TRUE(has(r.err, "transaction 3: the bank's id D1 is listed again (transaction 2)"))
      << r.err;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, true}));
  // Both items were used under the id D1, so more than the id is needed to find each of them
  // again.
  Ran again = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(has(again.out, "Matched (0):")) << again.out;
  EXPECT_TRUE(has(again.out, "(2 by the bank's id, used by an earlier --apply)")) << again.out;
}

TEST_F(StatementMatchTest, AnIdTheBankGivesAgainToAnotherItemIsNotTheItemUsedBefore) {
  // The bank numbers each download's items from 1: the next download's "1" is another item.
  make({check(9001, "LUNCH", "12.00", "12/06/24"), check(9002, "LUNCH", "12.00", "12/09/24"),
        check(9003, "FUEL", "40.00", "12/10/24")});
  file("a.ofx", ofx({{"1", "20241207", "-12.00", "", "LUNCH"}}));
  ASSERT_EQ(run({"statement", "CHECKS.DBF", "a.ofx", "--apply"}).status, 0);
  // Id 1 now stands on the fuel, and the lunch has moved to id 2. Going by the id alone would take
  // the fuel for the lunch already cleared, and the lunch for a new item that could go on to clear
  // record 2.
  file("b.ofx",
       ofx({{"1", "20241210", "-40.00", "", "FUEL"}, {"2", "20241207", "-12.00", "", "LUNCH"}}));
  Ran r = run({"statement", "CHECKS.DBF", "b.ofx", "--apply"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "LUNCH  already cleared (record 1)")) << r.out;
  EXPECT_TRUE(has(r.out, "Matched (1):\n  record      3")) << r.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false, true}));
  // The same file again shows that the fuel was stored too, although id 1 had been used for the
  // lunch before: it is found with record 3 and nothing new clears.
  Ran again = run({"statement", "CHECKS.DBF", "b.ofx", "--apply"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(has(again.out, "Matched (0):")) << again.out;
  EXPECT_TRUE(has(again.out, "FUEL  already cleared (record 3)")) << again.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false, true}));
}

TEST_F(StatementMatchTest, ADownloadOfAnotherShapeNeverClearsWhatAnotherAccountsItemsCleared) {
  // November from the bank's CSV (no account in it), then an OFX of the same account that
  // lists the last days of November again.
  make({check(9001, "ATM", "60.00", "11/05/24"), check(9002, "ATM", "60.00", "11/07/24")});
  file("nov.csv", "Date,Description,Amount\n2024-11-05,ATM WITHDRAWAL,-60.00\n");
  ASSERT_EQ(run({"statement", "CHECKS.DBF", "nov.csv", "--apply"}).status, 0);
  file("dec.ofx", ofx({{"A", "20241105", "-60.00", "", "ATM WITHDRAWAL"}}));
  Ran r = run({"statement", "CHECKS.DBF", "dec.ofx", "--apply"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Matched (0):")) << r.out;
  // The CSV names no account, so what it stored is not taken for this account's item although day,
  // amount and text agree. The canceled flag of record 1 is what keeps record 2 from being
  // cleared.
  EXPECT_TRUE(has(r.out, "(already canceled: record 1)")) << r.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, false}));
}

TEST_F(StatementMatchTest, OneBankItemAccountsForOneRecord) {
  make({check(9000, "RENT", "800.00", "11/01/24"), check(9001, "ATM", "60.00", "11/05/24")});
  file("a.ofx", ofx({{"A", "20241105", "-60.00", "", "ATM"}}));
  ASSERT_EQ(run({"statement", "CHECKS.DBF", "a.ofx", "--apply"}).status, 0);
  // The next download lists a second withdrawal of that day, which the register lacks.
  file("b.ofx",
       ofx({{"A", "20241105", "-60.00", "", "ATM"}, {"B", "20241105", "-60.00", "", "ATM"}}));
  // A is found in the store with record 2. B equals it in day, amount and text but must not claim
  // that record by fingerprint as well, so it is left over and --add makes a third record of it.
  Ran r = run({"statement", "CHECKS.DBF", "b.ofx", "--apply", "--add", "--number-from", "9100"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "Already cleared (1):")) << r.out;
  EXPECT_TRUE(has(r.out, "Statement items not in the register (1):")) << r.out;
  EXPECT_TRUE(has(r.out, "Added 1 record(s), canceled.")) << r.out;
  EXPECT_EQ(canceledFlags(h), (std::vector<bool>{false, true, true}));
}

}  // namespace
}  // namespace zx::test
