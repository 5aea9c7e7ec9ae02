// Clearing the register from the bank's statement file: OFX 1.x and 2.x, CSV variants, the
// matching rules, the lock, and bad input that writes nothing.
#include <sys/stat.h>

#include "runtime/files/dbf.h"
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

// Outstanding: checks 101, 102, 103 (the bank has 66.00 for it), 104 (not on the statement),
// charge 9001 (the bank gives no number), two deposits of the same amount.
std::vector<Rec> november() {
  // The position in this list is the record number, counted from 1, and the tests name records by
  // it, so a new entry belongs at the end. Only record 1 is canceled from the start. The register
  // balance that the reconciliation test expects is the sum of all eight: 1000.00 + 250.00 +
  // 250.00 - 45.10 - 800.00 - 60.00 - 12.00 - 20.00 = 562.90.
  return {deposit("1000.00", "11/01/24", "OPENING", true),
          check(101, "GAS CO", "45.10", "11/03/24", "U"),
          check(102, "ACME RENT", "800.00", "11/04/24", "A"),
          deposit("250.00", "11/10/24", "PAYROLL"),
          deposit("250.00", "11/20/24", "PAYROLL"),
          check(103, "PHONE", "60.00", "11/12/24", "T"),
          check(9001, "CARD FEE", "12.00", "11/15/24", "B"),
          check(104, "LATE", "20.00", "11/28/24", "F")};
}
// Record numbers that a run over the bank's items newly cancels. Record 1 is left out because it
// is canceled beforehand, 6 because the amounts differ (60.00 against 66.00), and 8 because the
// statement has no item for it. Keep the numbers ascending: they are compared in order with what
// canceled() returns.
const std::vector<int> kCleared = {2, 3, 4, 5, 7};

// The report of TheWholeReportOfAFewRecords, byte for byte.
const char* const kWholeReport =
    "Matched (2):\n"
    "  record      2  check    101  11/03/24       -45.10  GAS CO\n"
    "      = line 2     2024-11-05       -45.10  check 101\n"
    "  record      4  deposit       11/10/24       250.00  ** DEPOSIT **\n"
    "      = line 3     2024-11-11       250.00\n"
    "\n"
    "Statement items not in the register (0):\n"
    "\n"
    "Register items not on the statement:\n"
    "  record      3  check    102  11/04/24         0.00  CAF\u00E9 M\u00FCLLER\n"
    "  record      5  check  99999  12/31/99  -1234567.89  A PAYEE OF TWENTY-FIVE C\n"
    "\n"
    "No reconciliation: the statement gives no ending balance (--balance AMOUNT gives it).\n"
    "\n"
    "Would mark 2 record(s) canceled; nothing written (--apply writes them).\n";

// The strings go into the OFX text just as they stand, so the date is yyyymmdd and the amount
// carries its own sign, negative for money going out.
struct Txn {
  const char* type;
  const char* date;
  const char* amount;
  const char* check;  // "" for none
  const char* name;
};
const Txn kBank[] = {
    {"CHECK", "20241105", "-45.10", "101", "GAS CO"},
    {"CHECK", "20241106", "-800.00", "102", "ACME RENT"},
    {"CREDIT", "20241111", "250.00", "", "PAYROLL"},
    {"CREDIT", "20241121", "250.00", "", "PAYROLL"},
    {"CHECK", "20241114", "-66.00", "103", "PHONE"},
    {"DEBIT", "20241116", "-12.00", "", "CARD SERVICES"},
    {"FEE", "20241130", "-3.00", "", "SERVICE CHARGE"},
};

// Builds the SGML form, in which the value elements have no closing tag and a value ends where the
// next tag begins. Only STMTTRN is closed.
std::string ofx1() {
  std::string s;
  int id = 0;
  for (const Txn& t : kBank) {
    s += std::string("<STMTTRN><TRNTYPE>") + t.type + "<DTPOSTED>" + t.date + "<TRNAMT>" +
         t.amount + "<FITID>" + std::to_string(++id);
    // An item without a number gets no CHECKNUM element at all, rather than an empty one. The
    // matching then has only amount and date to go by.
    if (*t.check) s += std::string("<CHECKNUM>") + t.check;
    s += std::string("<NAME>") + t.name + "</STMTTRN>\n";
  }
  return ofxFile(s, "573.90", "20241101", "20241130");
}

