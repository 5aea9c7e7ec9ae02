// The statement reader on files in the shapes banks send: CSV layouts with summary rows, status
// columns and day-first dates, OFX with pending lists, elements out of order, several accounts,
// a refused request; the choices it remembers; the files it refuses before parsing them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "app/cli.h"
#include "app/commands/statement_file.h"
#include "tests/commands/commands_support.h"

namespace zx::cmd {
namespace {

namespace fs = std::filesystem;

// Keeps choices in a map in place of the register's database. One object handed to two reads plays
// the part of two runs of the program.
class FakeMemory : public StatementMemory {
 public:
  std::optional<std::string> recall(std::string_view topic, std::string_view key) override {
    auto f = kept.find({std::string(topic), std::string(key)});
    // Nothing remembered is nullopt, which differs from a remembered value that is empty.
    if (f == kept.end()) return std::nullopt;
    return f->second;
  }
  void remember(std::string_view topic, std::string_view key, std::string_view value) override {
    // Assigning through the index replaces an earlier choice for the same topic and key.
    kept[{std::string(topic), std::string(key)}] = std::string(value);
  }
  std::map<std::pair<std::string, std::string>, std::string> kept;
};

// The outcome of one read: st is empty if readStatement threw, and err may hold text in either
// case.
struct Read {
  std::optional<Statement> st;
  std::string err;  // standard error, and the failure's message
};

class StatementReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() /
           ("zx_reader_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a directory under the same name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before the path is returned. Binary mode keeps them exactly as given.
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }

  Read read(const fs::path& path, const ReadOptions& options = {}) {
    Read r;
    ::testing::internal::CaptureStderr();
    // The exception is caught here so that the capture is ended on both paths; googletest allows
    // only one capture of standard error at a time.
    try {
      r.st = readStatement(path, options);
    } catch (const std::exception& e) {
      r.err = e.what();
    }
    // What was printed comes first and the failure's message after it, so a test can look for
    // either in one string.
    r.err = ::testing::internal::GetCapturedStderr() + r.err;
    return r;
  }
  Read read(const std::string& name, const std::string& text, const ReadOptions& options = {}) {
    return read(write(name, text), options);
  }

  static std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
  }

  fs::path dir_;
};

const cli::Day kNov5 = cli::dayNumber(2024, 11, 5);

// ---- CSV ----

