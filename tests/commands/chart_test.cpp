// The chart: each month's spending by memo key, deposits and both balances, exact to the cent
// (read back from the CSV, the SVG's data attributes and the text bars), checked against
// hledger on the exported journal, and the register's database read for the statement dates.
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "bank/store.h"
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

using ChartTest = CommandTest;

// The CSV without its header, rows joined by '\n'.
std::string body(const std::string& csv) {
  // The text must hold at least the header with its CRLF, as the rows are taken from two
  // characters past the first one. The loop then drops each remaining '\r', so expected rows can
  // be written with '\n' alone.
  std::string s = csv.substr(csv.find("\r\n") + 2);
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

// One register and the CSV expected from it. The args are appended to a fixed chart command that
// already asks for CSV. A status of 1 does not mean empty output: rows are still compared.
struct Case {
  const char* name;
  std::vector<Rec> records;
  std::vector<std::string> args;
  int status;
  std::string rows;  // the CSV's rows
};

TEST_F(ChartTest, MonthsSeriesAndBalancesToTheCent) {
  // February holds no record but still gets its rows. The register balance runs 100.00, 100.00,
  // 95.00, 145.00, while the bank balance stays at 100.00 because only the January deposit is
  // marked canceled.
  const std::vector<Rec> gap = {deposit("100.00", "01/10/26", "", true),
                                check(101, "DR", "5.00", "03/02/26", "Z"),
                                deposit("50.00", "04/01/26")};
  // In the case with --top 2, B (3.00) and C (2.00) keep their own series, and other is 1.00 from
  // A plus 9.00 from MINE, 10.00. So other takes none of the two places though it is the largest
  // sum. In the case of the largest amounts, the canceled check and the canceled deposit leave a
  // bank balance of 0.00, while the second check takes the register balance to -9999999.99.
  const std::vector<Case> cases = {
      {"one record",
       {check(101, "SHOP", "12.34", "03/05/26", "F")},
       {},
       0,
       "2026-03,food,12.34\n2026-03,deposits,0.00\n2026-03,register balance,-12.34\n"
       "2026-03,bank balance,0.00\n"},
      {"an empty month, and one without spending",
       gap,
       {},
       0,
       "2026-01,medical,0.00\n2026-01,deposits,100.00\n2026-01,register balance,100.00\n"
       "2026-01,bank balance,100.00\n"
       "2026-02,medical,0.00\n2026-02,deposits,0.00\n2026-02,register balance,100.00\n"
       "2026-02,bank balance,100.00\n"
       "2026-03,medical,5.00\n2026-03,deposits,0.00\n2026-03,register balance,95.00\n"
       "2026-03,bank balance,100.00\n"
       "2026-04,medical,0.00\n2026-04,deposits,50.00\n2026-04,register balance,145.00\n"
       "2026-04,bank balance,100.00\n"},
      {"a window before the first record",
       gap,
       {"--from", "11/25", "--to", "12/25"},
       0,
       "2025-11,deposits,0.00\n2025-11,register balance,0.00\n2025-11,bank balance,0.00\n"
       "2025-12,deposits,0.00\n2025-12,register balance,0.00\n2025-12,bank balance,0.00\n"},
      {"a window after it carries the balances",
       gap,
       {"--from", "06/26", "--to", "06/26"},
       0,
       "2026-06,deposits,0.00\n2026-06,register balance,145.00\n2026-06,bank balance,100.00\n"},
      {"keys outside the table are other; a key in either case",
       {check(101, "A", "1.00", "05/01/26", "GIFTS"), check(102, "B", "2.00", "05/02/26", "q"),
        check(103, "C", "4.00", "05/03/26", " f ")},
       {},
       0,
       "2026-05,food,4.00\n2026-05,other,3.00\n2026-05,deposits,0.00\n"
       "2026-05,register balance,-7.00\n2026-05,bank balance,0.00\n"},
      {"the largest amounts",
       {check(101, "A", "9999999.99", "05/01/26", "X", true),
        check(102, "B", "9999999.99", "05/02/26", "X"),
        deposit("9999999.99", "05/03/26", "", true)},
       {},
       0,
       "2026-05,taxes,19999999.98\n2026-05,deposits,9999999.99\n"
       "2026-05,register balance,-9999999.99\n2026-05,bank balance,0.00\n"},
      {"02/29/24",
       {check(101, "A", "1.00", "02/29/24", "U")},
       {},
       0,
       "2024-02,utilities,1.00\n2024-02,deposits,0.00\n2024-02,register balance,-1.00\n"
       "2024-02,bank balance,0.00\n"},
      {"only deposits",
       {deposit("10.00", "07/01/26"), deposit("20.00", "07/02/26", "", true)},
       {},
       0,
       "2026-07,deposits,30.00\n2026-07,register balance,30.00\n2026-07,bank balance,20.00\n"},
      {"a negative check number is neither; a date that does not parse is named",
       {check(-5, "A", "3.00", "05/01/26", "F"), check(101, "B", "2.00", "02/30/26", "F"),
        check(102, "C", "1.00", "05/02/26", "F")},
       {},
       1,
       "2026-05,food,1.00\n2026-05,deposits,0.00\n2026-05,register balance,-1.00\n"
       "2026-05,bank balance,0.00\n"},
      {"a refund that brings a key's window total to zero keeps its months",
       {check(101, "A", "50.00", "01/05/26", "F"), check(102, "A", "-50.00", "02/06/26", "F"),
        check(103, "B", "7.00", "01/07/26", "MINE"), check(104, "B", "-7.00", "02/08/26", "MINE")},
       {},
       0,
       "2026-01,food,50.00\n2026-01,other,7.00\n2026-01,deposits,0.00\n"
       "2026-01,register balance,-57.00\n2026-01,bank balance,0.00\n"
       "2026-02,food,-50.00\n2026-02,other,-7.00\n2026-02,deposits,0.00\n"
       "2026-02,register balance,0.00\n2026-02,bank balance,0.00\n"},
      {"a key whose refunds outweigh it is still one of the largest eight",
       {check(101, "A", "5.00", "01/05/26", "U"), check(102, "A", "-8.00", "02/06/26", "U")},
       {},
       0,
       "2026-01,utilities,5.00\n2026-01,deposits,0.00\n"
       "2026-01,register balance,-5.00\n2026-01,bank balance,0.00\n"
       "2026-02,utilities,-8.00\n2026-02,deposits,0.00\n"
       "2026-02,register balance,3.00\n2026-02,bank balance,0.00\n"},
      {"the largest keys and other",
       {check(101, "A", "1.00", "05/01/26", "A"), check(102, "B", "3.00", "05/02/26", "B"),
        check(103, "C", "2.00", "05/03/26", "C"), check(104, "D", "9.00", "05/04/26", "MINE")},
       {"--top", "2"},
       0,
       "2026-05,bank charges,3.00\n2026-05,car,2.00\n2026-05,other,10.00\n"
       "2026-05,deposits,0.00\n2026-05,register balance,-15.00\n2026-05,bank balance,0.00\n"},
  };
  for (const Case& c : cases) {
    make(c.records);
    std::vector<std::string> args = {"chart", "CHECKS.DBF", "--format", "csv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Ran r = run(args);
    EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    // The header is 21 characters with its CRLF. It is compared apart from the rows because body()
    // throws it away unseen.
    EXPECT_EQ(r.out.substr(0, 21), "month,series,amount\r\n") << c.name;
    EXPECT_EQ(body(r.out), c.rows) << c.name;
    // The record with the bad date is the second in its register, and the message counts from 1.
    // The chart still covers the other records, but the status tells the caller that one was left
    // out.
    if (c.status == 1) {
      EXPECT_NE(r.err.find("CHECKS.DBF: record 2 left out: the date \"02/30/26\" does not parse"),
                std::string::npos)
          << r.err;
    }
  }
}

// The twelve months are calendar months counted back from the last record's, 2026-02, so the
// window opens at 2025-03. January 2026 holds no record and still takes a place; if it did not,
// 2025-02 would be shown too. The final register balance is -25.00, 24 checks plus one, so records
// before the window still count in it.
TEST_F(ChartTest, TheDefaultWindowIsTheLastTwelveMonthsThatHoldRecords) {
  std::vector<Rec> recs;
  for (int m = 1; m <= 12; ++m)
    for (int y : {24, 25}) {
      char date[16];
      std::snprintf(date, sizeof date, "%02d/01/%02d", m, y);
      recs.push_back(check(100 + m, "A", "1.00", date, "F"));
    }
  recs.push_back(check(200, "B", "1.00", "02/01/26", "F"));
  make(recs);
  Ran r = run({"chart", "CHECKS.DBF", "--format", "csv"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("2025-02,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2025-03,food,1.00\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2026-02,register balance,-25.00\r\n"), std::string::npos) << r.out;
  // Status 2 stands for a request that cannot be carried out as given: a window that ends before
  // it begins, a month 13, an unknown format. Status 1 is kept for trouble in the register's data.
  EXPECT_EQ(run({"chart", "CHECKS.DBF", "--from", "05/26", "--to", "04/26"}).status, 2);
  EXPECT_EQ(run({"chart", "CHECKS.DBF", "--from", "13/26"}).status, 2);
  EXPECT_EQ(run({"chart", "CHECKS.DBF", "--format", "png"}).status, 2);
}

TEST_F(ChartTest, DamagedRegisterIsStatusOneWithNothingOnStandardOutput) {
  make({check(101, "A", "1.00", "05/01/26", "F")});
  std::string bytes = readAll(reg());
  // Bytes 4 to 7 of a DBF header hold the record count, low byte first, so this claims nine
  // records where the file has one.
  bytes[4] = 9;  // a count the file cannot hold
  writeAll(dir() / "BROKEN.DBF", bytes);
  for (const char* format : {"text", "svg", "csv"}) {
    Ran r = run({"chart", "BROKEN.DBF", "--format", format});
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_NE(r.err.find("BROKEN.DBF: Table file is damaged"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << format;
  }
  // A failed run must not leave an output file behind, since a later step could take it for a
  // finished chart.
  Ran file = run({"chart", "BROKEN.DBF", "-o", "out.svg"});
  EXPECT_EQ(file.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir() / "out.svg"));
  // The chart never writes over the register it reads.
  Ran self = run({"chart", "CHECKS.DBF", "-o", "CHECKS.DBF"});
  EXPECT_EQ(self.status, 2);
  // The altered copy differs from the register in the value of one byte, not in length, so its
  // size can stand for the register's own.
  EXPECT_EQ(readAll(reg()).size(), bytes.size());
}

TEST_F(ChartTest, AMarkedDeletedRecordCountsAsTheBalanceInquiryCountsIt) {
  make({check(101, "A", "1.00", "05/01/26", "F"), check(102, "B", "2.00", "05/02/26", "F")});
  std::string bytes = readAll(reg());
  // Bytes 8 and 9 hold the header's length, low byte first, which is also the offset of the first
  // record. The casts to uint8_t keep a byte above 127 from becoming negative and spoiling the
  // sum. A record's first byte is its deletion flag, and '*' marks it deleted.
  const std::size_t header = std::uint8_t(bytes[8]) | std::uint8_t(bytes[9]) << 8;
  bytes[header] = '*';
  writeAll(reg(), bytes);
  // Food is 3.00, the marked check's 1.00 plus the other's 2.00, and the register balance includes
  // both as well.
  Ran r = run({"chart", "CHECKS.DBF", "--format", "csv"});
  EXPECT_EQ(body(r.out),
            "2026-05,food,3.00\n2026-05,deposits,0.00\n2026-05,register balance,-3.00\n"
            "2026-05,bank balance,0.00\n");
}

// A register of many records over two years with a month left empty: every key, deposits,
// canceled and outstanding items.
std::vector<Rec> manyRecords() {
  static const char* memos[] = {"A", "B", "C", "D", "F", "I", "L", "P",
                                "U", "M", "T", "X", "H", "Z", "$", "GIFT"};
  // The fixed seed gives the same register on each run, and the standard defines this generator's
  // sequence, so a failure can be repeated elsewhere. Adding or moving a draw changes every record
  // after it.
  std::mt19937 rnd(7);
  std::vector<Rec> recs;
  for (int i = 0; i < 600; ++i) {
    const int month = 1 + int(rnd() % 12), year = 24 + int(rnd() % 2), day = 1 + int(rnd() % 28);
    // Leaves July 2025 without records, so the chart has to fill a month that the journal knows
    // nothing about.
    if (month == 7 && year == 25) continue;
    char date[16], amt[32];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", month, day, year);
    // Record 0 is given the largest amount the tests use, 9999999.99; the others stay below
    // 5000.00. Working in whole cents keeps the printed text exact.
    const auto cents = std::uint32_t(i == 0 ? 999999999u : rnd() % 500000);
    std::snprintf(amt, sizeof amt, "%u.%02u", cents / 100, cents % 100);
    const bool can = rnd() % 3 != 0;
    if (i % 7 == 0)
      recs.push_back(deposit(amt, date, "PAY", can));
    else
      recs.push_back(check(100 + i, "PAYEE", amt, date, memos[rnd() % 16], can));
  }
  return recs;
}

// hledger's CSV balance report: account -> month -> cents.
std::map<std::string, std::map<std::string, std::int64_t>> hledger(const std::string& args) {
  std::map<std::string, std::map<std::string, std::int64_t>> cells;
  // Standard error comes through the same pipe. Lines without a quoted field are skipped further
  // down, so a plain message does not disturb the table.
  FILE* p = ::popen(("hledger " + args + " -O csv --no-total 2>&1").c_str(), "r");
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  std::istringstream in(out);
  std::string line;
  std::vector<std::string> months;
  // Splits a line by its quoted fields alone, which suits a report that quotes each cell. Commas
  // inside the quotes, as in "$1,234.50", stay part of the field.
  auto fields = [](const std::string& l) {
    std::vector<std::string> f;
    std::regex cell("\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(l.begin(), l.end(), cell); it != std::sregex_iterator();
         ++it)
      f.push_back((*it)[1]);
    return f;
  };
  while (std::getline(in, line)) {
    std::vector<std::string> f = fields(line);
    if (f.empty()) continue;
    // The header row names the months and has to come before the account rows. Field 0 is the
    // account, so the amount in field i belongs to months[i - 1].
    if (f[0] == "account") {
      months.assign(f.begin() + 1, f.end());
      continue;
    }
    for (std::size_t i = 1; i < f.size() && i - 1 < months.size(); ++i) {
      std::string v = f[i];
      // The dollar sign goes first, so that a minus is found in front whether it was printed
      // before or after the sign. "$-1,234.50" becomes "-1234.50", then 1234.50 with the sign
      // remembered.
      v.erase(std::remove(v.begin(), v.end(), '$'), v.end());
      v.erase(std::remove(v.begin(), v.end(), ','), v.end());
      const bool negative = !v.empty() && v[0] == '-';
      if (negative) v.erase(0, 1);
      const std::size_t dot = v.find('.');
      // The sign is put back only after dollars and cents are added, so -3.25 becomes 325 and then
      // -325. Padding with zeros makes ".5" count as 50 cents, and an amount without a point is
      // whole dollars.
      std::int64_t cents = std::atoll(v.substr(0, dot).c_str()) * 100;
      if (dot != std::string::npos)
        cents += std::atoll((v.substr(dot + 1) + "00").substr(0, 2).c_str());
      cells[f[0]][months[i - 1]] = negative ? -cents : cents;
    }
  }
  return cells;
}

// Checks the chart's arithmetic against an independent program: the same register is exported as a
// journal, hledger totals it by month, and each CSV row is compared with the matching cell.
// Skipped where hledger cannot be run.
TEST_F(ChartTest, EveryCellIsWhatHledgerComputesFromTheExportedJournal) {
  if (std::system("hledger --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no hledger";
  make(manyRecords());
  Ran journal = run({"export", "CHECKS.DBF", "--format", "ledger"});
  ASSERT_EQ(journal.status, 0) << journal.err;
  writeAll(dir() / "checks.journal", journal.out);
  // Fifteen places let every named key in manyRecords() have a series of its own, which leaves
  // GIFT for other. The window is fixed to the two years the records are drawn from.
  Ran chart = run({"chart", "CHECKS.DBF", "--format", "csv", "--top", "15", "--from", "01/24",
                   "--to", "12/25"});
  ASSERT_EQ(chart.status, 0) << chart.err;
  const std::string j = "-f " + (dir() / "checks.journal").string();
  auto spent = hledger(j + " balance expenses liabilities assets:cash -M");
  auto income = hledger(j + " balance income -M");
  // Spending and income are each month's change, but the balances need -H, which gives the balance
  // at the end of the month with everything before it. Adding -C limits that to cleared entries,
  // the counterpart of the chart's bank balance.
  auto bank = hledger(j + " balance assets:checking -M -H");
  auto cleared = hledger(j + " balance assets:checking -M -H -C");
  // The CSV names a series by its memo key, hledger by its full account, and the prefix depends on
  // the kind of key. The map joins the two; other is added by hand below.
  std::map<std::string, std::string> account;
  for (const reg::MemoKey& k : reg::kMemoKeys)
    account[std::string(k.name)] = std::string(k.kind == reg::MemoKey::kExpense     ? "expenses:"
                                               : k.kind == reg::MemoKey::kLiability ? "liabilities:"
                                                                                    : "assets:") +
                                   std::string(k.name);
  account["other"] = "expenses:other";
  std::istringstream rows(body(chart.out));
  std::string row;
  std::size_t checked = 0;
  std::int64_t lastRegister = 0;
  while (std::getline(rows, row)) {
    // The first and last commas mark the ends of the series name. The loop depends on the rows
    // coming in month order, because lastRegister carries a balance from one month to the next.
    const std::size_t a = row.find(','), b = row.rfind(',');
    const std::string month = row.substr(0, a), series = row.substr(a + 1, b - a - 1);
    std::string amount = row.substr(b + 1);
    const bool negative = amount[0] == '-';
    if (negative) amount.erase(0, 1);
    const std::size_t dot = amount.find('.');
    std::int64_t cents = std::atoll(amount.substr(0, dot).c_str()) * 100 +
                         std::atoll(amount.substr(dot + 1).c_str());
    if (negative) cents = -cents;
    // hledger shows income as negative, hence the changed sign for deposits. A month absent from
    // the register balance report keeps the previous balance; in the other reports it reads as 0.
    // The comma after the conditional keeps both assignments in one branch. An unknown series
    // makes account.at() throw, so it cannot pass as a zero.
    std::int64_t expected;
    if (series == "deposits")
      expected = -income["income"][month];
    else if (series == "register balance")
      expected =
          bank["assets:checking"].count(month) ? bank["assets:checking"][month] : lastRegister,
      lastRegister = expected;
    else if (series == "bank balance")
      expected = cleared["assets:checking"][month];
    else
      expected = spent[account.at(series)][month];
    EXPECT_EQ(cents, expected) << month << " " << series;
    ++checked;
  }
  // 24 months of 19 series make 456 rows. Without this count, a chart that left rows out would
  // pass, since the loop only looks at the rows it is given.
  EXPECT_EQ(checked, 24u * 19u);  // every month: 16 keys, deposits, two balances
}

// The register's database with the statements applied (made here when an older schema lacks it).
void addStatements(const std::filesystem::path& registerPath, int version,
                   const std::string& rows) {
  { bank::StatementDb::open(registerPath, true)->claim({}, {}, {}); }
  sqlite3* db = nullptr;
  // A failed ASSERT returns from this helper only; the calling test goes on and fails at its own
  // checks.
  ASSERT_EQ(sqlite3_open(bank::StatementDb::pathFor(registerPath).c_str(), &db), SQLITE_OK);
  const std::string sql =
      "CREATE TABLE IF NOT EXISTS statements(id INTEGER PRIMARY KEY, account TEXT, first_date "
      "TEXT, "
      "last_date TEXT, balance_cents INTEGER, balance_date TEXT, applied_at TEXT);" +
      rows + "PRAGMA user_version = " + std::to_string(version) + ";";
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

TEST_F(ChartTest, StatementDatesAreMarkedWhereTheDatabaseKnowsThem) {
  make({deposit("100.00", "01/10/26", "", true), check(101, "A", "5.00", "02/02/26", "F", true),
        check(102, "B", "7.00", "03/02/26", "F")});
  // Runs the same command on the same register each time, so a change in the output can only come
  // from the database beside it.
  auto marks = [&](const std::string& format) {
    return run({"chart", "CHECKS.DBF", "--format", format});
  };
  // No database, then one from before statements were kept: no marks, nothing refused.
  Ran none = marks("svg");
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out.find("statement 20"), std::string::npos);
  { bank::StatementDb::open(reg(), true)->claim({}, {}, {}); }
  Ran old = marks("svg");
  EXPECT_EQ(old.status, 0) << old.err;
  EXPECT_EQ(old.out, none.out);
  // One the chart cannot use is named, and the chart drawn without marks.
  writeAll(bank::StatementDb::pathFor(reg()), std::string(4096, 'x'));
  Ran damaged = marks("svg");
  EXPECT_EQ(damaged.status, 0) << damaged.err;
  // The picture is the same as with no database at all, and the status stays 0: statement dates
  // are an extra, so losing them costs a message but not the chart.
  EXPECT_EQ(damaged.out, none.out);
  EXPECT_NE(damaged.err.find("CHECKS.ZXS: "), std::string::npos) << damaged.err;
  EXPECT_NE(damaged.err.find("no statement dates marked"), std::string::npos) << damaged.err;
  // The unreadable file has to go before addStatements(), which opens the database at this same
  // path.
  std::filesystem::remove(bank::StatementDb::pathFor(reg()));
  // A newer schema is read as well: the chart only reads the database.
  addStatements(reg(), 9,
                "INSERT INTO statements VALUES (1, '', '2026-01-01', '2026-01-31', 10000, "
                "'2026-02-01', 'x'), (2, '', '2026-02-02', '2026-02-28', 9500, NULL, 'x'), "
                "(3, '', '2025-01-01', '2025-01-31', 0, NULL, 'x');");
  // Keeps the bytes so that the last check can show that drawing the marks left the database
  // unchanged.
  const auto before = readAll(bank::StatementDb::pathFor(reg()));
  Ran svg = marks("svg");
  EXPECT_EQ(svg.status, 0) << svg.err;
  // The first statement is marked at its balance date, 2026-02-01, and not at its last date,
  // 2026-01-31. The second has no balance date, so its last date, 2026-02-28, is used. Both
  // therefore fall in February and share one line in the text chart.
  EXPECT_NE(svg.out.find("data-month=\"2026-02\"><title>statement 2026-02-01</title>"),
            std::string::npos)
      << svg.out;
  EXPECT_NE(svg.out.find("<title>statement 2026-02-28</title>"), std::string::npos);
  EXPECT_EQ(svg.out.find("statement 2025-01-31"), std::string::npos);  // outside the window
  Ran text = marks("text");
  EXPECT_NE(text.out.find("statement 2026-02-01  statement 2026-02-28\n"), std::string::npos)
      << text.out;
  EXPECT_EQ(readAll(bank::StatementDb::pathFor(reg())), before);
}

TEST_F(ChartTest, TheWindowAndTopAreRememberedOnlyWhenAsked) {
  make({check(101, "A", "1.00", "01/01/26", "A"), check(102, "B", "2.00", "02/01/26", "B"),
        check(103, "C", "3.00", "03/01/26", "C")});
  const Ran plain = run({"chart", "CHECKS.DBF", "--format", "csv"});
  const Ran chosen =
      run({"chart", "CHECKS.DBF", "--format", "csv", "--from", "02/26", "--top", "1"});
  // Neither run asked to remember anything, so no database may appear, not even after one with a
  // chosen window.
  EXPECT_FALSE(std::filesystem::exists(dir() / "CHECKS.ZXS"));
  // Makes the later comparisons mean something: if both runs gave the same output, a forgotten
  // setting could not be told from a remembered one.
  EXPECT_NE(plain.out, chosen.out);
  Ran kept = run(
      {"chart", "CHECKS.DBF", "--format", "csv", "--from", "02/26", "--top", "1", "--remember"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  EXPECT_EQ(kept.out, chosen.out);
  // No window or top is given here, so the output can match the chosen one only through what
  // --remember kept.
  EXPECT_EQ(run({"chart", "CHECKS.DBF", "--format", "csv"}).out, chosen.out);
  // What the command line gives still wins.
  EXPECT_EQ(run({"chart", "CHECKS.DBF", "--format", "csv", "--from", "01/26", "--top", "8"}).out,
            plain.out);
}

// The SVG's figures read back from its data attributes, as "month,series,amount" rows.
std::string svgRows(const std::string& svg, const std::vector<std::string>& order) {
  std::map<std::pair<std::string, std::string>, std::int64_t> cells;
  // The three attributes must stand side by side in this order, one space apart. A change to how
  // the SVG writes them has to be made here as well, or the rows come back as missing.
  std::regex attrs("data-month=\"([0-9-]+)\" data-series=\"([^\"]+)\" data-cents=\"(-?[0-9]+)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), attrs); it != std::sregex_iterator();
       ++it)
    cells[{(*it)[1], (*it)[2]}] = std::atoll((*it)[3].str().c_str());
  std::string out;
  for (const std::string& key : order) {
    const std::size_t c = key.find(',');
    const auto at = cells.find({key.substr(0, c), key.substr(c + 1)});
    // Returning the name of the first absent row makes the comparison fail with a message that
    // says which figure the SVG lacks.
    if (at == cells.end()) return "missing " + key;
    out += key + "," + cli::money(at->second) + "\n";
  }
  return out;
}

TEST_F(ChartTest, TheSvgIsStandaloneStableAndCarriesEveryFigure) {
  make(manyRecords());
  const std::vector<std::string> args = {"chart", "CHECKS.DBF", "--from", "01/25", "--to", "12/25"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = args;
    a.insert(a.end(), more.begin(), more.end());
    return run(a);
  };
  Ran svg = with({"--format", "svg"});
  ASSERT_EQ(svg.status, 0) << svg.err;
  EXPECT_EQ(with({"-o", "chart.svg"}).out, "");
  EXPECT_EQ(readAll(dir() / "chart.svg"), svg.out);  // byte for byte, and by its name
  // rfind() with position 0 can match only at the very start, so this tests a prefix without
  // searching the whole text.
  EXPECT_EQ(svg.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  // These are the ways an SVG would run a script or draw on something outside itself. The file has
  // to show the same picture when it is opened alone.
  for (const char* banned : {"<script", "href", "url(", "@import", "<image", "<foreignObject"})
    EXPECT_EQ(svg.out.find(banned), std::string::npos) << banned;
  EXPECT_NE(svg.out.find("font-family=\""), std::string::npos);
  EXPECT_NE(svg.out.find("<title id=\"title\">CHECKS.DBF: "), std::string::npos);
  EXPECT_NE(svg.out.find("<desc id=\"desc\">"), std::string::npos);
  EXPECT_TRUE(std::regex_search(
      svg.out, std::regex("<title>[a-z ]+, [0-9]{2}/25: -?[0-9]+\\.[0-9]{2}</title>")));
  // The figures are the CSV's, each row once.
  Ran csv = with({"--format", "csv"});
  std::vector<std::string> order;
  std::istringstream rows(body(csv.out));
  // Cutting each row at its last comma leaves "month,series", the key svgRows() looks up.
  // Rebuilding the rows in the CSV's order lets the two texts be compared whole.
  for (std::string row; std::getline(rows, row);) order.push_back(row.substr(0, row.rfind(',')));
  EXPECT_EQ(svgRows(svg.out, order), body(csv.out));
  // Each stack's parts meet: the top of one is the bottom of the next, from the baseline up.
  std::smatch g;
  ASSERT_TRUE(std::regex_search(svg.out, g, std::regex("data-baseline=\"([0-9]+)\"")));
  const long base = std::atol(g[1].str().c_str());
  // The width of 14 is what picks the bar parts out from other rectangles, so it has to follow any
  // change to the bar's width in the chart.
  std::regex rect("<rect x=\"([0-9]+)\" y=\"([0-9]+)\" width=\"14\" height=\"([0-9]+)\"");
  std::map<long, long> top;  // x -> the top of the last part
  for (auto it = std::sregex_iterator(svg.out.begin(), svg.out.end(), rect);
       it != std::sregex_iterator(); ++it) {
    const long x = std::atol((*it)[1].str().c_str()), y = std::atol((*it)[2].str().c_str()),
               height = std::atol((*it)[3].str().c_str());
    // In SVG y grows downward, so a part's bottom is y + height. With a baseline of 300, a first
    // part 40 high has y = 260, and the next must end at 260. The parts have to be written from
    // the bottom up for this to hold.
    const long below = top.count(x) ? top[x] : base;
    EXPECT_EQ(y + height, below) << x;
    top[x] = y;
  }
  // July 2025 has no records, yet its two stacks are counted too: an empty month must still write
  // its parts, with no height.
  EXPECT_EQ(top.size(), 24u);  // two stacks in each of 12 months
}

// The text bars: each month's row in eighths of a cell.
std::size_t eighths(const std::string& row) {
  // Ordered from one eighth to seven, so entry k is worth k + 1. Each of these characters, like
  // the full block, takes three bytes in UTF-8, which is why the scan compares and steps by three.
  static const std::vector<std::string> partial = {"\u258F", "\u258E", "\u258D", "\u258C",
                                                   "\u258B", "\u258A", "\u2589"};
  std::size_t n = 0;
  for (std::size_t i = 0; i < row.size();) {
    if (row.compare(i, 3, "\u2588") == 0) {
      n += 8, i += 3;
      continue;
    }
    bool part = false;
    for (std::size_t k = 0; k < partial.size(); ++k)
      if (row.compare(i, 3, partial[k]) == 0) n += k + 1, i += 3, part = true;
    if (!part) {
      // A part's first cell carries its key's sign in place of a block, so it counts as a full
      // cell. Blanks and other bytes add nothing.
      if (std::isupper(static_cast<unsigned char>(row[i])) || row[i] == '$' || row[i] == '+')
        n += 8;
      ++i;
    }
  }
  return n;
}

TEST_F(ChartTest, TextBarsAreTheCentsInEighthsOfTheWidth) {
  make({check(101, "A", "300.00", "01/01/26", "A"), check(102, "B", "100.00", "01/02/26", "F"),
        check(103, "C", "123.45", "02/01/26", "F"), check(104, "D", "0.01", "03/01/26", "A"),
        deposit("50.00", "03/02/26")});
  ::setenv("COLUMNS", "80", 1);
  ::setenv("LANG", "C.UTF-8", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_CTYPE");
  Ran r = run({"chart", "CHECKS.DBF"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);  // no colours but on a terminal
  std::istringstream in(r.out);
  std::vector<std::string> rows;
  // Keeps the month rows, which have a slash at index 2 and a blank at 5, and leaves out statement
  // lines. The six characters of the label and everything from the last blank on, the amount, are
  // cut off, so the bar and its padding remain.
  for (std::string l; std::getline(in, l);)
    if (l.size() > 6 && l[2] == '/' && l[5] == ' ' && l.find("  statement") == std::string::npos &&
        (l.find("\u2588") != std::string::npos || l.find('.') != std::string::npos))
      rows.push_back(l.substr(6, l.rfind(' ') - 6));
  ASSERT_GE(rows.size(), 3u) << r.out;
  // 80 columns: the label, a blank, the bar, a blank and the widest amount (400.00).
  const std::size_t width = 80 - 6 - 1 - 6;
  EXPECT_EQ(eighths(rows[0]), 8 * width) << rows[0];
  // Rounded to the nearest eighth in whole numbers: 536 * 123.45 / 400.00 is 165.4, so 165.
  // Doubling the product and adding 40000 before dividing by 80000 adds the half without floating
  // point.
  EXPECT_EQ(eighths(rows[1]), (8 * width * 12345 * 2 + 40000) / 80000) << rows[1];
  // March also has a deposit of 50.00, which adds nothing to the bar: bars show spending only.
  EXPECT_EQ(eighths(rows[2]), 0u) << rows[2];  // a cent against 400.00: no eighth
  EXPECT_EQ(rows[0].rfind('A', 0), 0u);        // each key's part starts with its letter
  EXPECT_NE(rows[0].find('F'), std::string::npos);
  ::setenv("LANG", "C", 1);
  Ran ascii = run({"chart", "CHECKS.DBF"});
  // Read as unsigned char, since a plain char may be negative for bytes from 0x80 up and would
  // then pass the test.
  for (unsigned char c : ascii.out) EXPECT_LT(c, 0x80);
  EXPECT_NE(ascii.out.find("01/26 A" + std::string(2, '#')), std::string::npos) << ascii.out;
  ::unsetenv("LANG");
  ::unsetenv("COLUMNS");
}

// A refund in a month (a check of a negative amount) is not drawn: the widest bar is the
// widest drawn, never past the width, whatever the month's net total.
TEST_F(ChartTest, ARefundNeverDrawsABarPastTheWidth) {
  make({check(101, "A", "100.00", "01/05/26", "F"), check(102, "B", "-40.00", "01/06/26", "M"),
        check(103, "C", "10.00", "02/07/26", "M")});
  ::setenv("COLUMNS", "80", 1);
  ::setenv("LANG", "C", 1);
  Ran r = run({"chart", "CHECKS.DBF"});
  ::unsetenv("LANG");
  ::unsetenv("COLUMNS");
  // The environment is restored before this line because a failed ASSERT leaves the test at once
  // and would hand the settings on to later tests.
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  // Under LANG=C the output is ASCII, so a line's size in bytes is its width in columns.
  for (std::string l; std::getline(in, l);) EXPECT_LE(l.size(), 80u) << l;
  // January draws 100.00 for F and prints the net 60.00. The bar has 68 cells, the letter and 67
  // signs. Scaled to the net total instead, 100.00 would need 113 cells and run past the edge.
  EXPECT_NE(r.out.find("01/26 F" + std::string(80 - 6 - 1 - 5 - 1, '#') + " 60.00\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace zx::test