// The same items as XML, with each element closed. The envelope is spelled out here, so the
// balance and the period are repeated by hand and must agree with the arguments ofx1() passes to
// ofxFile().
std::string ofx2() {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" "
      "SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n<OFX>\n<SIGNONMSGSRSV1>"
      "<SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS><DTSERVER>20241130"
      "</DTSERVER><LANGUAGE>ENG</LANGUAGE></SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1><STMTTRNRS>"
      "<TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>\n<STMTRS>"
      "<CURDEF>USD</CURDEF><BANKACCTFROM><BANKID>1</BANKID><ACCTID>2</ACCTID><ACCTTYPE>CHECKING"
      "</ACCTTYPE></BANKACCTFROM>\n<BANKTRANLIST><DTSTART>20241101</DTSTART><DTEND>20241130"
      "</DTEND>\n";
  int id = 0;
  for (const Txn& t : kBank) {
    s += std::string("<STMTTRN><TRNTYPE>") + t.type + "</TRNTYPE><DTPOSTED>" + t.date +
         "</DTPOSTED><TRNAMT>" + t.amount + "</TRNAMT><FITID>" + std::to_string(++id) + "</FITID>";
    if (*t.check) s += std::string("<CHECKNUM>") + t.check + "</CHECKNUM>";
    s += std::string("<NAME>") + t.name + "</NAME></STMTTRN>\n";
  }
  // The ledger balance stands after the transaction list and inside STMTRS, so the closing tags
  // here have to mirror the opening ones in the first string.
  return s +
         "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>573.90</BALAMT><DTASOF>20241130</DTASOF>"
         "</LEDGERBAL>\n</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

// Debit and credit columns, decimal commas, day-first dates with periods, found by name.
const char* kCsvDebitCredit =
    "Account;123-456\n"
    "\n"
    "Date;Description;Check No;Debit;Credit\n"
    "05.11.2024;GAS CO;101;45,10;\n"
    "06.11.2024;ACME RENT;102;800,00;\n"
    "11.11.2024;PAYROLL;;;250,00\n"
    "21.11.2024;PAYROLL;;;250,00\n"
    "14.11.2024;PHONE;103;66,00;\n"
    "16.11.2024;\"CARD; SERVICES\";;12,00;\n"
    "30.11.2024;SERVICE CHARGE;;3,00;\n";

// One signed amount column with names --columns gives, US dates, a quoted thousands mark.
const char* kCsvSigned =
    "Posted On,Payee,Ref,Value USD\r\n"
    "11/05/2024,GAS CO,101,-45.10\r\n"
    "11/06/2024,ACME RENT,102,\"-800.00\"\r\n"
    "11/11/2024,PAYROLL,,250.00\r\n"
    "11/21/2024,PAYROLL,,250.00\r\n"
    "11/14/2024,PHONE,103,-66.00\r\n"
    "11/16/2024,CARD SERVICES,,-12.00\r\n"
    "11/30/2024,SERVICE CHARGE,,-3.00\r\n";

// One statement file with what its run needs: the name is also the file name on disk, and the
// extra arguments follow it on the command line.
struct Variant {
  const char* name;
  std::string text;
  std::vector<std::string> extra;
  bool balance;  // the file carries the ending balance
};

// Four spellings of one statement, so a single set of expectations serves them all. In the
// --columns value the left side of each pair is the program's field and the right side is the
// heading in the file.
std::vector<Variant> variants() {
  return {
      {"ofx1.ofx", ofx1(), {}, true},
      {"ofx2.qfx", ofx2(), {}, true},
      {"debit_credit.csv", kCsvDebitCredit, {}, false},
      {"signed.csv",
       kCsvSigned,
       {"--columns", "date=Posted On,amount=Value USD,check=Ref,description=Payee"},
       false},
  };
}

// Reads the register back from disk and gives the numbers of the canceled records, counted from 1
// and ascending, so the result can be compared directly with a list such as kCleared.
std::vector<int> canceled(Harness& h) {
  std::vector<int> out;
  std::vector<Rec> recs = h.readRegister("CHECKS");
  for (std::size_t i = 0; i < recs.size(); ++i)
    if (recs[i].can) out.push_back(int(i + 1));
  return out;
}

// The line after the one holding `text`.
std::string lineAfter(const std::string& out, const std::string& text) {
  std::size_t at = out.find(text);
  if (at == std::string::npos) return "";
  std::size_t b = out.find('\n', at) + 1;
  // When no newline follows, find gives npos and substr stops at the end of the text, so a last
  // line without a newline comes back whole.
  return out.substr(b, out.find('\n', b) - b);
}

using StatementTest = CommandTest;

TEST_F(StatementTest, EveryFormatMatchesTheSameItemsAndWritesOnlyWithApply) {
  for (const Variant& v : variants()) {
    SCOPED_TRACE(v.name);
    // Made afresh for each variant, because the --apply run at the end of the previous pass left
    // its matches canceled and they would no longer be outstanding.
    make(november());
    std::filesystem::remove(dir() / "CHECKS.ZXS");  // a new register: nothing cleared before
    file(v.name, v.text);
    std::vector<std::string> args = {"statement", "CHECKS.DBF", v.name};
    args.insert(args.end(), v.extra.begin(), v.extra.end());
    const std::string before = readAll(reg());

    Ran dry = run(args);
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_NE(dry.out.find("Matched (5):"), std::string::npos) << dry.out;
    // Record 7 is the match without a number: the bank's -12.00 of 11/16 meets the register's
    // 12.00 of 11/15, although the payees read CARD SERVICES and CARD FEE.
    for (const char* rec :
         {"record      2  check    101", "record      3  check    102", "record      4  deposit",
          "record      5  deposit", "record      7  check   9001"})
      EXPECT_NE(dry.out.find(std::string("  ") + rec), std::string::npos) << rec << dry.out;
    // The deposits of the same amount pair with the nearest dates.
    EXPECT_NE(lineAfter(dry.out, "record      4  deposit").find("2024-11-11"), std::string::npos);
    // Record 5 is dated 11/20, one day before this item and nine days after the other deposit.
    // Pairing by amount alone could swap the two, and the count of five matches would not show it.
    EXPECT_NE(lineAfter(dry.out, "record      5  deposit").find("2024-11-21"), std::string::npos);
    // The number agrees but the amount does not, so the pair is reported for a person to settle
    // and record 6 stays open. The bank's item is not counted among those missing from the
    // register either, which is why the next count is 1 and not 2.
    EXPECT_NE(dry.out.find("check 103 (record 6): register -60.00, statement -66.00"),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("Statement items not in the register (1):"), std::string::npos);
    EXPECT_NE(dry.out.find("-3.00  SERVICE CHARGE"), std::string::npos);
    EXPECT_NE(dry.out.find("record      8  check    104  11/28/24       -20.00  LATE"),
              std::string::npos);
    // The capital R matters: a report without a balance says "No reconciliation", which this
    // search does not find.
    EXPECT_EQ(dry.out.find("Reconciliation") != std::string::npos, v.balance);
    EXPECT_NE(dry.out.find("Would mark 5 record(s) canceled; nothing written"), std::string::npos);
    EXPECT_EQ(readAll(reg()), before);

    // The same command with one more argument, run on the register the dry run left unchanged, so
    // both runs must arrive at the same five records.
    args.push_back("--apply");
    Ran wet = run(args);
    ASSERT_EQ(wet.status, 0) << wet.err;
    EXPECT_NE(wet.out.find("Marked 5 record(s) canceled."), std::string::npos);
    // Record 1 was canceled before the run. It belongs in the state read back but not in the five
    // the program says it marked.
    std::vector<int> want = {1};
    want.insert(want.end(), kCleared.begin(), kCleared.end());
    EXPECT_EQ(canceled(h), want);
  }
}

TEST_F(StatementTest, TheWholeReportOfAFewRecords) {
  // The payee of record 3 holds the one-byte DOS codes 0x82 and 0x81, which the report must print
  // as UTF-8 é and ü. Its zero amount must appear without a minus sign, and record 5 has a
  // five-digit number and a seven-figure amount to try the column widths.
  make({deposit("1000.00", "11/01/24", "OPENING", true),
        check(101, "GAS CO", "45.10", "11/03/24", "U"),
        check(102, "CAF\x82 M\x81LLER", "0.00", "11/04/24", "F"),
        deposit("250.00", "11/10/24", "PAYROLL"),
        check(99999, "A PAYEE OF TWENTY-FIVE C", "1234567.89", "12/31/99", "Z")});
  file("s.csv", "Date,Amount,Check\n2024-11-05,-45.10,101\n2024-11-11,250.00,\n");
  Ran r = run({"statement", "CHECKS.DBF", "s.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kWholeReport) << r.out;
}

TEST_F(StatementTest, ReconciliationIsTheBalanceInquirysAfterTheMatches) {
  make(november());
  file("s.ofx", ofx1());
  // Without --apply the figures still treat the matches as canceled, so both deposits drop out and
  // checks 103 and 104 remain. The difference of -69.00 is the 66.00 the bank paid for check 103,
  // which the register still counts as outstanding at 60.00, plus the 3.00 service charge.
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx"});
  ASSERT_EQ(r.status, 0) << r.err;
  // 573.90 + 0.00 deposits - (60.00 + 20.00) checks = 493.90; the register says 562.90.
  for (const char* line :
       {"  statement ending balance            573.90  (as of 2024-11-30)\n",
        "  outstanding deposits                  0.00  (0)\n",
        "  outstanding checks                   80.00  (2, 1 paid for another amount)\n",
        "  current balance                     493.90\n",
        "  register balance                    562.90\n",
        "  difference                          -69.00\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  // A CSV statement gets the balance from --balance.
  file("s.csv", kCsvDebitCredit);
  // The option takes a decimal comma as well: 573,90 has to lead to the same current balance as
  // the 573.90 in the OFX file.
  Ran c = run({"statement", "CHECKS.DBF", "s.csv", "--balance", "573,90"});
  EXPECT_NE(c.out.find("  current balance                     493.90\n"), std::string::npos)
      << c.out;
}

TEST_F(StatementTest, PostingDateMustBeWithinTheWindow) {
  // The dates are seven days apart and the statement has no check column, so the date window alone
  // decides. The default window must be shorter than seven days, and --days 7 must include the
  // seventh day itself.
  make({check(9001, "CARD", "12.00", "11/01/24")});
  file("s.csv", "Date,Amount\n2024-11-08,-12.00\n");
  Ran near = run({"statement", "CHECKS.DBF", "s.csv"});
  EXPECT_NE(near.out.find("Matched (0):"), std::string::npos) << near.out;
  Ran wide = run({"statement", "CHECKS.DBF", "s.csv", "--days", "7"});
  EXPECT_NE(wide.out.find("Matched (1):"), std::string::npos) << wide.out;
}

TEST_F(StatementTest, ACheckNumberTheBankGivesIsNeverMatchedByAmountAlone) {
  // The bank's check 150 is not the register's 149, although amount and date agree.
  make({check(149, "SHOP", "30.00", "11/02/24")});
  file("s.csv", "Date,Amount,Check\n2024-11-03,-30.00,150\n");
  // Run with --apply so that a wrong match would show in the register and not only in the report.
  Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--apply"});
  EXPECT_NE(r.out.find("Matched (0):"), std::string::npos) << r.out;
  EXPECT_TRUE(canceled(h).empty());
}

TEST_F(StatementTest, ARegisterInUseIsRefusedAndLeftAlone) {
  make(november());
  file("s.ofx", ofx1());
  const std::string before = readAll(reg());
  h.rt->tables.use("CHECKS");  // as the console program holds it
  // The run has to fall between use() and close(). With the table already closed the command could
  // get the register, and this statement would have it mark five records.
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
  h.rt->tables.close();
  EXPECT_EQ(r.status, 2);  // trouble, not a problem in the data
  EXPECT_NE(r.err.find("in use"), std::string::npos) << r.err;
  EXPECT_EQ(readAll(reg()), before);
}

TEST_F(StatementTest, BadInputNamesFileAndLineAndWritesNothing) {
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  } cases[] = {
      {"date.csv", "Date,Amount\n2024-11-05,-45.10\n2024-13-40,-800.00\n",
       "date.csv: line 3: the date \"2024-13-40\" does not parse"},
      {"amount.csv", "Date,Amount\n2024-11-05,forty\n", "amount.csv: line 2: no amount"},
      {"quote.csv", "Date,Amount\n2024-11-05,\"-45.10\n", "quote.csv: line 2:"},
      {"columns.csv", "When,What\n2024-11-05,-45.10\n", "columns.csv: line 1: no date column"},
      {"empty.csv", "", "empty.csv: empty"},
      {"broken.ofx", "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><BANKMSGSRSV1>\n", "broken.ofx: "},
  };
  // Made once for all the cases, since none may change it. Damage done by one case would also fail
  // the comparisons of those after it.
  make(november());
  const std::string before = readAll(reg());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file(c.name, c.text);
    Ran r = run({"statement", "CHECKS.DBF", c.name, "--apply"});
    // Status 1 stands for a problem in the data. A register in use or a wrong command line gives
    // 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
    EXPECT_EQ(readAll(reg()), before);
  }
}

TEST_F(StatementTest, ARegisterDateThatDoesNotParseStopsTheWrite) {
  // Record 1 matches the statement in number, amount and date, so only the bad date in record 2,
  // which the statement does not concern, can hold the write back.
  make({check(101, "GAS CO", "45.10", "11/03/24"), deposit("250.00", "13/45/24")});
  file("s.csv", "Date,Amount,Check\n2024-11-05,-45.10,101\n");
  Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--apply"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("CHECKS.DBF: record 2: the date \"13/45/24\" does not parse"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(canceled(h).empty());
}

// Records the fast reading of the register does not take (a number that is not one, a sign,
// a leading zero, dates that do not parse, canceled or not, wanted or not): the whole report
// and every message, in record order.
TEST_F(StatementTest, OddRecordsAreReportedAsEver) {
  // Record 5 has a bad date but is canceled, so it needs no matching and no message is expected
  // for it. Record 8, numbered -1, is neither check nor deposit and appears in no list or sum.
  // Records 7 and 12 are canceled and meet statement items, which are then reported as already
  // cleared.
  make({check(101, "GAS CO", "45.10", "11/03/24"), check(102, "RENT", "800.00", "11/04/24"),
        deposit("250.00", "11/10/24"), check(103, "PHONE", "60.00", "13/45/24"),
        check(104, "LATE", "20.00", "13/45/24", "", true), check(105, "WATER", "30.00", "99/99/99"),
        check(106, "OLD", "15.00", "11/05/24", "", true), check(-1, "NEITHER", "1.00", "11/06/24"),
        check(107, "ZERO", "12.00", "11/07/24"), deposit("75.00", "11/20/24"),
        check(108, "SIGNED", "-5.00", "11/08/24"), deposit("40.00", "11/09/24", "", true)});
  std::string b = readAll(reg());
  dbf::Header hd =
      dbf::parseHeader(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), b.size(), "t");
  // File offset of a field in a record, with record numbers counted from 1: the header, then the
  // whole records before it, then the field's place within the record.
  auto at = [&](std::uint32_t recno, std::string_view name) -> std::size_t {
    for (const dbf::Field& f : hd.fields)
      if (f.name == name) return hd.headerLength + (recno - 1) * hd.recordLength + f.offset;
    return 0;
  };
  // Each replacement is exactly as wide as its field, 6 bytes for NO and 10 for AMT, because a
  // different length would shift all the records behind it. The first has a letter O in place of
  // the zero.
  b.replace(at(2, "NO"), 6, "   1O2");
  b.replace(at(3, "AMT"), 10, 10, '*');
  // Leading zeros are unusual but still a number, so record 9 must be read as 12.00 and listed
  // like any other check.
  b.replace(at(9, "AMT"), 10, "0000012.00");
  writeAll(reg(), b);
  file("s.csv",
       "Date,Amount,Check\n2024-11-05,-45.10,101\n2024-11-06,-30.00,105\n"
       "2024-11-07,-15.00,106\n2024-11-21,75.00,\n2024-11-10,40.00,\n2024-11-23,-9.99,\n");
  Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--balance", "1000.00"});
  EXPECT_EQ(r.status, 1) << r.err;  // records that cannot be read are problems in the data
  // Records 2, 3 and 8 are in no sum; record 5 counts in the register balance despite its date.
  // Outstanding checks are 60.00 + 30.00 + 12.00 - 5.00 = 97.00, as the negative check 108 counts
  // in favor of the account. The difference is 903.00 + 62.10 = 965.10, and taking away the
  // unmatched -30.00 and -9.99 leaves 1005.09 unexplained.
  EXPECT_EQ(r.out,
            "Ending balance 1000.00 (given with --balance)\n"
            "Matched (2):\n"
            "  record      1  check    101  11/03/24       -45.10  GAS CO\n"
            "      = line 2     2024-11-05       -45.10  check 101\n"
            "  record     10  deposit       11/20/24        75.00  ** DEPOSIT **\n"
            "      = line 5     2024-11-21        75.00\n"
            "\n"
            "Already cleared (2):\n"
            "  line 4     2024-11-07       -15.00  check 106  (already canceled: record 7)\n"
            "  line 6     2024-11-10        40.00  (already canceled: record 12)\n"
            "  (2 by a record the register holds canceled)\n"
            "\n"
            "Statement items not in the register (2):\n"
            "  line 3     2024-11-06       -30.00  check 105\n"
            "  line 7     2024-11-23        -9.99\n"
            "\n"
            "Register items not on the statement:\n"
            "  record      4  check    103  13/45/24       -60.00  PHONE\n"
            "  record      6  check    105  99/99/99       -30.00  WATER\n"
            "  record      9  check    107  11/07/24       -12.00  ZERO\n"
            "  record     11  check    108  11/08/24         5.00  SIGNED\n"
            "\n"
            "Reconciliation (as when the matched items are canceled):\n"
            "  statement ending balance           1000.00\n"
            "  outstanding deposits                  0.00  (0)\n"
            "  outstanding checks                   97.00  (4)\n"
            "  current balance                     903.00\n"
            "  register balance                    -62.10\n"
            "  difference                          965.10\n"
            "  the difference: -39.99 in 2 statement item(s) not in the register (fees, "
            "interest); 1005.09 not explained by this statement's items\n"
            "\n"
            "Would mark 2 record(s) canceled; nothing written (--apply writes them).\n")
      << r.out;
  const std::string messages =
      "CHECKS.DBF: record 2: NO is not a number\n"
      "CHECKS.DBF: record 3: AMT is not a number\n"
      "CHECKS.DBF: record 4: the date \"13/45/24\" does not parse; it cannot be matched by date\n"
      "CHECKS.DBF: record 6: the date \"99/99/99\" does not parse; it cannot be matched by date\n";
  EXPECT_EQ(r.err, messages) << r.err;
  // The messages must be the same as in the dry run, followed by one line that refuses the write,
  // although records 1 and 10 have matches.
  Ran w = run({"statement", "CHECKS.DBF", "s.csv", "--apply"});
  EXPECT_EQ(w.status, 1);
  EXPECT_EQ(
      w.err,
      messages + "zorbix statement: CHECKS.DBF: records that cannot be read; nothing written\n")
      << w.err;
  // Compared with the edited bytes, so the refused run must also leave the odd fields as they were
  // and not tidy them.
  EXPECT_EQ(readAll(reg()), b);
}

// The listing's record numbers across hundreds (each written from its hundred's text).
TEST_F(StatementTest, RecordNumbersAcrossHundredsAreListedWhole) {
  std::vector<Rec> recs;
  // Check number and record number are the same here, so a wrong record number shows beside the
  // right check number. All records start canceled, which keeps them out of the listing.
  for (int i = 1; i <= 1210; ++i) recs.push_back(check(i, "P", "1.00", "11/03/24", "", true));
  // These are reopened: numbers on both sides of a change of hundred or of digit count. Record 101
  // is open as well but is matched by the statement, so it is missing from the expected list
  // below.
  for (int i : {9, 10, 99, 100, 101, 199, 200, 1000, 1209}) recs[std::size_t(i - 1)].can = false;
  make(recs);
  file("s.csv", "Date,Amount,Check\n2024-11-05,-1.00,101\n");
  Ran r = run({"statement", "CHECKS.DBF", "s.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string listed;
  for (int i : {9, 10, 99, 100, 199, 200, 1000, 1209}) {
    char line[80];
    std::snprintf(line, sizeof line, "  record %6d  check %6d  11/03/24        -1.00  P\n", i, i);
    listed += line;
  }
  // The heading in front and the blank line behind pin the list down at both ends, so an extra or
  // missing record fails the test too.
  EXPECT_NE(r.out.find("Register items not on the statement:\n" + listed + "\n"), std::string::npos)
      << r.out;
}

TEST_F(StatementTest, UsageErrors) {
  // The register is empty and the statement has only its heading, so neither gives rise to a data
  // error and the arguments alone decide.
  make({});
  file("s.csv", "Date,Amount\n");
  // The first element spells out its type because the compiler cannot deduce one from the bare
  // inner braces. It is also the case with the statement file left out; the others each add one
  // option that is unknown or has an unusable value.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"statement", "CHECKS.DBF"},
        {"statement", "CHECKS.DBF", "s.csv", "--days", "soon"},
        {"statement", "CHECKS.DBF", "s.csv", "--colour"},
        {"statement", "CHECKS.DBF", "s.csv", "--columns", "when=Date"},
        {"statement", "CHECKS.DBF", "s.csv", "--balance", "lots"}}) {
    Ran r = run(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_NE(r.err.find("Try 'zorbix statement --help'"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace zx::test
