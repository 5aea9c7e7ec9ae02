// The forecast: flat without schedules, each scheduled item moving the balances by exactly its
// amount on its day (and at the bank after its delay), the delays learned from the statements
// cleared, the text's lowest points, and hledger's own forecast of the same items to the cent.
#include <cstdlib>
#include <map>
#include <sstream>

#include "runtime/files/dbf.h"
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

struct Row {
  std::string date, reg, bank;
};

// The CSV's rows after its header.
std::vector<Row> rows(const std::string& csv) {
  std::vector<Row> out;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "date,register balance,bank balance");
  while (std::getline(in, line)) {
    const std::size_t a = line.find(','), b = line.rfind(',');
    out.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return out;
}

// "-45.10" in cents, exactly.
std::int64_t cents(const std::string& s) {
  std::int64_t v = 0;
  for (char c : s)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  EXPECT_EQ(s.find('.'), s.size() - 3) << s;
  return s[0] == '-' ? -v : v;
}

struct ForecastTest : CommandTest {
  std::filesystem::path db() const { return dir() / "CHECKS.ZXS"; }
  Ran ok(const std::vector<std::string>& args) {
    Ran r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  void add(const std::vector<std::string>& more) {
    std::vector<std::string> args = {"schedule", "CHECKS.DBF", "add"};
    args.insert(args.end(), more.begin(), more.end());
    ok(args);
  }
  // The days on which a column of the CSV changes, with the change.
  std::map<std::string, std::int64_t> moves(const std::vector<Row>& rs, bool bank) {
    std::map<std::string, std::int64_t> m;
    for (std::size_t i = 1; i < rs.size(); ++i) {
      const std::int64_t d = bank ? cents(rs[i].bank) - cents(rs[i - 1].bank)
                                  : cents(rs[i].reg) - cents(rs[i - 1].reg);
      if (d) m[rs[i].date] = d;
    }
    return m;
  }
};

// Today is 06/15/26 in the tests. Deposits less checks, a negative number in neither; the
// bank: the canceled records and the outstanding ones expected by today.
std::vector<Rec> history() {
  return {deposit("2000.00", "05/01/26", "PAY", true),
          check(101, "RENT", "950.00", "05/02/26", "A", true),
          check(102, "SHOP", "45.10", "06/01/26", "F"), deposit("100.00", "06/05/26", "GIFT"),
          check(-5, "ODD", "7.00", "06/02/26", "X")};
}

TEST_F(ForecastTest, WithoutSchedulesTheForecastIsFlatAtTodaysBalances) {
  make(history());
  const std::vector<Row> rs =
      rows(ok({"forecast", "CHECKS.DBF", "--days", "30", "--format", "csv"}).out);
  ASSERT_EQ(rs.size(), 31u);
  EXPECT_EQ(rs.front().date, "2026-06-15");
  EXPECT_EQ(rs.back().date, "2026-07-15");
  for (const Row& r : rs) {
    EXPECT_EQ(r.reg, "1104.90") << r.date;
    EXPECT_EQ(r.bank, "1104.90") << r.date;
  }
  // An outstanding check of yesterday reaches the bank after the check delay (5 days); one of
  // two years ago is at the bank today.
  make({deposit("2000.00", "05/01/26", "PAY", true), check(103, "GAS", "30.00", "06/14/26", "C"),
        check(90, "OLD", "5.00", "12/31/24", "C")});
  const std::vector<Row> late =
      rows(ok({"forecast", "CHECKS.DBF", "--days", "10", "--format", "csv"}).out);
  EXPECT_EQ(moves(late, false), (std::map<std::string, std::int64_t>{}));
  EXPECT_EQ(moves(late, true), (std::map<std::string, std::int64_t>{{"2026-06-19", -3000}}));
  EXPECT_EQ(late.front().bank, "1995.00");
  EXPECT_EQ(late.front().reg, "1965.00");
}

// A record whose number or amount is not a number is in neither balance, and an outstanding one
// whose date does not parse is at the bank today: each named, status 1.
TEST_F(ForecastTest, RecordsThatDoNotParseAreNamedAndLeftOut) {
  make({deposit("100.00", "05/01/26", "PAY", true), check(101, "GAS", "7.00", "06/01/26"),
        check(102, "SHOP", "5.00", "13/45/26")});
  // Record 2's AMT overwritten with what is not a number.
  std::string b = readAll(reg());
  const dbf::Header hd =
      dbf::parseHeader(reinterpret_cast<const std::uint8_t*>(b.data()), b.size(), b.size(), "t");
  for (const dbf::Field& f : hd.fields)
    if (f.name == "AMT") b.replace(hd.headerLength + hd.recordLength + f.offset, 10, "**********");
  writeAll(reg(), b);
  Ran r = run({"forecast", "CHECKS.DBF", "--days", "0", "--format", "csv"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "date,register balance,bank balance\n2026-06-15,95.00,95.00\n");
  EXPECT_EQ(r.err,
            "CHECKS.DBF: record 2: AMT is not a number; left out of both balances\n"
            "CHECKS.DBF: record 3: the date \"13/45/26\" does not parse; counted at the bank "
            "today\n");
}

TEST_F(ForecastTest, EachScheduleMovesTheBalancesByExactlyItsAmountOnItsDay) {
  struct Case {
    std::vector<std::string> item;
    std::map<std::string, std::int64_t> reg, bank;  // default delays: check 5, charge 2, deposit 1
  } cases[] = {
      {{"--payee", "RENT", "--amount", "100.00", "--every", "monthly:20", "--from", "06/01/26"},
       {{"2026-06-20", -10000}, {"2026-07-20", -10000}},
       {{"2026-06-25", -10000}, {"2026-07-25", -10000}}},
      {{"--payee", "CARD", "--amount", "7.25", "--kind", "charge", "--every", "10d", "--from",
        "06/16/26", "--count", "3"},
       {{"2026-06-16", -725}, {"2026-06-26", -725}, {"2026-07-06", -725}},
       {{"2026-06-18", -725}, {"2026-06-28", -725}, {"2026-07-08", -725}}},
      {{"--payee", "BONUS", "--amount", "1000", "--kind", "deposit", "--every", "yearly", "--from",
        "07/04/26"},
       {{"2026-07-04", 100000}},
       {{"2026-07-05", 100000}}},
      // Overdue and not entered: counted today, at the bank after the delay from today.
      {{"--payee", "LATE", "--amount", "12.00", "--every", "monthly:1", "--from", "06/01/26",
        "--until", "06/30/26"},
       {},
       {{"2026-06-20", -1200}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item[1]);
    make(history());
    std::filesystem::remove(db());
    add(c.item);
    const std::vector<Row> rs =
        rows(ok({"forecast", "CHECKS.DBF", "--through", "07/30/26", "--format", "csv"}).out);
    ASSERT_EQ(rs.size(), 46u);
    EXPECT_EQ(moves(rs, false), c.reg);
    EXPECT_EQ(moves(rs, true), c.bank);
  }
  // The overdue item is in today's register balance.
  EXPECT_EQ(rows(ok({"forecast", "CHECKS.DBF", "--days", "0", "--format", "csv"}).out).at(0).reg,
            "1092.90");
}

TEST_F(ForecastTest, TheTextGivesTheLowestPointsTheFirstDayBelowAndTheMonthEnds) {
  make({deposit("500.00", "05/01/26", "PAY", true)});
  add({"--payee", "RENT", "--amount", "950", "--memo", "A", "--every", "monthly:1", "--from",
       "07/01/26"});
  add({"--payee", "PAY", "--amount", "1000", "--kind", "deposit", "--every", "monthly:15", "--from",
       "07/15/26"});
  const Ran r = ok({"forecast", "CHECKS.DBF", "--days", "50", "--below", "100"});
  EXPECT_EQ(r.out,
            "Forecast of CHECKS.DBF from 06/15/26 through 08/04/26, 3 scheduled date(s).\n"
            "Delays to the bank: checks 5 days (default; 0 cleared with a posting date), charges "
            "2 days (default; 0 cleared with a posting date), deposits 1 day (default; 0 cleared "
            "with a posting date).\n"
            "\n"
            "Lowest register balance: -450.00 on 07/01/26\n"
            "       -950.00  check RENT (scheduled item 1, 07/01/26)\n"
            "Lowest bank balance: -450.00 on 07/06/26\n"
            "       -950.00  check RENT (scheduled item 1, 07/01/26)\n"
            "\n"
            "First day below 100.00: register 07/01/26 (-450.00), bank 07/06/26 (-450.00)\n"
            "\n"
            "Month ends:        register        bank\n"
            "  06/30/26          500.00      500.00\n"
            "  07/31/26          550.00      550.00\n");
}

// The register's payee under a lowest point as the other commands write it: code page 437 as
// UTF-8, a control byte as its glyph, never the byte itself to the terminal.
TEST_F(ForecastTest, ARecordsPayeeIsWrittenAsUtf8) {
  make({deposit("500.00", "05/01/26", "PAY", true),
        check(102, "CAF\x82 \x1b[2J", "10.00", "06/14/26", "F")});
  const Ran r = ok({"forecast", "CHECKS.DBF", "--days", "10"});
  EXPECT_TRUE(has(r.out,
                  "Lowest bank balance: 490.00 on 06/19/26\n"
                  "        -10.00  record 2 CAF\u00e9 \u2190[2J of 06/14/26\n"))
      << r.out;
  EXPECT_FALSE(has(r.out, "\x1b")) << r.out;
}

// A delay is learned from five or more items cleared with a posting date, each only while its
// record is still canceled with the item's amount; fewer give the default, and say so.
TEST_F(ForecastTest, DelaysAreLearnedFromThePostingDatesOfClearedItems) {
  // Five deposits the bank posted three days after their register dates, cleared by
  // `statement --apply`, which keeps each posting date.
  std::vector<Rec> recs;
  std::string txns;
  for (int i = 1; i <= 5; ++i) {
    const std::string cents = "10.0" + std::to_string(i);
    recs.push_back(deposit(cents, "06/0" + std::to_string(i) + "/26", "PAY"));
    txns += "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>2026060" + std::to_string(i + 3) + "<TRNAMT>" +
            cents + "<FITID>F" + std::to_string(i) + "<NAME>PAY</STMTTRN>\n";
  }
  recs.push_back(deposit("80.00", "06/14/26", "GIFT"));
  make(recs);
  file("s.ofx", ofxFile(txns, "50.15", "20260601", "20260610"));
  Ran applied = ok({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
  ASSERT_TRUE(has(applied.out, "Marked 5 record(s) canceled.")) << applied.out;
  Ran learned = ok({"forecast", "CHECKS.DBF", "--days", "5"});
  EXPECT_TRUE(has(learned.out, "deposits 3 days (learned from 5 cleared)")) << learned.out;
  EXPECT_TRUE(has(learned.out, "checks 5 days (default; 0 cleared")) << learned.out;
  EXPECT_EQ(moves(rows(ok({"forecast", "CHECKS.DBF", "--days", "5", "--format", "csv"}).out), true),
            (std::map<std::string, std::int64_t>{{"2026-06-17", 8000}}));
  // The register says record 5 is outstanding again: four samples, the default.
  for (Rec& r : recs) r.can = true;
  recs[4].can = recs[5].can = false;
  make(recs);
  Ran fewer = ok({"forecast", "CHECKS.DBF", "--days", "5"});
  EXPECT_TRUE(has(fewer.out, "deposits 1 day (default; 4 cleared with a posting date)"))
      << fewer.out;
}

// The register balance's month ends are hledger's --forecast of the exported journal with the
// same items as periodic transactions, to the cent.
TEST_F(ForecastTest, TheMonthEndsAreHledgersForecastOfTheSameItems) {
  if (std::system("hledger --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no hledger";
  // Without the record of a negative number, which the export writes as a charge and the
  // balance inquiry leaves out.
  std::vector<Rec> recs = history();
  recs.pop_back();
  make(recs);
  add({"--payee", "RENT", "--amount", "950.00", "--every", "monthly:1", "--from", "07/01/26"});
  add({"--payee", "PHONE", "--amount", "45.50", "--kind", "charge", "--every", "monthly:31",
       "--from", "06/16/26"});
  add({"--payee", "PAY", "--amount", "1500.00", "--kind", "deposit", "--every", "14d", "--from",
       "06/19/26"});
  add({"--payee", "GYM", "--amount", "20.00", "--every", "1w", "--from", "06/20/26", "--until",
       "09/26/26"});
  add({"--payee", "INSURANCE", "--amount", "612.34", "--every", "yearly", "--from", "09/15/26"});
  const std::string periodic =
      "\n~ monthly from 2026-07-01\n    assets:checking  $-950.00\n    expenses:rent\n"
      "\n~ every 31st day of month from 2026-06-16\n    assets:checking  $-45.50\n"
      "    expenses:phone\n"
      "\n~ every 14 days from 2026-06-19\n    assets:checking  $1500.00\n    income:pay\n"
      "\n~ every 7 days from 2026-06-20 to 2026-09-27\n    assets:checking  $-20.00\n"
      "    expenses:gym\n"
      "\n~ every 9/15 from 2026-09-15\n    assets:checking  $-612.34\n    expenses:insurance\n";
  Ran journal = ok({"export", "CHECKS.DBF", "--format", "ledger"});
  writeAll(dir() / "all.journal", journal.out + periodic);
  const std::string cmd = "hledger -f '" + (dir() / "all.journal").string() +
                          "' balance assets:checking -M -H --forecast=2026-06-15..2027-01-01 -e "
                          "2027-01-01 -O csv > '" +
                          (dir() / "bal.csv").string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << readAll(dir() / "bal.csv");
  // "account","2026-05",...  then "assets:checking","$1050.00",...
  std::istringstream in(readAll(dir() / "bal.csv"));
  std::string header, values;
  std::getline(in, header);
  std::getline(in, values);
  auto cells = [](const std::string& line) {
    std::vector<std::string> out;
    std::string cell;
    bool quoted = false;
    for (char ch : line) {
      if (ch == '"')
        quoted = !quoted;
      else if (ch == ',' && !quoted)
        out.push_back(cell), cell.clear();
      else if (ch != '$')
        cell += ch;
    }
    out.push_back(cell);
    return out;
  };
  const std::vector<std::string> months = cells(header), theirs = cells(values);
  ASSERT_EQ(months.size(), theirs.size());
  std::map<std::string, std::string> ours;
  for (const Row& r :
       rows(ok({"forecast", "CHECKS.DBF", "--through", "12/31/26", "--format", "csv"}).out))
    ours[r.date.substr(0, 7)] = r.reg;  // the last row of each month: its end
  int compared = 0;
  for (std::size_t i = 1; i < months.size(); ++i) {
    if (months[i] < "2026-06") continue;
    EXPECT_EQ(ours[months[i]], theirs[i]) << months[i];
    ++compared;
  }
  EXPECT_EQ(compared, 7);
}

// The picture, in the chart's form: the register's month ends before today as the chart has
// them, then the forecast's month ends (the last at the forecast's last day) continuing the same
// lines, the start and the lowest days marked; standalone, the same bytes for the same figures,
// and drawn by the renderers people use.
TEST_F(ForecastTest, TheSvgContinuesTheChartsBalanceLines) {
  make(history());
  add({"--payee", "RENT", "--amount", "950.00", "--every", "monthly:1", "--from", "07/01/26"});
  const std::string svg = ok({"forecast", "CHECKS.DBF", "--days", "40", "--format", "svg"}).out;
  EXPECT_EQ(ok({"forecast", "CHECKS.DBF", "--days", "40", "--format", "svg"}).out, svg);
  EXPECT_FALSE(has(svg, "<script")) << svg;
  EXPECT_FALSE(has(svg, "href")) << svg;
  auto point = [](const std::string& month, const std::string& series, std::int64_t cents) {
    return "data-month=\"" + month + "\" data-series=\"" + series + "\" data-cents=\"" +
           std::to_string(cents) + "\"";
  };
  // May from the register: 2000.00 - 950.00, both canceled.
  EXPECT_TRUE(has(svg, point("2026-05", "register balance", 105000))) << svg;
  EXPECT_TRUE(has(svg, point("2026-05", "bank balance", 105000))) << svg;
  std::map<std::string, Row> monthEnd;
  for (const Row& r : rows(ok({"forecast", "CHECKS.DBF", "--days", "40", "--format", "csv"}).out))
    monthEnd[r.date.substr(0, 7)] = r;
  ASSERT_EQ(monthEnd.size(), 2u);
  for (const auto& [month, r] : monthEnd) {
    EXPECT_TRUE(has(svg, point(month, "register balance", cents(r.reg)))) << month;
    EXPECT_TRUE(has(svg, point(month, "bank balance", cents(r.bank)))) << month;
  }
  EXPECT_TRUE(has(svg, "<title>forecast from 06/15/26</title>")) << svg;
  EXPECT_TRUE(has(svg, "<title>lowest register balance 154.90 on 07/01/26</title>")) << svg;
  EXPECT_TRUE(has(svg, "<title>lowest bank balance 154.90 on 07/06/26</title>")) << svg;
  writeAll(dir() / "f.svg", svg);
  const std::string in = (dir() / "f.svg").string();
  const std::filesystem::path rsvg = dir() / "rsvg.png", chromium = dir() / "chromium.png";
  struct Renderer {
    const char* name;
    std::string check, draw;
    std::filesystem::path png;
  } renderers[] = {
      {"rsvg-convert", "rsvg-convert --version",
       "rsvg-convert -o '" + rsvg.string() + "' '" + in + "'", rsvg},
      {"chromium", "chromium --version",
       "timeout 120 chromium --headless --no-sandbox --disable-gpu --window-size=800,300 "
       "--screenshot='" +
           chromium.string() + "' 'file://" + in + "'",
       chromium},
  };
  int drawn = 0;
  for (const Renderer& r : renderers) {
    if (std::system((r.check + " >/dev/null 2>&1").c_str()) != 0) continue;
    SCOPED_TRACE(r.name);
    ASSERT_EQ(std::system((r.draw + " >/dev/null 2>&1").c_str()), 0);
    EXPECT_GT(std::filesystem::file_size(r.png), 1000u);
    ++drawn;
  }
  if (drawn == 0) GTEST_SKIP() << "no rsvg-convert, no chromium";
}

}  // namespace
}  // namespace zx::test
