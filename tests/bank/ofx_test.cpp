// The OFX reader on files in the shapes banks send: pending lists, elements out of order,
// several accounts, a refused request, files cut short.
#include <set>

#include "tests/commands/commands_support.h"
#include <gtest/gtest.h>

#include "tests/bank/reader_support.h"

namespace zx::bank {
namespace {

TEST_F(StatementReader, OfxPendingListAndElementsOutOfOrderAreRead) {
  // The second transaction has DTUSER and SIC ahead of DTPOSTED. Elements are found by name, and
  // the day is that of the posting, 11/02, not the 11/01 that comes first.
  std::string list = txn("A1", "20241105", "-45.10", "GAS CO") +
                     "<STMTTRN><TRNTYPE>DEBIT<TRNAMT>-12.00<FITID>A2<DTUSER>20241101<NAME>SHOP"
                     "<SIC>5411<DTPOSTED>20241102</STMTTRN>\n";
  // Pending transactions use element names of their own, STMTTRNP and DTTRAN, and must land in the
  // pending list. Among the items they could clear a record before the bank has posted the charge.
  std::string pendingList =
      "<BANKTRANLISTP><DTASOF>20241130<STMTTRNP><TRNTYPE>DEBIT<DTTRAN>20241129<TRNAMT>-5.00"
      "<NAME>COFFEE</STMTTRNP></BANKTRANLISTP>\n";
  Read r = read("s.ofx", ofx(ofxStatement("2", list, "573.90", pendingList)));
  ASSERT_TRUE(r.st) << r.err;
  ASSERT_EQ(r.st->items.size(), 2u);
  EXPECT_EQ(r.st->items[1].cents, -1200);
  EXPECT_EQ(r.st->items[1].day, cli::dayNumber(2024, 11, 2));
  EXPECT_EQ(r.st->items[1].description, "SHOP");
  EXPECT_EQ(r.st->items[1].id, "A2");
  ASSERT_EQ(r.st->pending.size(), 1u);
  EXPECT_EQ(r.st->pending[0].cents, -500);
  EXPECT_EQ(r.st->pending[0].day, cli::dayNumber(2024, 11, 29));
  EXPECT_EQ(r.st->endingBalance, 57390);
  EXPECT_EQ(r.st->account, "2");
}

TEST_F(StatementReader, OfxPostingDateIsTheBanksCalendarDayUnderAnyTimeZone) {
  // 23:59:59 at -5 is already 12/01 in UTC, and 00:00:01 at +13 is still 11/30 there. Converting
  // to UTC or to one of the zones below would move at least one of the two days, so the reader has
  // to take the date digits as they stand.
  const std::string text =
      ofx(ofxStatement("2", txn("T1", "20261130235959.000[-5:EST]", "-1.00", "LATE") +
                                txn("T2", "20261201000001.000[+13:NZDT]", "-2.00", "EARLY")));
  const char* was = std::getenv("TZ");
  // getenv() returns a pointer into the environment, which setenv() may invalidate, so the value
  // is copied before the loop.
  const std::string saved = was ? was : "";
  for (const char* tz : {"Pacific/Auckland", "America/Los_Angeles", "UTC"}) {
    SCOPED_TRACE(tz);
    ::setenv("TZ", tz, 1);
    ::tzset();
    Read r = read("s.ofx", text);
    ASSERT_TRUE(r.st) << r.err;
    EXPECT_EQ(r.st->items[0].day, cli::dayNumber(2026, 11, 30));
    EXPECT_EQ(r.st->items[1].day, cli::dayNumber(2026, 12, 1));
  }
  // TZ belongs to the whole process, so later tests would otherwise run in the last zone set
  // above. The old pointer is only tested for null here: a variable that was unset is removed
  // again.
  if (was)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST_F(StatementReader, AFitidListedTwiceIsOneItem) {
  // The repeat of X7 comes after X8, so comparing neighbours would not find it. X8 has the same
  // amount and text but its own id and date, and stays.
  Read r = read("s.ofx", ofx(ofxStatement("2", txn("X7", "20241105", "-60.00", "ATM") +
                                                   txn("X8", "20241106", "-60.00", "ATM") +
                                                   txn("X7", "20241105", "-60.00", "ATM"))));
  ASSERT_TRUE(r.st) << r.err;
  ASSERT_EQ(r.st->items.size(), 2u);
  EXPECT_EQ(r.st->items[0].id, "X7");
  EXPECT_EQ(r.st->items[1].id, "X8");
  ASSERT_EQ(r.st->warnings.size(), 1u);
  // Warnings count the transactions of the file from 1, hence a number 3 although only two items
  // are left.
  EXPECT_NE(r.st->warnings[0].find("transaction 3: "), std::string::npos) << r.st->warnings[0];
  EXPECT_NE(r.st->warnings[0].find("transaction 1"), std::string::npos) << r.st->warnings[0];
}

std::string twoAccountsXml() {
  // The accounts, ids, amounts and balances are those of the SGML text in the test below, here as
  // OFX 2 with closing tags, so that one set of expectations serves both formats.
  auto stmt = [](const std::string& id, const std::string& fitid, const std::string& amount,
                 const std::string& balance) {
    return "<STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY>"
           "</STATUS><STMTRS><CURDEF>USD</CURDEF><BANKACCTFROM><BANKID>121000248</BANKID>"
           "<ACCTID>" +
           id +
           "</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM><BANKTRANLIST>"
           "<DTSTART>20241101</DTSTART><DTEND>20241130</DTEND><STMTTRN><TRNTYPE>DEBIT"
           "</TRNTYPE><DTPOSTED>20241105</DTPOSTED><TRNAMT>" +
           amount + "</TRNAMT><FITID>" + fitid + "</FITID><NAME>X</NAME></STMTTRN>" +
           "</BANKTRANLIST><LEDGERBAL><BALAMT>" + balance +
           "</BALAMT><DTASOF>20241130</DTASOF></LEDGERBAL></STMTRS></STMTTRNRS>\n";
  };
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" "
         "SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n<OFX><BANKMSGSRSV1>\n" +
         stmt("000012345602", "C1", "-45.10", "573.90") +
         stmt("000098765499", "S1", "-500.00", "9000.00") + "</BANKMSGSRSV1></OFX>\n";
}

TEST_F(StatementReader, SeveralAccountsInOneFileAreReadOneAtATime) {
  struct Format {
    const char* name;
    std::string text;
  } formats[] = {
      {"two.ofx",
       ofx(ofxStatement("000012345602", txn("C1", "20241105", "-45.10", "X"), "573.90") +
           ofxStatement("000098765499", txn("S1", "20241105", "-500.00", "X"), "9000.00"))},
      {"two.qfx", twoAccountsXml()},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    // With two accounts and no choice made, the read fails instead of taking the first. The
    // message has to name both numbers and the option that chooses.
    Read refused = read(f.name, f.text);
    EXPECT_FALSE(refused.st);
    EXPECT_NE(refused.err.find("000012345602"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("000098765499"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--account"), std::string::npos) << refused.err;

    // A new memory for each format, so that the choice made for one file cannot answer for the
    // other.
    FakeMemory memory;
    ReadOptions named;
    named.account = "5499";  // the last digits
    named.memory = &memory;
    Read savings = read(f.name, f.text, named);
    ASSERT_TRUE(savings.st) << savings.err;
    ASSERT_EQ(savings.st->items.size(), 1u);
    EXPECT_EQ(savings.st->items[0].id, "S1");
    EXPECT_EQ(savings.st->endingBalance, 900000);
    EXPECT_EQ(savings.st->account, "000098765499");

    // No account is named here, so the choice can only come from what the read before left in the
    // memory.
    ReadOptions next;  // the next download of the same bank
    next.memory = &memory;
    Read again = read(f.name, f.text, next);
    ASSERT_TRUE(again.st) << again.err;
    EXPECT_EQ(again.st->account, "000098765499");

    // 777 is the end of neither number. A wrong account must fail and not fall back on one that
    // exists.
    ReadOptions wrong;
    wrong.account = "777";
    Read none = read(f.name, f.text, wrong);
    EXPECT_FALSE(none.st);
    EXPECT_NE(none.err.find("no account 777"), std::string::npos) << none.err;
  }
}

TEST_F(StatementReader, ARefusedRequestShowsTheBanksCodeAndMessage) {
  // Written out by hand because ofxHeader() reports status 0 and opens the bank messages. Here the
  // sign-on is refused and no statement follows, so the failure has to pass on the bank's code,
  // severity and text.
  Read r = read("s.ofx",
                "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>15500"
                "<SEVERITY>ERROR<MESSAGE>Signon invalid</STATUS><DTSERVER>20241130<LANGUAGE>ENG"
                "</SONRS></SIGNONMSGSRSV1></OFX>\n");
  EXPECT_FALSE(r.st);
  EXPECT_NE(r.err.find("no statement in the OFX file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("code 15500, severity ERROR: Signon invalid"), std::string::npos) << r.err;
}

TEST_F(StatementReader, AnOfxFileCutShortOrWithoutTransactionsIsRefused) {
  const std::string whole = ofx(ofxStatement("2", txn("A1", "20241105", "-45.10", "GAS CO")));
  // The cut texts end just before their marker. cut.ofx stops inside the transaction list;
  // noend.ofx holds a whole statement and lacks only the end of the file, yet is refused as well.
  // The marker must occur in the text: otherwise find() gives npos and substr() returns the file
  // uncut.
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"cut.ofx", whole.substr(0, whole.find("</BANKTRANLIST>")), "cut short"},
      {"noend.ofx", whole.substr(0, whole.find("</OFX>")), "cut short"},
      {"nolist.ofx",
       ofxHeader() + "<STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>2</BANKACCTFROM><LEDGERBAL><BALAMT>1"
                     "</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n",
       "no transaction list"},
      {"noamount.ofx", ofx(ofxStatement("2", "<STMTTRN><DTPOSTED>20241105<FITID>1</STMTTRN>")),
       "transaction 1: no amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = read(c.name, c.text);
    EXPECT_FALSE(r.st);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

// Shapes of OFX files as banks and their OFX 2 servers write them.
TEST_F(StatementReader, OfxCheckNumbersInTheMemoNamespacesAndLongAmounts) {
  auto memo = [](const std::string& fitid, const std::string& amount, const std::string& text) {
    return "<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20241105<TRNAMT>" + amount + "<FITID>" + fitid +
           "<NAME>CHECK PAID<MEMO>" + text + "</STMTTRN>\n";
  };
  Read r = read(
      "memo.ofx",
      ofx(ofxStatement(
          "1", memo("M1", "-45.10", "Check No. 2005") + memo("M2", "-64.2000", "CHECK 2006") +
                   memo("M3", "3262.81000", "CHK#2007") + memo("M4", "-1.00", "CHECKING FEE 12") +
                   // No thousands marks in OFX: decimals.
                   memo("M5", "-64.200", "FEE") + memo("M6", "1,500", "INTEREST"))));
  ASSERT_TRUE(r.st) << r.err;
  ASSERT_EQ(r.st->items.size(), 6u);
  // The memo's number is read after "Check No.", "CHECK" and "CHK#". "CHECKING FEE 12" begins with
  // the same letters and ends in a number, but gives no check.
  const std::optional<std::int64_t> checks[] = {2005,         2006,         2007,
                                                std::nullopt, std::nullopt, std::nullopt};
  // Zeros after the second decimal drop out: 3262.81000 is 326281 cents. Dot and comma are both
  // decimal marks, so -64.200 is -6420 and 1,500 is 150, not 150000.
  const std::int64_t cents[] = {-4510, -6420, 326281, -100, -6420, 150};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(r.st->items[i].check, checks[i]) << i;
    EXPECT_EQ(r.st->items[i].cents, cents[i]) << i;
  }
  // The ending balance's day and the period the list covers.
  EXPECT_EQ(r.st->balanceDay, cli::dayNumber(2024, 11, 30));
  // The period comes from the list's DTSTART and DTEND. The six transactions all fall on 11/05, so
  // days taken from them would differ.
  EXPECT_EQ(r.st->firstDay, cli::dayNumber(2024, 11, 1));
  EXPECT_EQ(r.st->lastDay, cli::dayNumber(2024, 11, 30));

  // A fraction of a cent is an error naming the transaction, with the others.
  Read cent = read("cent.ofx", ofx(ofxStatement("1", txn("A", "20241105", "-1.2345", "X") +
                                                         txn("B", "20241106", "-1.5O", "Y") +
                                                         txn("C", "20241107", "1.234", "Z"))));
  EXPECT_FALSE(cent.st);
  EXPECT_NE(cent.err.find("cent.ofx: transaction 1: the amount \"-1.2345\" holds a fraction of a "
                          "cent"),
            std::string::npos)
      << cent.err;
  // This amount ends in the letter O, not in a zero, so it is no number at all, whereas 1.234 is
  // one but makes 123.4 cents. The three messages together show that reading goes on after a bad
  // transaction.
  EXPECT_NE(cent.err.find("cent.ofx: transaction 2: the amount \"-1.5O\" does not parse"),
            std::string::npos)
      << cent.err;
  EXPECT_NE(cent.err.find("cent.ofx: transaction 3: the amount \"1.234\" holds a fraction of a "
                          "cent"),
            std::string::npos)
      << cent.err;

  // OFX 2 whose elements carry a namespace prefix.
  Read ns =
      read("ns.ofx",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ofx:OFX xmlns:ofx=\"http://ofx.net/types/2003/04\"><ofx:BANKMSGSRSV1><ofx:STMTTRNRS>"
           "<ofx:STMTRS><ofx:BANKACCTFROM><ofx:BANKID>1</ofx:BANKID><ofx:ACCTID>42</ofx:ACCTID>"
           "</ofx:BANKACCTFROM><ofx:BANKTRANLIST><ofx:STMTTRN><ofx:DTPOSTED>20241105</ofx:DTPOSTED>"
           "<ofx:TRNAMT>-45.10</ofx:TRNAMT><ofx:FITID>N1</ofx:FITID><ofx:NAME>GAS CO</ofx:NAME>"
           "</ofx:STMTTRN></ofx:BANKTRANLIST><ofx:LEDGERBAL><ofx:BALAMT>954.90</ofx:BALAMT>"
           "<ofx:DTASOF>20241130</ofx:DTASOF></ofx:LEDGERBAL></ofx:STMTRS></ofx:STMTTRNRS>"
           "</ofx:BANKMSGSRSV1></ofx:OFX>\n");
  // The file has no OFX header or OFX instruction either, so it has to be recognised by its
  // elements with the prefix set aside.
  ASSERT_TRUE(ns.st) << ns.err;
  ASSERT_EQ(ns.st->items.size(), 1u);
  EXPECT_EQ(ns.st->items[0].cents, -4510);
  EXPECT_EQ(ns.st->account, "42");
  EXPECT_EQ(ns.st->endingBalance, 95490);
}

using StatementCommand = test::CommandTest;

// A check named only in the memo clears the check; --add never makes it a charge.
TEST_F(StatementCommand, ACheckNamedInTheMemoIsMatchedAndNeverAdded) {
  make({test::check(2005, "ACME RENT", "800.00", "11/01/24")});
  file("memo.ofx",
       ofx(ofxStatement("1",
                        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20241105<TRNAMT>-800.00<FITID>M1"
                        "<NAME>CHECK PAID<MEMO>Check No. 2005</STMTTRN>\n"
                        "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20241106<TRNAMT>-12.00<FITID>M2"
                        "<NAME>CHECK PAID<MEMO>CHK#2006</STMTTRN>\n"
                        "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20241107<TRNAMT>50.00<FITID>M3"
                        "<NAME>DEPOSIT<MEMO>CHECK 7781</STMTTRN>\n")));
  // With --apply and --add both given, new records may be written. CHK#2006 and the credit's 7781
  // name numbers the register lacks; they are reported for entry by hand, and the register keeps
  // its one record.
  test::Ran r =
      run({"statement", "CHECKS.DBF", "memo.ofx", "--apply", "--add", "--number-from", "9000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Matched (1):"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("check 2006 is not in the register: enter it"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("number 7781 is not in the register: enter it"), std::string::npos) << r.err;
  EXPECT_EQ(h.readRegister("CHECKS").size(), 1u);
}

TEST_F(StatementCommand, TheAccountIsChosenOnTheCommandLine) {
  make({test::check(101, "GAS CO", "45.10", "11/03/24")});
  // C1 and C2 have the same day and amount, and C2 also carries the check's number. S1 would fit
  // by amount too, but belongs to the other account.
  file("two.ofx", ofx(ofxStatement("000012345602", txn("C1", "20241105", "-45.10", "GAS CO") +
                                                       "<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20241105"
                                                       "<TRNAMT>-45.10<FITID>C2<CHECKNUM>101"
                                                       "</STMTTRN>\n") +
                      ofxStatement("000098765499", txn("S1", "20241105", "-45.10", "GAS CO"))));
  test::Ran refused = run({"statement", "CHECKS.DBF", "two.ofx", "--apply"});
  EXPECT_EQ(refused.status, 1);
  // The type SAVINGS comes from ofxStatement(), which gives it to ids ending in 99.
  EXPECT_NE(refused.err.find("000098765499 (SAVINGS)"), std::string::npos) << refused.err;
  // 5602 is the end of the first number. The register has one record, so C1 and C2 cannot both be
  // matched.
  test::Ran r = run({"statement", "CHECKS.DBF", "two.ofx", "--account", "5602"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Matched (1):"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("check 101"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zx::bank