TEST_F(StatementReader, BankLayoutsFindTheirColumnsAndPassOverWhatIsNoTransaction) {
  struct Case {
    const char* name;
    std::string text;
    // Amounts are whole cents with the sign kept. The semicolon file uses a decimal comma, so
    // "1.250,00" there and "1,250.00" in summary.csv both come to 125000.
    std::vector<std::int64_t> cents;
    // A number may come from a column or from the text: "CHK #101" gives 101. The slip number 7781
    // of a deposit is kept as well; telling it from a check is left to the matching.
    std::vector<std::optional<std::int64_t>> checks;
    // Where there is no column for a description, as in kind.csv, the Type column supplies the
    // text.
    std::vector<std::string> descriptions;
    std::vector<std::string> passedOver;  // "line N: " of each warning
  } cases[] = {
      {"chase.csv",
       "Details,Posting Date,Description,Amount,Type,Balance,Check or Slip #\n"
       "DEBIT,11/05/2024,\"GAS CO\",-45.10,DEBIT_CARD,954.90,\n"
       "CHECK,11/06/2024,CHECK 102,-800.00,CHECK_PAID,154.90,102\n"
       "DSLIP,11/21/2024,DEPOSIT,250.00,DEPOSIT,404.90,7781\n",
       {-4510, -80000, 25000},
       {std::nullopt, 102, 7781},
       {"GAS CO", "CHECK 102", "DEPOSIT"},
       {}},
      {"summary.csv",
       "Description,,Summary Amt.\n"
       "Beginning balance as of 11/01/2024,,\"1,000.00\"\n"
       "Total credits,,\"250.00\"\n"
       "\n"
       "Date,Description,Amount,Running Bal.\n"
       "11/01/2024,Beginning balance as of 11/01/2024,,\"1,000.00\"\n"
       "11/05/2024,\"CHK #101\",\"-45.10\",\"954.90\"\n"
       "11/21/2024,PAYROLL,\"1,250.00\",\"2,204.90\"\n"
       "11/30/2024,Ending balance as of 11/30/2024,,\"2,204.90\"\n",
       {-4510, 125000},
       {101, std::nullopt},
       {"CHK #101", "PAYROLL"},
       {"line 1: ", "line 2: ", "line 3: ", "line 6: ", "line 9: "}},
      {"sparkasse.csv",
       "Kontonummer;1234\n"
       "Buchungstag;Valuta;Buchungstext;Verwendungszweck;Betrag\n"
       "05.11.2024;06.11.2024;LASTSCHRIFT;Miete November;-800,00\n"
       "21.11.2024;21.11.2024;GUTSCHRIFT;Gehalt;1.250,00\n",
       {-80000, 125000},
       {std::nullopt, std::nullopt},
       {"Miete November", "Gehalt"},
       {"line 1: "}},
      {"kind.csv",
       "Date,Type,Amount\n2024-11-05,ATM WITHDRAWAL,-60.00\n",
       {-6000},
       {std::nullopt},
       {"ATM WITHDRAWAL"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = read(c.name, c.text);
    ASSERT_TRUE(r.st) << r.err;
    ASSERT_EQ(r.st->items.size(), c.cents.size());
    for (std::size_t i = 0; i < c.cents.size(); ++i) {
      EXPECT_EQ(r.st->items[i].cents, c.cents[i]) << i;
      EXPECT_EQ(r.st->items[i].check, c.checks[i]) << i;
      EXPECT_EQ(r.st->items[i].description, c.descriptions[i]) << i;
    }
    // The count is checked first, so that the loop cannot index past the end and an unexpected
    // warning fails the case.
    ASSERT_EQ(r.st->warnings.size(), c.passedOver.size()) << joined(r.st->warnings);
    for (std::size_t i = 0; i < c.passedOver.size(); ++i)
      EXPECT_NE(r.st->warnings[i].find(std::string(c.name) + ": " + c.passedOver[i]),
                std::string::npos)
          << r.st->warnings[i];
  }
}

TEST_F(StatementReader, PendingRowsAreKeptApart) {
  Read r = read("s.csv",
                "Status,Date,Description,Amount\n"
                "Posted,11/05/2024,GAS CO,-45.10\n"
                "Pending,11/29/2024,COFFEE,-3.50\n");
  ASSERT_TRUE(r.st) << r.err;
  // A pending row goes to a list of its own. It is not an item, so nothing can be cleared against
  // it until the bank has posted it.
  ASSERT_EQ(r.st->items.size(), 1u);
  ASSERT_EQ(r.st->pending.size(), 1u);
  EXPECT_EQ(r.st->pending[0].cents, -350);
  EXPECT_EQ(r.st->pending[0].description, "COFFEE");
}

TEST_F(StatementReader, AnAmountOutsideTheGrammarStopsTheFileNamingItsLine) {
  // An exponent, a second decimal point, unknown letters after the number, and a minus together
  // with DR.
  for (const char* amount : {"1e3", "12.3.4", "47.35 XY", "-47.35 DR"}) {
    SCOPED_TRACE(amount);
    Read r = read("s.csv",
                  std::string("Date,Amount\n2024-11-05,-1.00\n2024-11-06,\"") + amount + "\"\n");
    EXPECT_FALSE(r.st);
    EXPECT_NE(r.err.find("s.csv: line 3: no amount that parses"), std::string::npos) << r.err;
  }
  // One decimal mark for the file: "1,234" (a thousands comma) beside "45,10" (a decimal one).
  Read mixed = read("m.csv", "Date,Amount\n2024-11-05,\"1,234\"\n2024-11-06,\"45,10\"\n");
  EXPECT_FALSE(mixed.st);
  EXPECT_NE(mixed.err.find("m.csv: line 3: "), std::string::npos) << mixed.err;
}

TEST_F(StatementReader, Windows1252IsReadAsSuchAndControlCharactersAreShown) {
  // The bytes E9 and FC, followed here by a space and a letter, are not valid UTF-8, which is how
  // the file is known to be Windows-1252. They come out as the accented letters, with one warning
  // for the file.
  Read r = read("s.csv",
                "Date,Description,Amount\n"
                "2024-11-05,Caf\xe9 M\xfcller,-4.50\n"
                "2024-11-06,\"EVIL\x1b]0;owned\x07\",-1.00\n");
  ASSERT_TRUE(r.st) << r.err;
  EXPECT_EQ(r.st->items[0].description, "Caf\u00e9 M\u00fcller");
  const std::string& evil = r.st->items[1].description;
  // An escape sequence in a payee could otherwise control the terminal on which the statement is
  // shown.
  EXPECT_EQ(evil.find('\x1b'), std::string::npos);
  EXPECT_EQ(evil.find('\x07'), std::string::npos);
  EXPECT_EQ(evil, "EVIL\u2190]0;owned\u2022");  // as the PC shows ESC and BEL
  ASSERT_EQ(r.st->warnings.size(), 1u);
  EXPECT_NE(r.st->warnings[0].find("Windows-1252"), std::string::npos);
  // The literal is split because a hex escape takes in all the hex digits that follow: unsplit,
  // the 2 would become part of it. The bytes C2 9B are U+009B in UTF-8, which is replaced, while
  // the plain text after it stays.
  EXPECT_EQ(visibleText("a\xc2\x9b"
                        "2Jb"),
            "a\uFFFD2Jb");  // the C1 control CSI
}

TEST_F(StatementReader, CheckNumbersFromAColumnOrTheTextOrNone) {
  Read none = read("n.csv", "Date,Description,Amount\n2024-11-05,GAS CO,-45.10\n");
  ASSERT_TRUE(none.st) << none.err;
  // Tells whether the file gives check numbers at all; a file with neither a column nor such a
  // text has none to compare.
  EXPECT_FALSE(none.st->checkNumbers);
  Read text = read("t.csv",
                   "Date,Description,Amount\n2024-11-05,CHECK 1042,-45.10\n"
                   "2024-11-06,Check No. 1043,-5.00\n2024-11-07,CHECKING FEE 12,-1.00\n");
  ASSERT_TRUE(text.st) << text.err;
  EXPECT_TRUE(text.st->checkNumbers);
  EXPECT_EQ(text.st->items[0].check, 1042);
  EXPECT_EQ(text.st->items[1].check, 1043);
  // CHECK has to stand as a word of its own: in "CHECKING FEE 12" the 12 is not a check number.
  // Case does not matter, as "Check No. 1043" above shows.
  EXPECT_EQ(text.st->items[2].check, std::nullopt);
}

TEST_F(StatementReader, TheColumnChoiceIsRememberedForTheSameHeader) {
  // The reader does not recognise these headings by itself, so the columns have to be named or
  // remembered.
  const std::string csv =
      "Posted On,Payee,Ref,Value USD\n11/05/2024,GAS CO,101,-45.10\n11/21/2024,PAY,,250.00\n";
  FakeMemory memory;
  ReadOptions given;
  given.columns = "date=Posted On,amount=Value USD,check=Ref,description=Payee";
  given.memory = &memory;
  ASSERT_TRUE(read("a.csv", csv, given).st);
  // The choice is filed under the header line as it stands in the file, and the value is the
  // option's text unchanged.
  EXPECT_EQ(memory.recall("columns", "Posted On,Payee,Ref,Value USD"), given.columns);

  // The same text fails without a memory, so the success below can only come from what was
  // remembered.
  EXPECT_FALSE(read("b.csv", csv).st);  // nothing remembered: no date column
  ReadOptions recalled;
  recalled.memory = &memory;
  Read r = read("b.csv", csv, recalled);
  ASSERT_TRUE(r.st) << r.err;
  EXPECT_EQ(r.st->items[0].check, 101);
  EXPECT_EQ(r.st->items[0].description, "GAS CO");
}

TEST_F(StatementReader, OneDateOrderForTheWholeFile) {
  // Day first: the first dates fit both orders, the third only one.
  Read dayFirst = read("d.csv", "Date,Amount\n04/12/2026,-1.00\n11/12/2026,-2.00\n18/12/2026,-3\n");
  ASSERT_TRUE(dayFirst.st) << dayFirst.err;
  // Read by itself 04/12 could be 12 April. The 18 in the third row cannot be a month, so it
  // settles day first for the rows above it too.
  EXPECT_EQ(dayFirst.st->items[0].day, cli::dayNumber(2026, 12, 4));
  EXPECT_EQ(dayFirst.st->items[1].day, cli::dayNumber(2026, 12, 11));

  Read contradicts =
      read("c.csv", "Date,Amount\n04/12/2026,-1.00\n18/12/2026,-2.00\n12/13/2026,-3.00\n");
  EXPECT_FALSE(contradicts.st);
  EXPECT_NE(contradicts.err.find("c.csv: line 4: the date \"12/13/2026\""), std::string::npos)
      << contradicts.err;
  EXPECT_NE(contradicts.err.find("line 3"), std::string::npos) << contradicts.err;

  const std::string ambiguous = "Date,Amount\n04/12/2026,-1.00\n05/12/2026,-2.00\n";
  Read asks = read("a.csv", ambiguous);
  // 4 December or 12 April, 5 December or 12 May: no row decides, and the reader stops and asks
  // for the option instead of choosing.
  EXPECT_FALSE(asks.st);
  EXPECT_NE(asks.err.find("--date-order"), std::string::npos) << asks.err;

  FakeMemory memory;
  ReadOptions given;
  given.dateOrder = "dmy";
  given.memory = &memory;
  Read told = read("a.csv", ambiguous, given);
  ASSERT_TRUE(told.st) << told.err;
  EXPECT_EQ(told.st->items[1].day, cli::dayNumber(2026, 12, 5));
  // Kept under the header line, like the choice of columns but as a separate topic, so the two do
  // not overwrite each other.
  EXPECT_EQ(memory.recall("date-order", "Date,Amount"), "dmy");
  ReadOptions later;
  later.memory = &memory;
  // Another file name with the same header: the choice belongs to the bank's layout, not to the
  // file.
  Read recalled = read("b.csv", ambiguous, later);
  ASSERT_TRUE(recalled.st) << recalled.err;
  EXPECT_EQ(recalled.st->items[0].day, cli::dayNumber(2026, 12, 4));

  // Dates that read the same in every order they fit need no choice.
  Read same = read("s.csv", "Date,Amount\n05/05/2026,-1.00\n12 Dec 2026,-2.00\n");
  // 05/05 is 5 May either way round and "12 Dec" names its month, so no order has to be known.
  ASSERT_TRUE(same.st) << same.err;
  EXPECT_EQ(same.st->items[1].day, cli::dayNumber(2026, 12, 12));

  // A date the order given cannot read is an error, not another order.
  ReadOptions mdy;
  mdy.dateOrder = "mdy";
  // The order given is binding: 18 is no month, so the line is an error even though day first
  // would read it.
  Read wrong = read("w.csv", "Date,Amount\n18/12/2026,-1.00\n", mdy);
  EXPECT_FALSE(wrong.st);
  EXPECT_NE(wrong.err.find("w.csv: line 2: "), std::string::npos) << wrong.err;
}

TEST_F(StatementReader, CsvIdsAreFingerprintsNumberedForIdenticalItemsOfADay) {
  const std::string csv =
      "Date,Description,Amount\n2024-11-05,ATM,-60.00\n2024-11-05,ATM,-60.00\n"
      "2024-11-06,ATM,-60.00\n";
  // The two files differ in name only, so equal ids show that the name has no part in them.
  Read a = read("a.csv", csv), b = read("b.csv", csv);
  ASSERT_TRUE(a.st && b.st);
  ASSERT_EQ(a.st->items.size(), 3u);
  std::set<std::string> ids;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(a.st->items[i].id.empty());
    EXPECT_EQ(a.st->items[i].id, b.st->items[i].id);  // another download, the same ids
    ids.insert(a.st->items[i].id);
  }
  // All three rows have the same text and amount. The first two also share the day and differ only
  // by the number at the end, :1 and :2; the third differs by its day.
  EXPECT_EQ(ids.size(), 3u);
  // The ids are kept in the register's database: they never change from one version to the next.
  EXPECT_EQ(a.st->items[1].id, "fp:02b7204324757ab7:2024-11-05:2");
  ReadOptions other;
  // The same row in another account is another item. Without the account in the fingerprint, equal
  // charges in two accounts would share one id.
  other.account = "9876";
  Read c = read("c.csv", csv, other);
  ASSERT_TRUE(c.st);
  EXPECT_NE(c.st->items[0].id, a.st->items[0].id);  // the account is part of it
  EXPECT_EQ(c.st->items[0].id, "fp:8ca9d76393cdfe9a:2024-11-05:1");
}

// ---- OFX ----

std::string ofxHeader() {
  // Ends with the bank message section still open: statements come next and ofx() closes it.
  // Elements that hold a value need no end tag in this SGML form.
  return "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\nENCODING:USASCII\n"
         "CHARSET:1252\nCOMPRESSION:NONE\nOLDFILEUID:NONE\nNEWFILEUID:NONE\n\n<OFX>\n"
         "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20241130"
         "<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1>\n";
}

// One statement of account `id` holding `transactions` (SGML elements).
std::string ofxStatement(const std::string& id, const std::string& transactions,
                         const std::string& balance = "100.00", const std::string& extra = "") {
  // An account number ending in 99 becomes a SAVINGS account, others CHECKING; a test further down
  // looks for that type in a message. The text in extra goes after the balance, inside the
  // statement.
  return "<STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n<STMTRS><CURDEF>USD"
         "<BANKACCTFROM><BANKID>121000248<ACCTID>" +
         id + "<ACCTTYPE>" + (id.ends_with("99") ? "SAVINGS" : "CHECKING") +
         "</BANKACCTFROM>\n<BANKTRANLIST><DTSTART>20241101<DTEND>20241130\n" + transactions +
         "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>" + balance + "<DTASOF>20241130</LEDGERBAL>\n" +
         extra + "</STMTRS></STMTTRNRS>\n";
}

// The type is DEBIT whatever the amount, and there is no CHECKNUM; tests that need something else
// write the element out themselves.
std::string txn(const std::string& fitid, const std::string& date, const std::string& amount,
                const std::string& name) {
  return "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>" + date + "<TRNAMT>" + amount + "<FITID>" + fitid +
         "<NAME>" + name + "</STMTTRN>\n";
}

std::string ofx(const std::string& statements) {
  return ofxHeader() + statements + "</BANKMSGSRSV1></OFX>\n";
}

TEST_F(StatementReader, OfxPendingListAndElementsOutOfOrderAreRead) {
  // In the second transaction the amount comes first and the posting date last, after the name and
  // an SIC code, so a reader relying on the usual order would lose fields.
  std::string list = txn("A1", "20241105", "-45.10", "GAS CO") +
                     "<STMTTRN><TRNTYPE>DEBIT<TRNAMT>-12.00<FITID>A2<DTUSER>20241101<NAME>SHOP"
                     "<SIC>5411<DTPOSTED>20241102</STMTTRN>\n";
  std::string pendingList =
      "<BANKTRANLISTP><DTASOF>20241130<STMTTRNP><TRNTYPE>DEBIT<DTTRAN>20241129<TRNAMT>-5.00"
      "<NAME>COFFEE</STMTTRNP></BANKTRANLISTP>\n";
  Read r = read("s.ofx", ofx(ofxStatement("2", list, "573.90", pendingList)));
  ASSERT_TRUE(r.st) << r.err;
  ASSERT_EQ(r.st->items.size(), 2u);
  EXPECT_EQ(r.st->items[1].cents, -1200);
  // The posting date, 2 November, and not the user date of 1 November that stands before it.
  EXPECT_EQ(r.st->items[1].day, cli::dayNumber(2024, 11, 2));
  EXPECT_EQ(r.st->items[1].description, "SHOP");
  EXPECT_EQ(r.st->items[1].id, "A2");
  // Pending entries have no FITID and no posting date, so the day is taken from DTTRAN.
  ASSERT_EQ(r.st->pending.size(), 1u);
  EXPECT_EQ(r.st->pending[0].cents, -500);
  EXPECT_EQ(r.st->pending[0].day, cli::dayNumber(2024, 11, 29));
  EXPECT_EQ(r.st->endingBalance, 57390);
  EXPECT_EQ(r.st->account, "2");
}

TEST_F(StatementReader, OfxPostingDateIsTheBanksCalendarDayUnderAnyTimeZone) {
  // Converting to another zone would shift both days: one second to midnight at -5 is already 1
  // December in UTC, and one second past midnight at +13 is still 30 November there.
  const std::string text =
      ofx(ofxStatement("2", txn("T1", "20261130235959.000[-5:EST]", "-1.00", "LATE") +
                                txn("T2", "20261201000001.000[+13:NZDT]", "-2.00", "EARLY")));
  const char* was = std::getenv("TZ");
  // Copied because the pointer from getenv need not stay valid once setenv has changed the
  // variable.
  const std::string saved = was ? was : "";
  // One zone far ahead of UTC, one behind it and UTC itself, so a shift in either direction is
  // noticed.
  for (const char* tz : {"Pacific/Auckland", "America/Los_Angeles", "UTC"}) {
    SCOPED_TRACE(tz);
    ::setenv("TZ", tz, 1);
    ::tzset();
    Read r = read("s.ofx", text);
    ASSERT_TRUE(r.st) << r.err;
    EXPECT_EQ(r.st->items[0].day, cli::dayNumber(2026, 11, 30));
    EXPECT_EQ(r.st->items[1].day, cli::dayNumber(2026, 12, 1));
  }
  // A variable that was not set has to be removed again, since an empty TZ is not the same as
  // none.
  if (was)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST_F(StatementReader, AFitidListedTwiceIsOneItem) {
  Read r = read("s.ofx", ofx(ofxStatement("2", txn("X7", "20241105", "-60.00", "ATM") +
                                                   txn("X8", "20241106", "-60.00", "ATM") +
                                                   txn("X7", "20241105", "-60.00", "ATM"))));
  ASSERT_TRUE(r.st) << r.err;
  // Only the id decides: X8 has the same amount and payee as X7 and stays, while the second X7 is
  // dropped.
  ASSERT_EQ(r.st->items.size(), 2u);
  EXPECT_EQ(r.st->items[0].id, "X7");
  EXPECT_EQ(r.st->items[1].id, "X8");
  ASSERT_EQ(r.st->warnings.size(), 1u);
  // The warning names the transaction that was dropped and the one it repeats, both counted from
  // 1.
  EXPECT_NE(r.st->warnings[0].find("transaction 3: "), std::string::npos) << r.st->warnings[0];
  EXPECT_NE(r.st->warnings[0].find("transaction 1"), std::string::npos) << r.st->warnings[0];
}

// The same two accounts, amounts and balances as the SGML text in the next test, but as OFX 2 in
// XML, where each element is closed. Both are CHECKING here.
std::string twoAccountsXml() {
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
  // One set of checks serves both formats, so the choice of account has to work the same way in
  // SGML and XML.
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
    Read refused = read(f.name, f.text);
    // With two accounts and none named nothing is read, since mixing them would clear one
    // account's records by the other's items. The message lists both numbers to choose from.
    EXPECT_FALSE(refused.st);
    EXPECT_NE(refused.err.find("000012345602"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("000098765499"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--account"), std::string::npos) << refused.err;

    FakeMemory memory;
    ReadOptions named;
    // Enough to tell them apart, as the other number ends in 5602. The statement still reports the
    // full number, not the digits given.
    named.account = "5499";  // the last digits
    named.memory = &memory;
    Read savings = read(f.name, f.text, named);
    ASSERT_TRUE(savings.st) << savings.err;
    ASSERT_EQ(savings.st->items.size(), 1u);
    EXPECT_EQ(savings.st->items[0].id, "S1");
    EXPECT_EQ(savings.st->endingBalance, 900000);
    EXPECT_EQ(savings.st->account, "000098765499");

    // No account is given here, so the choice has to come from the memory. That object is new for
    // each format, so the second format cannot profit from the first.
    ReadOptions next;  // the next download of the same bank
    next.memory = &memory;
    Read again = read(f.name, f.text, next);
    ASSERT_TRUE(again.st) << again.err;
    EXPECT_EQ(again.st->account, "000098765499");

    ReadOptions wrong;
    wrong.account = "777";
    Read none = read(f.name, f.text, wrong);
    EXPECT_FALSE(none.st);
    // An account the file does not have is an error; the reader does not fall back on one of the
    // others.
    EXPECT_NE(none.err.find("no account 777"), std::string::npos) << none.err;
  }
}

TEST_F(StatementReader, ARefusedRequestShowsTheBanksCodeAndMessage) {
  Read r = read("s.ofx",
                "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>15500"
                "<SEVERITY>ERROR<MESSAGE>Signon invalid</STATUS><DTSERVER>20241130<LANGUAGE>ENG"
                "</SONRS></SIGNONMSGSRSV1></OFX>\n");
  EXPECT_FALSE(r.st);
  // The file is well formed but has only the sign-on reply. Saying just that the statement is
  // missing would hide the reason, so the bank's status is given as well.
  EXPECT_NE(r.err.find("no statement in the OFX file"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("code 15500, severity ERROR: Signon invalid"), std::string::npos) << r.err;
}

TEST_F(StatementReader, AnOfxFileCutShortOrWithoutTransactionsIsRefused) {
  // A file the reader accepts as it is; the first two cases cut it at different tags, so the
  // refusal is due to the cut alone.
  const std::string whole = ofx(ofxStatement("2", txn("A1", "20241105", "-45.10", "GAS CO")));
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

// ---- what is refused before it is parsed ----

TEST_F(StatementReader, OnlyARegularFileWithinTheBoundsIsRead) {
  const fs::path fifo = dir_ / "fifo.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Read f = read(fifo);  // no writer: a blocking open would wait for ever
  EXPECT_FALSE(f.st);
  EXPECT_NE(f.err.find("not a regular file"), std::string::npos) << f.err;
  // A device that never ends: reading it to its end before checking would not finish.
  Read zero = read(fs::path("/dev/zero"));
  EXPECT_FALSE(zero.st);
  EXPECT_NE(zero.err.find("not a regular file"), std::string::npos) << zero.err;

  const fs::path big = write("big.csv", "Date,Amount\n");
  // Grows the file to one byte past the limit without writing 16 MiB, as the added part reads as
  // zeros.
  fs::resize_file(big, kStatementMaxBytes + 1);
  Read b = read(big);
  EXPECT_FALSE(b.st);
  EXPECT_NE(b.err.find("larger than 16 MiB"), std::string::npos) << b.err;

  std::string deep;
  // One level more than allowed: 65 elements, A0 to A64, each opened inside the one before and
  // none closed.
  for (std::size_t i = 0; i < kOfxMaxDepth + 1; ++i) deep += "<A" + std::to_string(i) + ">";
  Read nested = read("deep.ofx", ofxHeader() + deep);
  EXPECT_FALSE(nested.st);
  EXPECT_NE(nested.err.find("nested deeper than 64"), std::string::npos) << nested.err;

  std::string many;
  // The <= makes 100001 transactions, one past the limit.
  for (std::size_t i = 0; i <= kStatementMaxItems; ++i)
    many += "<STMTTRN><TRNAMT>-1<DTPOSTED>20241105</STMTTRN>";
  Read lots = read("many.ofx", ofx(ofxStatement("2", many)));
  EXPECT_FALSE(lots.st);
  EXPECT_NE(lots.err.find("more than 100000 transactions"), std::string::npos) << lots.err;
}

// ---- through the command ----

using StatementCommand = test::CommandTest;

TEST_F(StatementCommand, WarningsGoToStandardErrorAndTheBanksTextsReachItShown) {
  make({test::check(101, "GAS CO", "45.10", "12/01/26")});
  file("s.csv",
       "Account,123\nDate,Description,Amount\n04/12/2026,\"CHK 101 \x1b]0;owned\x07\",-45.10\n"
       "05/12/2026,Ending balance,\n");
  // Both 04/12 and 05/12 fit either order, so the command stops with 1, trouble with the data, and
  // names the option to use.
  test::Ran asks = run({"statement", "CHECKS.DBF", "s.csv"});
  EXPECT_EQ(asks.status, 1);
  EXPECT_NE(asks.err.find("--date-order"), std::string::npos) << asks.err;

  test::Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--date-order", "dmy"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Matched (1):"), std::string::npos) << r.out;
  // Day first makes it 4 December, three days after the check was written.
  EXPECT_NE(r.out.find("2026-12-04"), std::string::npos) << r.out;
  // The payee holds an escape character, and this makes sure that it does not reach the output
  // raw.
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_NE(r.err.find("s.csv: line 1: passed over"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("s.csv: line 4: passed over"), std::string::npos) << r.err;

  test::Ran bad = run({"statement", "CHECKS.DBF", "s.csv", "--date-order", "dym"});
  // Not one of the orders known, so it is a usage error with status 2, unlike the undecided dates
  // above.
  EXPECT_EQ(bad.status, 2) << bad.err;
}

TEST_F(StatementCommand, TheAccountIsChosenOnTheCommandLine) {
  make({test::check(101, "GAS CO", "45.10", "11/03/24")});
  // Three items of 45.10 on the same day: C1 without a check number, C2 as check 101, and S1 in
  // the savings account. Amount and date cannot tell them apart.
  file("two.ofx", ofx(ofxStatement("000012345602", txn("C1", "20241105", "-45.10", "GAS CO") +
                                                       "<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20241105"
                                                       "<TRNAMT>-45.10<FITID>C2<CHECKNUM>101"
                                                       "</STMTTRN>\n") +
                      ofxStatement("000098765499", txn("S1", "20241105", "-45.10", "GAS CO"))));
  // Even with --apply the command stops at the choice of account, before anything is matched.
  test::Ran refused = run({"statement", "CHECKS.DBF", "two.ofx", "--apply"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("000098765499 (SAVINGS)"), std::string::npos) << refused.err;
  test::Ran r = run({"statement", "CHECKS.DBF", "two.ofx", "--account", "5602"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Matched (1):"), std::string::npos) << r.out;
  // The record goes to the item that carries its number, and C1, equal in amount and date, is left
  // over.
  EXPECT_NE(r.out.find("check 101"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zx::cmd
