// `zorbix forecast REGISTER [--days N | --through MM/DD/YY] [--below AMOUNT]
// [--format text|csv|svg]`: the register's balance and the bank's, day by day from today, with
// the scheduled items on their dates.
//
// The register balance is the balance inquiry's (deposits less checks, a negative number in
// neither) with each scheduled date not yet entered added on its day (an overdue one today).
// The bank balance holds the canceled records, and each outstanding or scheduled item from the
// day it is expected to reach the bank: its date plus the delay of its kind (checks, charges,
// deposits), learned from the posting dates of the items `statement --apply` cleared, or a
// stated default where there are too few. An item expected before today counts from today.
//
// One pass over the register adds every record to today's balances or to the day it lands
// on; the days are then added up. Memory grows with the days, not with the register.
#include "bank/sql_statement.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/commands/commands.h"
#include "app/commands/forecast_svg.h"
#include "app/commands/schedule_entry.h"
#include "app/commands/schedule_store.h"
#include "bank/amount.h"
#include "bank/store.h"
#include "register/register.h"
#include "runtime/core/date.h"
#include "runtime/core/fast_paths.h"

namespace zx::cmd {

namespace {

constexpr long kDefaultDays = 90;
constexpr long kMaxDays = 36600;  // a hundred years of rows
// The delays to the bank when too few cleared items say otherwise: a check is mailed and
// cashed, a card charge posts in a day or two, a deposit is credited the next business day.
constexpr std::array<int, 3> kDefaultDelay = {5, 2, 1};  // by ItemKind, each below kMaxDelay
constexpr std::size_t kMinSamples = 5;
constexpr int kMaxDelay = 60;  // a posting later than this is no sample of the usual delay
constexpr int kSamplesRead = 1000;

std::size_t slot(ItemKind k) {
  return std::size_t(k);
}

struct Delays {
  std::array<int, 3> days = kDefaultDelay;
  std::array<std::size_t, 3> samples{};
  bool learned(ItemKind k) const { return samples[slot(k)] >= kMinSamples; }
};

// Delays from the last items cleared with a posting date: posting date less the record's date,
// only while the record is canceled and holds the item's amount (a claim the next --apply has
// not yet settled counts so too). An older database without
// posting dates gives none.
Delays learnDelays(const cli::Register& reg, StatementDb* db,
                   const std::vector<std::uint32_t>& charges) {
  Delays d;
  if (!db) return d;
  const std::string sql =
      "SELECT record, amount, posted FROM used WHERE posted IS NOT NULL ORDER BY rowid DESC "
      "LIMIT " +
      std::to_string(kSamplesRead);
  bank::SqlStatement s(db->handle(), sql.c_str());
  if (!s) return d;  // an older database, without posting dates
  std::array<std::vector<int>, 3> seen;
  std::string rec;
  cli::Record r;
  while (s.step() == SQLITE_ROW) {
    const std::int64_t recno = s.columnInt(0), amount = s.columnInt(1);
    if (recno < 1 || recno > reg.table().count() || s.isNull(2)) continue;
    const auto posted = cli::isoDay(s.columnText(2));
    if (!posted) continue;
    reg.table().read(std::uint32_t(recno), rec);
    rec.append(cli::kSlack, ' ');
    reg.decode(std::uint32_t(recno), rec.data(), r);
    auto day = cli::registerDate(r.date);
    if (!r.can || !r.no || !r.cents || *r.no < 0 || !day || *r.cents != std::llabs(amount) ||
        (*r.no == 0) != (amount > 0))
      continue;
    const std::int64_t delay = *posted - *day;
    if (delay < 0 || delay > kMaxDelay) continue;
    const ItemKind kind = *r.no == 0 ? ItemKind::kDeposit
                          : std::binary_search(charges.begin(), charges.end(), r.recno)
                              ? ItemKind::kCharge
                              : ItemKind::kCheck;
    seen[slot(kind)].push_back(int(delay));
  }
  for (std::size_t k = 0; k < 3; ++k) {
    d.samples[k] = seen[k].size();
    if (seen[k].size() < kMinSamples) continue;
    std::nth_element(seen[k].begin(), seen[k].begin() + long(seen[k].size() / 2), seen[k].end());
    d.days[k] = seen[k][seen[k].size() / 2];  // the median: a late check does not move it
  }
  return d;
}

// An item on a day of the forecast, for the lines under a lowest point.
struct Landing {
  std::int64_t offset;  // days from today
  bool bank;            // on the bank's balance, else the register's
  std::int64_t cents;
  std::string what;
};

struct Forecast {
  cli::Day first = 0;
  std::vector<std::int64_t> registerDay, bankDay;  // the day's balances, from `first`
  std::vector<Landing> landings;
  Delays delays;
  std::size_t scheduled = 0;
  std::size_t problems = 0;  // records left out or undated, named on standard error
};

class Sum {
 public:
  explicit Sum(std::string name) : name_(std::move(name)) {}
  void add(std::int64_t& to, std::int64_t v) const {
    if (__builtin_add_overflow(to, v, &to))
      throw cli::Failure(name_ + ": the amounts add up to more than the forecast can count");
  }

