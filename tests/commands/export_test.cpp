// The register for other tools: CSV (RFC 4180), QIF and a journal hledger and Ledger read.
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>

#include "register/conventions.h"
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

// Runs the export command as a separate process on registers made by the tests, and compares its
// CSV, QIF and journal text, its messages and its exit status with what is expected. In the usual
// path, make stores records as CHECKS.DBF, run starts the program in that folder, and the returned
// Ran is examined. Four records shared by the basic format tests cover a cleared deposit, a payee
// that needs quoting, and years on both sides of the century. Further helpers read a journal back,
// with hledger where it is installed, and turn printed balances into cents for comparison.
std::vector<Rec> small() {
  return {deposit("1000.00", "11/01/24", "PAYROLL", true),
          check(101, "SMITH, \"DOC\" JONES", "45.10", "11/03/24", "Z"),
          check(9001, "BANK", "3.00", "12/31/68", "B"),
          check(102, "CORNER SHOP", "12.34", "01/02/99", "GIFTS")};
}

using ExportTest = CommandTest;

TEST_F(ExportTest, CsvIsRfc4180WithSignedAmounts) {
  make(small());
  Ran r = run({"export", "CHECKS.DBF"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Two-digit years fall in two centuries: 68 is written as 2068 and 99 as 1999. The deposit keeps
  // its sign and has an empty check cell; a check is negated, so 45.10 becomes -45.10. The payee
  // with a comma and quotes is enclosed in quotes, with its own quotes doubled.
  EXPECT_EQ(r.out,
            "record,check,date,payee,memo,amount,cleared\r\n"
            "1,,2024-11-01,** DEPOSIT **,PAYROLL,1000.00,yes\r\n"
            "2,101,2024-11-03,\"SMITH, \"\"DOC\"\" JONES\",Z,-45.10,no\r\n"
            "3,9001,2068-12-31,BANK,B,-3.00,no\r\n"
            "4,102,1999-01-02,CORNER SHOP,GIFTS,-12.34,no\r\n");
}

TEST_F(ExportTest, TheRecordNumberCountsUpThroughEveryCarry) {
  // The writer counts the number up from the one before: 9 to 10, 99 to 100, 999 to 1000.
  std::vector<Rec> records;
  // The check number equals the record number here, but only the record column is compared below.
  for (int i = 1; i <= 1001; ++i) records.push_back(check(i, "P", "1.00", "11/03/24", "Z"));
  make(records);
  Ran r = run({"export", "CHECKS.DBF"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream rows(r.out);
  std::string row;
  std::getline(rows, row);  // the heading
  for (int i = 1; i <= 1001; ++i) {
    ASSERT_TRUE(std::getline(rows, row)) << i;
    // The row still ends in CR, since getline removes only the LF; cutting at the first comma
    // keeps that out of the compare.
    ASSERT_EQ(row.substr(0, row.find(',')), std::to_string(i)) << row;
  }
}

// A \x escape takes in every hex digit that follows it, so the letters after each one matter: a
// blank, L and H end these, where an A to F would have become part of the byte.
TEST_F(ExportTest, CodePage437IsWrittenAsUtf8) {
  // A payee long enough for the fast path, with letters of the code page and a box character.
  make({check(101, "CAF\x82 M\x81LLER & S\x94HNE \xC4\xB3", "1.00", "11/03/24", "\x9B")});
  Ran r = run({"export", "CHECKS.DBF"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(",CAF\u00E9 M\u00FCLLER & S\u00F6HNE \u2500\u2502,\u00A2,-1.00,no"),
            std::string::npos)
      << r.out;
}

TEST_F(ExportTest, Qif) {
  make(small());
  Ran r = run({"export", "CHECKS.DBF", "--format", "qif"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The L line follows the memo's key: Z gives medical and B gives bank charges, while GIFTS
  // matches no key and falls to other. A deposit is income. It has no N line, and C* appears only
  // on the cleared record.
  EXPECT_EQ(r.out,
            "!Type:Bank\n"
            "D11/01/2024\nT1000.00\nP** DEPOSIT **\nMPAYROLL\nLincome\nC*\n^\n"
            "D11/03/2024\nT-45.10\nN101\nPSMITH, \"DOC\" JONES\nMZ\nLmedical\n^\n"
            "D12/31/2068\nT-3.00\nN9001\nPBANK\nMB\nLbank charges\n^\n"
            "D01/02/1999\nT-12.34\nN102\nPCORNER SHOP\nMGIFTS\nLother\n^\n");
  // Money moved to the user's own accounts is a transfer.
  make({check(9002, "VISA", "20.00", "11/05/24", " p "),
        check(103, "ATM", "40.00", "11/06/24", "$")});
  Ran transfers = run({"export", "CHECKS.DBF", "--format", "qif"});
  // The memo is written without its blanks, and its key is found in spite of them and of the lower
  // case. The brackets around the category are how QIF marks a transfer to another account.
  EXPECT_NE(transfers.out.find("PVISA\nMp\nL[credit card]\n^\n"), std::string::npos)
      << transfers.out;
  EXPECT_NE(transfers.out.find("PATM\nM$\nL[cash]\n^\n"), std::string::npos) << transfers.out;
}

TEST_F(ExportTest, LedgerJournalWithMemoKeyAccounts) {
  make(small());
  Ran r = run({"export", "CHECKS.DBF", "--format", "ledger", "--account", "assets:bank:first"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The two postings of a transaction cancel out: the check of 45.10 adds 45.10 to the expense and
  // -45.10 to the account named by --account. The star after the first date is the cleared mark,
  // not part of the payee, whose own stars are dropped for a plain deposit.
  EXPECT_EQ(r.out,
            "2024-11-01 * DEPOSIT\n    ; PAYROLL\n"
            "    income  $-1000.00\n    assets:bank:first  $1000.00\n\n"
            "2024-11-03 (101) SMITH, \"DOC\" JONES\n    ; Z\n"
            "    expenses:medical  $45.10\n    assets:bank:first  $-45.10\n\n"
            "2068-12-31 (9001) BANK\n    ; B\n"
            "    expenses:bank charges  $3.00\n    assets:bank:first  $-3.00\n\n"
            "1999-01-02 (102) CORNER SHOP\n    ; GIFTS\n"
            "    expenses:other  $12.34\n    assets:bank:first  $-12.34\n\n");
}

TEST_F(ExportTest, HledgerReadsTheJournalBack) {
  // The shell returns a nonzero status when it finds no hledger, so the test is skipped there, not
  // failed.
  if (std::system("hledger --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no hledger";
  make(small());
  Ran r = run({"export", "CHECKS.DBF", "--format", "ledger"});
  ASSERT_EQ(r.status, 0) << r.err;
  writeAll(dir() / "j.journal", r.out);
  // Errors are sent to the same file as the balance, so the assertion below can show why hledger
  // refused the journal.
  const std::string cmd = "hledger -f '" + (dir() / "j.journal").string() +
                          "' balance assets:checking --flat --no-total > '" +
                          (dir() / "bal.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << readAll(dir() / "bal.txt");
  // 1000.00 - 45.10 - 3.00 - 12.34
  EXPECT_NE(readAll(dir() / "bal.txt").find("$939.56  assets:checking"), std::string::npos)
      << readAll(dir() / "bal.txt");
}

TEST_F(ExportTest, TheMemoKeysAreTheKeysOfTheTableUnderTheForms) {
  std::string table;
  for (std::string_view line : reg::kMemoKeyTable) table += std::string(line) + "\n";
  std::set<char> shown;
  // The key is the character just before " - ". It counts only when a blank, a line end or the
  // start of the table precedes it, so the last letter of a longer word is not taken for a key.
  for (std::size_t at = table.find(" - "); at != std::string::npos; at = table.find(" - ", at + 1))
    if (at < 2 || table[at - 2] == ' ' || table[at - 2] == '\n') shown.insert(table[at - 1]);
  std::set<char> keys;
  for (const reg::MemoKey& k : reg::kMemoKeys) keys.insert(k.key);
  // Comparing sets makes a key missing on either side fail, whatever the order of the two tables.
  EXPECT_EQ(keys, shown);
  // These are pointers, so both spellings must lead to the same table entry, not merely to equal
  // contents.
  EXPECT_EQ(reg::memoKey(" z  "), reg::memoKey("Z"));
  EXPECT_EQ(reg::memoKey("ZZ"), nullptr);
  EXPECT_EQ(reg::memoKey("   "), nullptr);
}

TEST_F(ExportTest, EachMemoIsTheAccountAndCategoryOfItsKey) {
  // The account is what the journal posts to, the category what the QIF L line holds. The length
  // given with "Z\0" keeps its zero byte in the memo; unlike the blanks around d, that byte stops
  // the text from being a key.
  struct Case {
    std::string memo;
    const char* account;
    const char* category;
  } cases[] = {
      {"Z", "expenses:medical", "medical"},
      {" d  ", "expenses:dues and publications", "dues and publications"},
      {"p", "liabilities:credit card", "[credit card]"},
      {"$", "assets:cash", "[cash]"},
      {"ZZ", "expenses:other", "other"},
      {"Q", "expenses:other", "other"},
      {"", "expenses:other", "other"},
      {std::string("Z\0", 2), "expenses:other", "other"},
      {"\x9B", "expenses:other", "other"},
  };
  std::vector<Rec> recs;
  for (const Case& c : cases) recs.push_back(check(101, "SHOP", "1.00", "11/03/24", c.memo));
  // The memo Z on a deposit shows that its key is not used: income is expected, not medical.
  recs.push_back(deposit("5.00", "11/04/24", "Z"));
  make(recs);
  Ran ledger = run({"export", "CHECKS.DBF", "--format", "ledger"});
  Ran qif = run({"export", "CHECKS.DBF", "--format", "qif"});
  std::string accounts, categories;
  // Indented lines are either a memo, which starts with a semicolon, or a posting. Skipping memos
  // and the bank's own postings leaves one account per transaction; at + 5 steps over the line end
  // and four blanks, and the name stops at the two blanks before the dollar sign.
  for (std::size_t at = ledger.out.find("\n    "); at != std::string::npos;
       at = ledger.out.find("\n    ", at + 1))
    if (ledger.out.compare(at + 5, 1, ";") != 0 &&
        ledger.out.compare(at + 5, 15, "assets:checking") != 0)
      accounts += ledger.out.substr(at + 5, ledger.out.find("  $", at) - at - 5) + "|";
  // The search for the end of the line starts at at + 1 because at is itself a line end; starting
  // there would find it again.
  for (std::size_t at = qif.out.find("\nL"); at != std::string::npos;
       at = qif.out.find("\nL", at + 1))
    categories += qif.out.substr(at + 2, qif.out.find('\n', at + 1) - at - 2) + "|";
  std::string wantAccounts, wantCategories;
  for (const Case& c : cases) wantAccounts += std::string(c.account) + "|";
  for (const Case& c : cases) wantCategories += std::string(c.category) + "|";
  // Joined in record order, so an account that is missing, extra or out of place fails the
  // compare, not only a wrong name.
  EXPECT_EQ(accounts, wantAccounts + "income|") << ledger.out;
  EXPECT_EQ(categories, wantCategories + "income|") << qif.out;
}

// The kinds of record, by NO, as every reader of the register takes them.
TEST(RecordKinds, ByTheCheckNumber) {
  // A negative number is a kind of its own, yet it takes money out as a check does; only zero
  // brings money in.
  struct Case {
    std::int64_t no;
    reg::RecordKind kind;
    bool out;  // money out
  } cases[] = {
      {0, reg::RecordKind::kDeposit, false},
      {1, reg::RecordKind::kCheck, true},
      {999999, reg::RecordKind::kCheck, true},
      {-5, reg::RecordKind::kNegativeNumber, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reg::recordKind(c.no), c.kind) << c.no;
    EXPECT_EQ(reg::takesMoneyOut(reg::recordKind(c.no)), c.out) << c.no;
  }
}

// Text a spreadsheet would run as a formula gets a leading apostrophe; numbers never do.
TEST_F(ExportTest, CsvTextThatASpreadsheetWouldRunIsNeutralised) {
  // The four leading characters =, +, - and @ each occur. A=B has its sign inside the text and
  // must stay unmarked, and the blanks before =1 must not hide it.
  make({check(101, "=HYPERLINK(\"http://x\")", "1.00", "11/03/24", "+1"),
        check(102, "-2+3", "2.00", "11/03/24", "@SUM(A1)"),
        check(103, "  =1, 2", "3.00", "11/03/24", "A=B"),
        check(-5, "FEE", "-4.00", "11/03/24", "-")});
  Ran safe = run({"export", "CHECKS.DBF"});
  ASSERT_EQ(safe.status, 0) << safe.err;
  // The check number -5 and the negative amounts stay bare although they start with a minus.
  // Record 4 is stored as -4.00 and negated like any money out, which gives 4.00.
  EXPECT_EQ(safe.out,
            "record,check,date,payee,memo,amount,cleared\r\n"
            "1,101,2024-11-03,\"'=HYPERLINK(\"\"http://x\"\")\",'+1,-1.00,no\r\n"
            "2,102,2024-11-03,'-2+3,'@SUM(A1),-2.00,no\r\n"
            "3,103,2024-11-03,\"'=1, 2\",A=B,-3.00,no\r\n"
            "4,-5,2024-11-03,FEE,'-,4.00,no\r\n");
  Ran raw = run({"export", "CHECKS.DBF", "--raw-text"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  // Raw text drops the apostrophes but not the CSV quoting: a payee with a comma is still
  // enclosed, now with its leading blanks.
  EXPECT_NE(raw.out.find("\r\n1,101,2024-11-03,\"=HYPERLINK(\"\"http://x\"\")\",+1,-1.00,no\r\n"
                         "2,102,2024-11-03,-2+3,@SUM(A1),-2.00,no\r\n"
                         "3,103,2024-11-03,\"  =1, 2\",A=B,-3.00,no\r\n"),
            std::string::npos)
      << raw.out;
  // With QIF the option is a usage error, not something silently ignored.
  EXPECT_EQ(run({"export", "CHECKS.DBF", "--format", "qif", "--raw-text"}).status, 2);
  // Raw is the stored text decoded: leading blanks and a TAB as they are (the padding dropped).
  make({check(106, "  LEAD", "1.00", "11/03/24", "A\tB")});
  Ran stored = run({"export", "CHECKS.DBF", "--raw-text"});
  EXPECT_NE(stored.out.find("\r\n1,106,2024-11-03,  LEAD,A\tB,-1.00,no\r\n"), std::string::npos)
      << stored.out;
}

// A journal with text beyond ASCII names the locale that reads it when the user's is not UTF-8;
// in a UTF-8 locale, or with ASCII text only, nothing is said.
TEST_F(ExportTest, AJournalBeyondAsciiNamesTheLocaleItNeeds) {
  // told is whether the message naming a locale is expected. The members with defaults let a row
  // state only what it changes.
  struct Case {
    const char* lang;
    const char* payee;
    bool told;
    const char* memo = "";
    const char* account = "assets:checking";
    const char* date = "11/03/24";
  } cases[] = {
      {"C", "CAF\x82", true},  // code page 437's e acute
      {"", "CAF\x82", true},
      {"en_US.UTF-8", "CAF\x82", false},
      {"C", "CAFE", false},
      // Text written by its general path that stays ASCII, and text that does not.
      {"C", "CAFE; BAR", false},
      {"C", "\x01 SMILE", true},      // the control byte's glyph
      {"C", "CAFE", true, "\tNOTE"},  // the same
      {"C", "CAFE", true, "CR\x8AME"},
      // The bank's name, in the journal only when a transaction is.
      {"C", "CAFE", true, "", "assets:caf\xC3\xA9"},
      {"C", "CAFE", false, "", "assets:caf\xC3\xA9", "13/45/24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.payee + " " + c.memo + " " + c.account);
    make({check(101, c.payee, "1.00", c.date, c.memo)});
    const std::string program = std::string(ZX_BINARY_DIR) + "/zorbix";
    // The environment is changed in the forked child, so this process keeps its own. LC_ALL and
    // LC_CTYPE both outrank LANG, and either one left set would decide the locale in place of the
    // case's value.
    Ran r = inChild(dir(), [&] {
      ::unsetenv("LC_ALL");
      ::unsetenv("LC_CTYPE");
      ::setenv("LANG", c.lang, 1);
      ::execl(program.c_str(), program.c_str(), "export", "CHECKS.DBF", "--format", "ledger",
              "--account", c.account, static_cast<char*>(nullptr));
      // Reached only if execl fails, since a successful call does not return; the status check
      // below then fails, as it expects 0 or 1.
      return 127;
    });
    // The date 13/45/24 leaves out the only record, which gives status 1 and a journal without the
    // account name, hence no message. The string_view makes this a compare of text, not of
    // addresses.
    EXPECT_EQ(r.status, std::string_view(c.date) == "11/03/24" ? 0 : 1) << r.err;
    EXPECT_EQ(r.err.find("LC_ALL=C.UTF-8") != std::string::npos, c.told) << r.err;
  }
}

// Reads `journal` with hledger: "CODE|DESCRIPTION" of each transaction, in order.
std::vector<std::string> hledgerTransactions(const std::filesystem::path& journal) {
  const std::filesystem::path out = journal.parent_path() / "print.csv";
  const std::string cmd =
      "hledger -f '" + journal.string() + "' print -O csv > '" + out.string() + "' 2>&1";
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning a
  // vector cannot do.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << readAll(out);
  // "txnidx","date","date2","status","code","description",...: two rows a transaction.
  std::vector<std::string> found;
  std::istringstream in(readAll(out));
  std::string line, last;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    // Each turn starts on a cell's opening quote. A doubled quote adds one quote to the cell and a
    // single one ends it: in "1","x" the first cell closes at index 2, and at += 2 lands on the
    // next opening quote at 4.
    for (std::size_t at = 0; at < line.size();) {
      std::string cell;
      for (++at; at < line.size(); ++at) {
        if (line[at] == '"' && at + 1 < line.size() && line[at + 1] == '"')
          cell += '"', ++at;
        else if (line[at] == '"')
          break;
        else
          cell += line[at];
      }
      cells.push_back(cell);
      at += 2;  // the closing quote and the comma
    }
    // Both rows of a transaction carry the same index in their first cell, so only the first row
    // of each is kept. The code and description are cells 4 and 5, which is why at least six are
    // needed.
    if (cells.size() > 5 && cells[0] != last) found.push_back(cells[4] + "|" + cells[5]);
    if (!cells.empty()) last = cells[0];
  }
  return found;
}

TEST_F(ExportTest, TheJournalKeepsThePayeeAsStored) {
  make({Rec{0, "*STAR* MARKET", "1.00", "11/01/24", "", false},
        Rec{0, "(NOT A CODE) CO", "2.00", "11/02/24", "", true},
        Rec{0, "!BANG", "3.00", "11/03/24", "", false},
        check(101, "(NOT A CODE) CO", "4.00", "11/04/24"),
        check(102, "*STAR* MARKET*", "5.00", "11/05/24"),
        check(103, "A;B  C | D #E", "6.00", "11/06/24"), check(104, "", "7.00", "11/07/24"),
        Rec{0, " ** DEPOSIT ** REFUND", "8.00", "11/08/24", "", false},
        deposit("9.00", "11/09/24")});
  Ran r = run({"export", "CHECKS.DBF", "--format", "ledger"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The empty () fills the place of the code where a payee without a number could be misread:
  // *STAR* would otherwise look cleared and (NOT A CODE) would become the code. A numbered check
  // needs no such filler. The semicolon turns into a comma because it could start a comment, and
  // an empty payee leaves no blank at the line's end.
  for (const char* line :
       {"2024-11-01 () *STAR* MARKET\n", "2024-11-02 * () (NOT A CODE) CO\n",
        "2024-11-03 () !BANG\n", "2024-11-04 (101) (NOT A CODE) CO\n",
        "2024-11-05 (102) *STAR* MARKET*\n", "2024-11-06 (103) A,B  C | D #E\n",
        "2024-11-07 (104)\n", "2024-11-08 () ** DEPOSIT ** REFUND\n", "2024-11-09 DEPOSIT\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  if (std::system("hledger --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no hledger";
  writeAll(dir() / "j.journal", r.out);
  // The extra parentheses around the vector keep the macro from splitting its list at the commas.
  EXPECT_EQ(
      hledgerTransactions(dir() / "j.journal"),
      (std::vector<std::string>{"|*STAR* MARKET", "|(NOT A CODE) CO", "|!BANG",
                                "101|(NOT A CODE) CO", "102|*STAR* MARKET*", "103|A,B  C | D #E",
                                "104|", "|** DEPOSIT ** REFUND", "|DEPOSIT"}));
}

// The balance of the register's bank account in a journal: hledger's, or summed here when
// hledger is not installed.
std::int64_t journalBalance(const std::filesystem::path& journal) {
  if (std::system("hledger --version >/dev/null 2>&1") == 0) {
    const std::filesystem::path out = journal.parent_path() / "bal.txt";
    const std::string cmd = "hledger -f '" + journal.string() +
                            "' balance assets:checking --flat --no-total -O csv > '" +
                            out.string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << readAll(out);
    const std::string text = readAll(out);  // "account","balance" / "assets:checking","$946.90"
    const std::size_t at = text.find("\"assets:checking\",\"$");
    EXPECT_NE(at, std::string::npos) << text;
    // The text searched for is 20 characters long, so the number starts right after the dollar
    // sign, and stod stops at the closing quote. Rounding matters because an amount times 100 may
    // fall just under the whole cent in binary, and a plain cast would then lose one.
    return at == std::string::npos ? 0 : std::llround(std::stod(text.substr(at + 20)) * 100);
  }
  std::int64_t cents = 0;
  std::istringstream in(readAll(journal));
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("    assets:checking  $"))
      cents += std::llround(std::stod(line.substr(22)) * 100);
  return cents;
}

// The label may end before the padding, as stod skips leading blanks and stops after the number. A
// missing label fails the test and yields 0, so the caller can go on.
std::int64_t centsAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  EXPECT_NE(at, std::string::npos) << label << "\n" << text;
  return at == std::string::npos ? 0
                                 : std::llround(std::stod(text.substr(at + label.size())) * 100);
}

// A negative check number is neither a check nor a deposit for the balance: the export writes
// the record as a charge and names what that and the records left out make of the balance.
TEST_F(ExportTest, TheJournalBalanceAgreesWithTheStatementsOrTheDifferenceIsNamed) {
  make({deposit("1000.00", "11/01/24", "PAYROLL", true), check(101, "GAS", "45.10", "11/03/24"),
        check(-5, "ODD", "3.00", "11/04/24"), check(102, "SHOP", "12.34", "02/30/24"),
        check(103, "PHONE", "5.00", "11/05/24"), check(-6, "ODDER", "1.00", "02/31/24")});
  // A heading without rows is enough, since the statement is run only for the register balance it
  // prints.
  file("s.csv", "Date,Amount\n");
  Ran st = run({"statement", "CHECKS.DBF", "s.csv", "--balance", "0.00"});
  ASSERT_EQ(st.status, 1) << st.err;  // record 4's date
  const std::int64_t registerBalance = centsAfter(st.out, "register balance");
  // Record 4 counts here in spite of its date, while the negative numbers -5 and -6 do not.
  EXPECT_EQ(registerBalance, 93756);  // 1000.00 - 45.10 - 12.34 - 5.00

  Ran r = run({"export", "CHECKS.DBF", "--format", "ledger"});
  EXPECT_EQ(r.status, 1) << r.err;  // record 4 left out
  EXPECT_NE(r.err.find("CHECKS.DBF: record 3: the check number -5 is negative: exported as a "
                       "charge (-3.00), which the balance inquiry and statement leave out"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("2024-11-04 (-5) ODD\n"), std::string::npos) << r.out;
  writeAll(dir() / "j.journal", r.out);
  const std::int64_t exported = journalBalance(dir() / "j.journal");
  // The export does the opposite with both: -5 is a charge of 3.00, and the 12.34 of record 4 is
  // left out with its date.
  EXPECT_EQ(exported, 94690);  // 1000.00 - 45.10 - 3.00 - 5.00
  // The difference is 946.90 - 937.56 = 9.34, that is 12.34 not taken out less the 3.00 charged.
  // The message must state it with the same sign.
  EXPECT_EQ(exported - registerBalance,
            centsAfter(r.err,
                       "CHECKS.DBF: the exported balance differs from the register "
                       "balance of the balance inquiry and statement by "))
      << r.err;
  for (const char* format : {"csv", "qif"}) {
    Ran other = run({"export", "CHECKS.DBF", "--format", format});
    // Record 6 is in neither balance, having both a negative number and a bad date, so it is
    // counted in neither figure of the message.
    EXPECT_NE(other.err.find("by 9.34 (1 record with a negative check number, 1 left out)"),
              std::string::npos)
        << other.err;
  }
}

TEST_F(ExportTest, RecordsWhoseDateDoesNotParseAreNamedNotGuessed) {
  // February 30 has the right form but is no day of the calendar; the empty date is the other way
  // to fail.
  make({check(101, "A", "1.00", "11/03/24"), check(102, "B", "2.00", "02/30/24"),
        check(103, "C", "3.00", ""), check(104, "D", "4.00", "11/04/24")});
  for (const char* format : {"csv", "qif", "ledger"}) {
    Ran r = run({"export", "CHECKS.DBF", "--format", format});
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_NE(r.err.find("CHECKS.DBF: record 2 left out: the date \"02/30/24\" does not parse"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("record 3 left out"), std::string::npos) << r.err;
    // Each amount stands for its record: -2.00 must be absent in every format, and -4.00 shows
    // that the export goes on after the records it leaves out.
    EXPECT_EQ(r.out.find("-2.00"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-4.00"), std::string::npos) << r.out;
  }
}

TEST_F(ExportTest, DamagedOrMissingRegisterAndUsage) {
  make(small());
  std::string bytes = readAll(reg());
  // In a DBF header the record count is a little-endian number starting at byte 4, so the file now
  // claims nine records while holding four.
  bytes[4] = 9;  // a count the file cannot hold
  writeAll(dir() / "BROKEN.DBF", bytes);
  Ran broken = run({"export", "BROKEN.DBF"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("BROKEN.DBF: Table file is damaged"), std::string::npos) << broken.err;
  // The damage must be found before anything is written, or a reader of the output would get a
  // bare heading or part of the register.
  EXPECT_EQ(broken.out, "");
  Ran missing = run({"export", "NONE.DBF"});
  EXPECT_EQ(missing.status, 2);  // trouble, not a problem in the data
  EXPECT_NE(missing.err.find("NONE.DBF: No such file or directory"), std::string::npos)
      << missing.err;
  EXPECT_EQ(run({"export", "CHECKS.DBF", "--format", "xml"}).status, 2);
  // A semicolon starts a comment in a journal, so an account name holding one is refused as a
  // usage error.
  EXPECT_EQ(run({"export", "CHECKS.DBF", "--format", "ledger", "--account", "a;b"}).status, 2);
  EXPECT_EQ(run({"export"}).status, 2);
}

}  // namespace
}  // namespace zx::test
