// The CSV reader on files in the shapes banks send: layouts with summary rows, status columns and
// day-first dates; the choices it remembers.
#include <gtest/gtest.h>

#include "tests/bank/reader_support.h"

namespace zx::bank {
namespace {

TEST_F(StatementReader, BankLayoutsFindTheirColumnsAndPassOverWhatIsNoTransaction) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::int64_t> cents;
    std::vector<std::optional<std::int64_t>> checks;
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
  EXPECT_FALSE(none.st->checkNumbers);
  Read text = read("t.csv",
                   "Date,Description,Amount\n2024-11-05,CHECK 1042,-45.10\n"
                   "2024-11-06,Check No. 1043,-5.00\n2024-11-07,CHECKING FEE 12,-1.00\n");
  ASSERT_TRUE(text.st) << text.err;
  EXPECT_TRUE(text.st->checkNumbers);
  EXPECT_EQ(text.st->items[0].check, 1042);
  EXPECT_EQ(text.st->items[1].check, 1043);
  EXPECT_EQ(text.st->items[2].check, std::nullopt);
}

TEST_F(StatementReader, TheColumnChoiceIsRememberedForTheSameHeader) {
  const std::string csv =
      "Posted On,Payee,Ref,Value USD\n11/05/2024,GAS CO,101,-45.10\n11/21/2024,PAY,,250.00\n";
  FakeMemory memory;
  ReadOptions given;
  given.columns = "date=Posted On,amount=Value USD,check=Ref,description=Payee";
  given.memory = &memory;
  ASSERT_TRUE(read("a.csv", csv, given).st);
  EXPECT_EQ(memory.recall("columns", "Posted On,Payee,Ref,Value USD"), given.columns);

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
  EXPECT_FALSE(asks.st);
  EXPECT_NE(asks.err.find("--date-order"), std::string::npos) << asks.err;

  FakeMemory memory;
  ReadOptions given;
  given.dateOrder = "dmy";
  given.memory = &memory;
  Read told = read("a.csv", ambiguous, given);
  ASSERT_TRUE(told.st) << told.err;
  EXPECT_EQ(told.st->items[1].day, cli::dayNumber(2026, 12, 5));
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

}  // namespace
}  // namespace zx::bank