 private:
  std::string name_;
};

std::string recordWhat(const cli::Record& r) {
  return "record " + std::to_string(r.recno) + " " + cli::utf8(r.cto) + " of " + cli::utf8(r.date);
}

Forecast compute(const cli::Register& reg, const std::vector<Schedule>& items, const Delays& delays,
                 const std::vector<std::uint32_t>& charges, cli::Day today, cli::Day last) {
  Forecast f;
  f.first = today;
  f.delays = delays;
  const std::size_t days = std::size_t(last - today + 1);
  std::vector<std::int64_t> regDelta(days, 0), bankDelta(days, 0);
  std::int64_t regNow = 0, bankNow = 0;
  const Sum sum(reg.name());
  const int checkDelay = delays.days[slot(ItemKind::kCheck)];
  const int depositDelay = delays.days[slot(ItemKind::kDeposit)];
  const int chargeDelay = delays.days[slot(ItemKind::kCharge)];
  int thisYear, month, day;
  cli::civil(today, thisYear, month, day);
  cli::Record r;
  reg.forEachStored([&](std::uint32_t recno, const char* bytes) {
    std::int64_t no = 0, cents = 0;
    bool noOk = false, amtOk = false;
    reg.readNumbers(recno, bytes, no, noOk, cents, amtOk);
    if (!noOk || !amtOk) [[unlikely]] {
      cli::message(reg.name() + ": record " + std::to_string(recno) +
                   (!noOk ? ": NO is not a number" : ": AMT is not a number") +
                   "; left out of both balances");
      ++f.problems;
      return;
    }
    if (no < 0) return;  // neither a check nor a deposit
    const std::int64_t signedCents = no == 0 ? cents : -cents;
    sum.add(regNow, signedCents);
    if (reg.canceled(bytes)) {
      sum.add(bankNow, signedCents);
      return;
    }
    const int delay =
        no == 0 ? depositDelay
        : !charges.empty() && std::binary_search(charges.begin(), charges.end(), recno)
            ? chargeDelay
            : checkDelay;
    // Optimization only: a record of two years before this one reached the bank long ago
    // (no delay passes kMaxDelay), so its day is not worked out.
    const std::string_view stored = reg.date(bytes);
    const int year = cli::registerYear(stored);
    std::optional<cli::Day> date;
    if (!fastPathsOn() || year >= thisYear - 1) date = cli::registerDate(stored);
    const std::int64_t land = date ? *date + delay - today : 0;
    if (!date && !year) [[unlikely]] {
      cli::message(reg.name() + ": record " + std::to_string(recno) + ": the date \"" +
                   cli::utf8(stored) + "\" does not parse; counted at the bank today");
      ++f.problems;
    }
    if (land <= 0) {
      sum.add(bankNow, signedCents);  // expected by today (or undated): counted now
    } else if (land < std::int64_t(days)) {
      sum.add(bankDelta[std::size_t(land)], signedCents);
      reg.decode(recno, bytes, r);
      f.landings.push_back({land, true, signedCents, recordWhat(r)});
    }
  });
  for (const DueItem& d : dueThrough(items, last)) {
    const Schedule& s = *d.item;
    const std::int64_t on = std::max<std::int64_t>(d.day - today, 0);
    const std::int64_t bank = on + delays.days[slot(s.kind)];
    const std::string what = std::string(kindName(s.kind)) + " " + s.payee + " (scheduled item " +
                             std::to_string(s.id) + ", " + shortDate(d.day) + ")";
    sum.add(regDelta[std::size_t(on)], s.signedCents());
    f.landings.push_back({on, false, s.signedCents(), what});
    if (bank < std::int64_t(days)) {
      sum.add(bankDelta[std::size_t(bank)], s.signedCents());
      f.landings.push_back({bank, true, s.signedCents(), what});
    }
    ++f.scheduled;
  }
  f.registerDay.resize(days);
  f.bankDay.resize(days);
  for (std::size_t i = 0; i < days; ++i) {
    sum.add(regNow, regDelta[i]);
    sum.add(bankNow, bankDelta[i]);
    f.registerDay[i] = regNow;
    f.bankDay[i] = bankNow;
  }
  return f;
}

std::string padLeft(const std::string& s, std::size_t w) {
  return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

std::string delayWords(const Delays& d) {
  std::string s = "Delays to the bank:";
  const char* names[] = {"checks", "charges", "deposits"};
  for (ItemKind k : {ItemKind::kCheck, ItemKind::kCharge, ItemKind::kDeposit}) {
    const std::size_t i = slot(k);
    s += std::string(i ? "," : "") + " " + names[i] + " " + std::to_string(d.days[i]) +
         (d.days[i] == 1 ? " day" : " days");
    s += d.learned(k)
             ? " (learned from " + std::to_string(d.samples[i]) + " cleared)"
             : " (default; " + std::to_string(d.samples[i]) + " cleared with a posting date)";
  }
  return s + ".\n";
}

void lowest(const Forecast& f, const std::vector<std::int64_t>& day, bool bank, const char* name,
            std::string& out) {
  const auto low = std::min_element(day.begin(), day.end());
  const std::int64_t at = low - day.begin();
  out += std::string("Lowest ") + name + " balance: " + cli::money(*low) + " on " +
         shortDate(f.first + at) + "\n";
  bool any = false;
  for (const Landing& l : f.landings)
    if (l.bank == bank && l.offset == at) {
      out += "  " + padLeft(cli::money(l.cents), 12) + "  " + l.what + "\n";
      any = true;
    }
  if (!any) out += "  (today's balance)\n";
}

std::string belowWords(const Forecast& f, const std::vector<std::int64_t>& day,
                       std::int64_t below) {
  for (std::size_t i = 0; i < day.size(); ++i)
    if (day[i] < below)
      return shortDate(f.first + std::int64_t(i)) + " (" + cli::money(day[i]) + ")";
  return "none";
}

void text(const cli::Register& reg, const Forecast& f, std::int64_t below, cli::Out& out) {
  const std::size_t days = f.registerDay.size();
  std::string s = "Forecast of " + reg.name() + " from " + shortDate(f.first) + " through " +
                  shortDate(f.first + std::int64_t(days) - 1) + ", " + std::to_string(f.scheduled) +
                  " scheduled date(s).\n";
  s += delayWords(f.delays) + "\n";
  lowest(f, f.registerDay, false, "register", s);
  lowest(f, f.bankDay, true, "bank", s);
  s += "\nFirst day below " + cli::money(below) + ": register " +
       belowWords(f, f.registerDay, below) + ", bank " + belowWords(f, f.bankDay, below) + "\n";
  s += "\nMonth ends:        register        bank\n";
  bool anyEnd = false;
  for (std::size_t i = 0; i < days; ++i) {
    int y, m, d;
    cli::civil(f.first + std::int64_t(i) + 1, y, m, d);
    if (d != 1) continue;
    s += "  " + shortDate(f.first + std::int64_t(i)) + padLeft(cli::money(f.registerDay[i]), 16) +
         padLeft(cli::money(f.bankDay[i]), 12) + "\n";
    anyEnd = true;
  }
  if (!anyEnd) s += "  none in the forecast\n";
  out.add(s);
}

void csv(const Forecast& f, cli::Out& out) {
  out.add("date,register balance,bank balance\n");
  std::string row;
  for (std::size_t i = 0; i < f.registerDay.size(); ++i) {
    row.clear();
    cli::appendIsoDate(row, f.first + std::int64_t(i));
    row += ',';
    cli::appendMoney(row, f.registerDay[i]);
    row += ',';
    cli::appendMoney(row, f.bankDay[i]);
    row += '\n';
    out.add(row);
    out.maybeFlush();
  }
}

}  // namespace

int forecast(const Arguments& argv) {
  cli::Args args(argv, {}, {"days", "through", "below", "format"});
  if (args.positional().size() != 1) throw cli::UsageError("forecast takes a REGISTER");
  if (args.has("days") && args.has("through"))
    throw cli::UsageError("--days and --through: one end only");
  const cli::Day today = dayNumber(Date::today());
  cli::Day last = today + kDefaultDays;
  if (auto n = args.number("days", 0)) {
    if (*n > kMaxDays) throw cli::UsageError("--days is at most " + std::to_string(kMaxDays));
    last = today + *n;
  }
  if (auto t = args.value("through")) {
    const Date d = parseDate(*t);
    if (d.empty()) throw cli::UsageError("--through needs a date MM/DD/YY, not " + *t);
    last = dayNumber(d);
    if (last < today) throw cli::UsageError("--through is before today");
    if (last - today > kMaxDays)
      throw cli::UsageError("--through is more than " + std::to_string(kMaxDays) + " days ahead");
  }
  std::int64_t below = 0;
  if (auto b = args.value("below")) {
    auto cents = bank::parseAmount(*b);
    if (!cents) throw cli::UsageError("--below needs an amount, such as 100.00, not " + *b);
    below = *cents;
  }
  const std::string format = args.value("format").value_or("text");
  if (format != "text" && format != "csv" && format != "svg")
    throw cli::UsageError("--format is text, csv or svg, not " + format);

  cli::Register reg(args.positional()[0], false);
  std::unique_ptr<StatementDb> db = StatementDb::open(reg.name(), false, true);
  std::vector<Schedule> items;
  std::vector<std::uint32_t> charges;
  if (db) {
    ScheduleStore store(*db);
    items = store.load();
    settleClaims(reg, items);  // read only: a claim the register does not hold is pending
    charges = store.chargeRecords();
  }
  const Delays delays = learnDelays(reg, db.get(), charges);
  const Forecast f = compute(reg, items, delays, charges, today, last);
  cli::Out out;
  if (format == "csv")
    csv(f, out);
  else if (format == "svg")
    out.add(forecastSvg(reg, f.first, f.registerDay, f.bankDay));
  else
    text(reg, f, below, out);
  out.flush();
  return f.problems ? cli::kProblems : cli::kOk;
}

}  // namespace zx::cmd
