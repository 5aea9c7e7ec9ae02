// The CSV reader on files in the shapes banks send: layouts with summary rows, status columns and
// day-first dates; the choices it remembers.
#include <gtest/gtest.h>

#include "tests/bank/reader_support.h"

namespace zx::bank {
namespace {

TEST_F(StatementReader, BankLayoutsFindTheirColumnsAndPassOverWhatIsNoTransaction) {
  // The vectors cents, checks and descriptions run in parallel, one entry for each transaction in
  // file order. A check number comes from its own column (102 and 7781 in chase.csv) or, where
  // there is none, from the text: "CHK #101" in summary.csv gives 101.
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::int64_t> cents;
    std::vector<std::optional<std::int64_t>> checks;
    // Where sparkasse.csv has both Buchungstext and Verwendungszweck, the second is the
    // description. With no description column at all, as in kind.csv, the text of the Type column
    // takes its place.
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
    // This has to be an ASSERT: the loop below indexes items by the expected count and would run
    // past the end of a shorter list.
    ASSERT_EQ(r.st->items.size(), c.cents.size());
    for (std::size_t i = 0; i < c.cents.size(); ++i) {
      EXPECT_EQ(r.st->items[i].cents, c.cents[i]) << i;
      EXPECT_EQ(r.st->items[i].check, c.checks[i]) << i;
      EXPECT_EQ(r.st->items[i].description, c.descriptions[i]) << i;
    }
    // The counts must be equal, so a warning too many fails the case just as a missing one does.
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
  // The pending row is moved, not dropped: it is missing from items but has its amount and
  // description read like any other row.
  ASSERT_EQ(r.st->items.size(), 1u);
  ASSERT_EQ(r.st->pending.size(), 1u);
  EXPECT_EQ(r.st->pending[0].cents, -350);
  EXPECT_EQ(r.st->pending[0].description, "COFFEE");
}

TEST_F(StatementReader, AnAmountOutsideTheGrammarStopsTheFileNamingItsLine) {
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

TEST_F(StatementReader, CheckNumbersFromAColumnOrTheTextOrNone) {
  Read none = read("n.csv", "Date,Description,Amount\n2024-11-05,GAS CO,-45.10\n");
  ASSERT_TRUE(none.st) << none.err;
  // The flag speaks for the whole statement: false when no item carries a number, and true in the
  // next file although its third item has none.
  EXPECT_FALSE(none.st->checkNumbers);
  Read text = read("t.csv",
                   "Date,Description,Amount\n2024-11-05,CHECK 1042,-45.10\n"
                   "2024-11-06,Check No. 1043,-5.00\n2024-11-07,CHECKING FEE 12,-1.00\n");
  ASSERT_TRUE(text.st) << text.err;
  EXPECT_TRUE(text.st->checkNumbers);
  EXPECT_EQ(text.st->items[0].check, 1042);
  EXPECT_EQ(text.st->items[1].check, 1043);
  // "CHECKING" begins with the word CHECK but goes on, so the 12 after FEE must not be taken for a
  // check number.
  EXPECT_EQ(text.st->items[2].check, std::nullopt);
}

TEST_F(StatementReader, TheColumnChoiceIsRememberedForTheSameHeader) {
  const std::string csv =
      "Posted On,Payee,Ref,Value USD\n11/05/2024,GAS CO,101,-45.10\n11/21/2024,PAY,,250.00\n";
  FakeMemory memory;
  ReadOptions given;
  // None of these choices could be left to the reader: without them the same text is refused below
  // for want of a date column.
  given.columns = "date=Posted On,amount=Value USD,check=Ref,description=Payee";
  given.memory = &memory;
  ASSERT_TRUE(read("a.csv", csv, given).st);
  // The choice is stored as the option's own text, under the header line as its key. The file's
  // name plays no part, which is why b.csv can use what a.csv left behind.
  EXPECT_EQ(memory.recall("columns", "Posted On,Payee,Ref,Value USD"), given.columns);

  EXPECT_FALSE(read("b.csv", csv).st);  // nothing remembered: no date column
  ReadOptions recalled;
  // Only the memory is set here and columns stays empty, so the mapping can come from nowhere
  // else.
  recalled.memory = &memory;
  Read r = read("b.csv", csv, recalled);
  ASSERT_TRUE(r.st) << r.err;
  // The number from Ref and the text from Payee show that the whole mapping was recalled, not just
  // the date and amount needed to read the file.
  EXPECT_EQ(r.st->items[0].check, 101);
  EXPECT_EQ(r.st->items[0].description, "GAS CO");
}

TEST_F(StatementReader, OneDateOrderForTheWholeFile) {
  // Day first: the first dates fit both orders, the third only one.
  Read dayFirst = read("d.csv", "Date,Amount\n04/12/2026,-1.00\n11/12/2026,-2.00\n18/12/2026,-3\n");
  ASSERT_TRUE(dayFirst.st) << dayFirst.err;
  // 18 is no month, so the third row settles the order for the rows before it too: 04/12 is 4
  // December and not April 12.
  EXPECT_EQ(dayFirst.st->items[0].day, cli::dayNumber(2026, 12, 4));
  EXPECT_EQ(dayFirst.st->items[1].day, cli::dayNumber(2026, 12, 11));

  Read contradicts =
      read("c.csv", "Date,Amount\n04/12/2026,-1.00\n18/12/2026,-2.00\n12/13/2026,-3.00\n");
  EXPECT_FALSE(contradicts.st);
  EXPECT_NE(contradicts.err.find("c.csv: line 4: the date \"12/13/2026\""), std::string::npos)
      << contradicts.err;
  EXPECT_NE(contradicts.err.find("line 3"), std::string::npos) << contradicts.err;

  // Every day and month here is 12 or less, so both orders fit all rows and give different days.
  // The reader refuses and points to the option instead of picking one.
  const std::string ambiguous = "Date,Amount\n04/12/2026,-1.00\n05/12/2026,-2.00\n";
  Read asks = read("a.csv", ambiguous);
  EXPECT_FALSE(asks.st);
  EXPECT_NE(asks.err.find("--date-order"), std::string::npos) << asks.err;

  FakeMemory memory;
  ReadOptions given;
  given.dateOrder = "dmy";
  given.memory = &memory;
  Read told = read("a.csv", ambiguous, given);
  ASSERT_TRUE(told.st) << told.err;
  EXPECT_EQ(told.st->items[1].day, cli::dayNumber(2026, 12, 5));
  // An order given by option is remembered under the header, as the columns are, and the next read
  // of the same ambiguous text succeeds without the option.
  EXPECT_EQ(memory.recall("date-order", "Date,Amount"), "dmy");
  ReadOptions later;
  later.memory = &memory;
  Read recalled = read("b.csv", ambiguous, later);
  ASSERT_TRUE(recalled.st) << recalled.err;
  EXPECT_EQ(recalled.st->items[0].day, cli::dayNumber(2026, 12, 4));

  // Dates that read the same in every order they fit need no choice.
  Read same = read("s.csv", "Date,Amount\n05/05/2026,-1.00\n12 Dec 2026,-2.00\n");
  ASSERT_TRUE(same.st) << same.err;
  EXPECT_EQ(same.st->items[1].day, cli::dayNumber(2026, 12, 12));

  // A date the order given cannot read is an error, not another order.
  ReadOptions mdy;
  mdy.dateOrder = "mdy";
  Read wrong = read("w.csv", "Date,Amount\n18/12/2026,-1.00\n", mdy);
  EXPECT_FALSE(wrong.st);
  EXPECT_NE(wrong.err.find("w.csv: line 2: "), std::string::npos) << wrong.err;
}

// Unsigned amounts whose side is in a column of its own, as Dutch, German and other banks
// write them; the column found by its usual names or named with --columns direction=NAME.
TEST_F(StatementReader, ADirectionColumnGivesTheSideOfUnsignedAmounts) {
  struct Case {
    const char* name;
    std::string text;
    // The text of --columns for this case; when it is empty the side has to be found from the
    // header's own names. In askind.csv the column is named as a kind, not a direction, and still
    // gives the side.
    std::string columns;
    // The words for money out (Af, S, Debit, DR, D, Withdrawal) turn the amount negative, so 45.10
    // with DR is -4510. Those for money in leave it positive.
    std::vector<std::int64_t> cents;
  } cases[] = {
      {"ing.csv",
       "\"Datum\",\"Naam / Omschrijving\",\"Rekening\",\"Tegenrekening\",\"Code\",\"Af Bij\","
       "\"Bedrag (EUR)\",\"Mutatiesoort\",\"Mededelingen\"\n"
       "\"20261106\",\"Albert "
       "Heijn\",\"NL01\",\"\",\"BA\",\"Af\",\"12,50\",\"Betaalautomaat\",\"\"\n"
       "\"20261107\",\"Salaris\",\"NL01\",\"NL02\",\"GT\",\"Bij\",\"1850,00\",\"Overschrijving\","
       "\"\"\n",
       "",
       {-1250, 185000}},
      {"sparkasse.csv",
       "Buchungstag;Verwendungszweck;Umsatz;Soll/Haben\n06.11.2026;Miete;800,00;S\n"
       "07.11.2026;Gehalt;1.850,00;H\n12.11.2026;Zinsen;0,12;Haben\n",
       "",
       {-80000, 185000, 12}},
      {"debitcredit.csv",
       "Date,Description,Amount,Debit/Credit\n11/25/2026,GAS CO,45.10,Debit\n"
       "11/06/2026,PAYROLL,250.00,Credit\n",
       "",
       {-4510, 25000}},
      {"drcr.csv",
       "Date,Description,Amount,DR/CR\n2026-11-05,GAS CO,45.10,DR\n2026-11-06,PAY,1.00,CR\n",
       "",
       {-4510, 100}},
      {"dc.csv",
       "Date,Description,Amount,D/C\n2026-11-05,GAS CO,45.10,D\n2026-11-06,PAY,1.00,C\n",
       "",
       {-4510, 100}},
      {"askind.csv",
       "Date,Description,Amount,Af Bij\n2026-11-05,GAS CO,45.10,Af\n2026-11-06,PAY,1.00,Bij\n",
       "kind=Af Bij",
       {-4510, 100}},
      {"named.csv",
       "Date,Kind,Memo,Amount\n2026-11-05,Withdrawal,ATM,60.00\n2026-11-06,Deposit,PAY,250.00\n",
       "direction=Kind",
       {-6000, 25000}},
      // Unsigned amounts and a kind that is only ever a side: the kind gives it.
      {"typeside.csv",
       "Date,Description,Amount,Type\n2026-11-04,GROCER,45.10,Debit\n"
       "2026-11-11,PAYROLL,250.00,CREDIT\n2026-11-30,FEE,3.00,DR\n",
       "",
       {-4510, 25000, -300}},
      // Signed amounts, or a kind that is not a side: the amounts as signed.
      {"typesigned.csv",
       "Date,Description,Amount,Type\n2026-11-04,GROCER,-45.10,Debit\n"
       "2026-11-11,PAYROLL,250.00,Credit\n",
       "",
       {-4510, 25000}},
      {"typeword.csv",
       "Date,Description,Amount,Type\n2026-11-04,STORE,45.10,Refund\n"
       "2026-11-11,PAYROLL,250.00,Credit\n",
       "",
       {4510, 25000}},
  };
  // The last three cases set the limit for a Type column. It gives the side when no amount is
  // signed and each kind is a side word. The minus in typesigned.csv keeps -45.10 with Debit at
  // -4510, not flipped, and "Refund" in typeword.csv leaves 45.10 positive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReadOptions o;
    o.columns = c.columns;
    Read r = read(c.name, c.text, o);
    ASSERT_TRUE(r.st) << r.err;
    ASSERT_EQ(r.st->items.size(), c.cents.size());
    for (std::size_t i = 0; i < c.cents.size(); ++i)
      EXPECT_EQ(r.st->items[i].cents, c.cents[i]) << i;
  }
  // A word the reader does not know stops the file naming its line, as does a credit whose
  // amount is negative.
  Read unknown = read("u.csv",
                      "Date,Amount,Af Bij\n2026-11-05,1.00,Af\n2026-11-06,2.00,Storno\n"
                      "2026-11-07,-3.00,Bij\n");
  EXPECT_FALSE(unknown.st);
  EXPECT_NE(unknown.err.find("u.csv: line 3: the direction \"Storno\" is neither"),
            std::string::npos)
      << unknown.err;
  EXPECT_NE(unknown.err.find("u.csv: line 4: "), std::string::npos) << unknown.err;
}

// Dates with dots are day first: a German file whose dates are all the 12th or earlier is read.
TEST_F(StatementReader, DatesWithDotsAreDayFirst) {
  // With slashes 06/11 would fit both orders and the file would be refused as ambiguous; the dots
  // alone decide it. The year 26 is read as 2026, so the first two rows fall on the same day.
  Read r =
      read("de.csv", "Buchungstag;Betrag\n06.11.2026;-1,00\n6.11.26;-2,00\n12.11.2026;-3,00\n");
  ASSERT_TRUE(r.st) << r.err;
  EXPECT_EQ(r.st->items[0].day, cli::dayNumber(2026, 11, 6));
  EXPECT_EQ(r.st->items[1].day, cli::dayNumber(2026, 11, 6));
  EXPECT_EQ(r.st->items[2].day, cli::dayNumber(2026, 11, 12));
}

// Every line that cannot be read is named in one run, up to a bound.
TEST_F(StatementReader, EveryLineThatCannotBeReadIsNamed) {
  Read r = read("bad.csv",
                "Date,Amount\n2026-11-05,1e3\n2026-13-40,-1.00\n2026-11-07,-1.2345\n"
                "2026-11-08,-2.00\n2026-11-09,12;00\n");
  EXPECT_FALSE(r.st);
  for (const char* line : {"bad.csv: line 2: no amount that parses",
                           "bad.csv: line 3: the date \"2026-13-40\" does not parse",
                           "bad.csv: line 4: the amount \"-1.2345\" holds a fraction of a cent",
                           "bad.csv: line 6: no amount that parses", "4 problem(s)"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
  EXPECT_LT(r.err.find("line 2:"), r.err.find("line 3:")) << r.err;

  std::string many = "Date,Amount\n";
  for (int i = 0; i < 25; ++i) many += "2026-11-05,x" + std::to_string(i) + "\n";
  Read lots = read("many.csv", many);
  EXPECT_FALSE(lots.st);
  EXPECT_NE(lots.err.find("many.csv: line 21: "), std::string::npos) << lots.err;
  EXPECT_EQ(lots.err.find("many.csv: line 22: "), std::string::npos) << lots.err;
  EXPECT_NE(lots.err.find("many.csv: and 5 more"), std::string::npos) << lots.err;
  EXPECT_NE(lots.err.find("25 problem(s)"), std::string::npos) << lots.err;
}

// The header's real line is named when a column is missing or a named one is not there.
TEST_F(StatementReader, AHeaderBelowTheFirstLineIsNamedByItsLine) {
  const std::string file =
      "Account Name,Everyday Checking\nAccount Number,****1234\n\nFrom,11/01/2026\n"
      "To,11/30/2026\n\nDate,Description,Sum\n11/25/2026,GAS CO,-45.10\n";
  Read missing = read("h.csv", file);
  EXPECT_FALSE(missing.st);
  EXPECT_NE(missing.err.find("h.csv: line 7: no amount column"), std::string::npos) << missing.err;
  // The Date column was found, so the message must not complain of it as well.
  EXPECT_EQ(missing.err.find("no date column"), std::string::npos) << missing.err;
  ReadOptions o;
  o.columns = "amount=Betrag";
  Read unknown = read("h.csv", file, o);
  EXPECT_FALSE(unknown.st);
  // The names the header does have are listed, so the user can correct the option without opening
  // the file.
  EXPECT_NE(unknown.err.find("h.csv: line 7: no column \"Betrag\" in the header (it has Date, "
                             "Description, Sum)"),
            std::string::npos)
      << unknown.err;
  // Naming one column leaves the others to be found as usual: the date still comes from the
  // header's own "Date".
  o.columns = "amount=Sum";
  Read named = read("h.csv", file, o);
  ASSERT_TRUE(named.st) << named.err;
  EXPECT_EQ(named.st->items[0].cents, -4510);
}

// A summary block or a last row that states the ending balance gives the statement's balance
// when all its statements of it agree.
TEST_F(StatementReader, TheEndingBalanceASummaryStatesIsRead) {
  struct Case {
    const char* name;
    std::string text;
    // The balance and its day come together or not at all. In bofa.csv the summary and the last
    // row both state 4,719.72, giving 471972; in differ.csv they state 4,719.72 and 4,000.00, so
    // neither is taken.
    std::optional<std::int64_t> balance;
    // The day is taken from the "as of" text or, as in lastrow.csv, from the date cell of the row
    // that states the balance.
    std::optional<cli::Day> day;
  } cases[] = {
      {"bofa.csv",
       "Description,,Summary Amt.\nBeginning balance as of 12/01/2026,,\"1,000.00\"\n"
       "Total credits,,\"4,000.00\"\nEnding balance as of 12/31/2026,,\"4,719.72\"\n\n"
       "Date,Description,Amount,Running Bal.\n"
       "12/01/2026,Beginning balance as of 12/01/2026,,\"1,000.00\"\n"
       "12/15/2026,PAYROLL,\"3,719.72\",\"4,719.72\"\n"
       "12/31/2026,Ending balance as of 12/31/2026,,\"4,719.72\"\n",
       471972, cli::dayNumber(2026, 12, 31)},
      {"lastrow.csv",
       "Date,Description,Amount,Balance\n2026-12-05,PAYROLL,3719.72,4719.72\n"
       "2026-12-31,Closing balance,,4719.72\n",
       471972, cli::dayNumber(2026, 12, 31)},
      {"differ.csv",
       "Ending balance as of 12/31/2026,,\"4,719.72\"\nDate,Description,Amount\n"
       "12/15/2026,PAYROLL,1.00\n12/31/2026,Ending balance,,\"4,000.00\"\n",
       std::nullopt, std::nullopt},
      {"none.csv", "Date,Description,Amount\n12/15/2026,PAYROLL,1.00\n", std::nullopt,
       std::nullopt},
      // The balances in the amount column: no transactions of the bank.
      {"amountcell.csv",
       "Date,Description,Amount\n2026-12-01,Opening Balance,1000.00\n"
       "2026-12-15,PAYROLL,3719.72\n2026-12-31,Closing balance,4719.72\n",
       471972, cli::dayNumber(2026, 12, 31)},
      {"saldo.csv",
       "Buchungstag;Verwendungszweck;Betrag\n01.12.2026;Anfangssaldo;1000,00\n"
       "15.12.2026;LOHN;3719,72\n31.12.2026;Endsaldo;4719,72\n",
       471972, cli::dayNumber(2026, 12, 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = read(c.name, c.text);
    ASSERT_TRUE(r.st) << r.err;
    // Each file holds a single transaction. Opening and closing rows must not become items, even
    // in amountcell.csv and saldo.csv, where the balance stands in the amount column and would
    // parse as an amount.
    EXPECT_EQ(r.st->items.size(), 1u);
    EXPECT_EQ(r.st->endingBalance, c.balance);
    EXPECT_EQ(r.st->balanceDay, c.day);
  }
}

// The wrong file given as the statement is told by its first bytes.
TEST_F(StatementReader, AFileThatIsNoStatementDownloadIsToldByItsFirstBytes) {
  struct Case {
    const char* name;
    // The XLS and XLSX bytes hold NULs, so their strings are built with an explicit length; a
    // plain literal would end at the first NUL. Their tails hold misplaced quotes, so a reader
    // that went on to parse them as CSV would report the quote instead of the file type.
    std::string bytes;
    const char* message;
  } cases[] = {
      {"s.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\n",
       "s.pdf: a PDF document, not a statement download: save it from the bank as OFX, QFX or CSV"},
      {"s.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0\0\0", 12) + "\"x\"y,1\n",
       "s.xls: an Excel (XLS) workbook, not a statement download"},
      {"s.xlsx", std::string("PK\x03\x04\x14\0\x06\0", 8) + "[Content_Types].xml\"a\"b\n",
       "s.xlsx: a spreadsheet (XLSX) or other ZIP archive, not a statement download"},
      {"quote.csv", "Date,Amount\n2026-11-05,1\"2\"\n",
       "quote.csv: line 2: a quote inside a field that does not start with one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read r = read(c.name, c.bytes);
    EXPECT_FALSE(r.st);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("strict checking"), std::string::npos) << r.err;
  }
  // A register given in the statement's place: the arguments swapped.
  std::string dbf(32 + 32 + 1 + 10 + 1, ' ');
  dbf[0] = 0x03, dbf[1] = 124, dbf[2] = 11, dbf[3] = 5;
  dbf[4] = 1, dbf[5] = dbf[6] = dbf[7] = 0;
  // The header length 65 is 32 + 32 + 1: the fixed part, one field descriptor and its end mark.
  // The record length 11 is the deletion flag and 10 bytes of data. Both are stored low byte first
  // and must agree with the size the string was made with.
  dbf[8] = 65, dbf[9] = 0, dbf[10] = 11, dbf[11] = 0;
  dbf.replace(32, 4, std::string("NO\0\0", 4));
  dbf[64] = 0x0D, dbf.back() = 0x1A;
  Read reg = read("CHECKS.DBF", dbf);
  EXPECT_FALSE(reg.st);
  EXPECT_NE(reg.err.find("CHECKS.DBF: this is a register"), std::string::npos) << reg.err;
  EXPECT_NE(reg.err.find("the statement file comes second"), std::string::npos) << reg.err;
}

// The bound is what a statement holds: 100,000 data rows.
TEST_F(StatementReader, ACsvOfMoreRowsThanAStatementHoldsIsRefused) {
  std::string rows = "Date,Amount\n";
  // The < makes exactly the bound, and the header line is not counted against it. All rows are
  // alike and all are kept, so equal rows are not merged into one item.
  for (std::size_t i = 0; i < kStatementMaxItems; ++i) rows += "2026-11-05,-1.00\n";
  Read most = read("most.csv", rows);
  // The error text is cut to 400 characters because a file of this size could fill the log with
  // it.
  ASSERT_TRUE(most.st) << most.err.substr(0, 400);
  EXPECT_EQ(most.st->items.size(), kStatementMaxItems);
  Read over = read("over.csv", rows + "2026-11-05,-1.00\n");
  EXPECT_FALSE(over.st);
  EXPECT_NE(over.err.find("more than 100000 rows"), std::string::npos) << over.err.substr(0, 400);
}

}  // namespace
}  // namespace zx::bank
