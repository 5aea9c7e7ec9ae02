// `zorbix statement REGISTER STATEMENT [--apply] [--days N] [--columns ROLES] [--balance X]`:
// clears the register's outstanding items from the bank's statement download.
//
// The statement is held (it is small); the register is read twice, record by record. The first
// pass matches: a check by its number and amount, any other item by amount and the nearest
// posting date within N days, each side matched at most once. The second pass lists what stays
// outstanding and adds up the reconciliation. Matching costs O((n + m) log m).
#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/commands/commands.h"
#include "app/commands/statement_file.h"

namespace zx::cmd {

namespace {

using cli::Record;

struct Match {
  std::uint32_t recno;
  std::size_t item;
  std::string line;  // the register side, for the report
};

struct Mismatch {
  std::uint32_t recno;
  std::int64_t registerCents;
};

// The statement's items, looked up by check number or by amount and date.
class Matcher {
 public:
  Matcher(const Statement& st, int days) : st_(st), days_(days), matched_(st.items.size(), false) {
    for (std::size_t i = 0; i < st.items.size(); ++i) {
      const StatementItem& it = st.items[i];
      if (it.check)
        byCheck_.emplace(*it.check, i);
      else
        byAmount_[it.cents].insert({it.day, i});
    }
    mismatches_.resize(st.items.size());
    cleared_.resize(st.items.size(), 0);
  }

  // The statement item an outstanding register record clears, if any.
  std::optional<std::size_t> match(const Record& r, std::optional<cli::Day> day) {
    const std::int64_t cents = r.isCheck() ? -*r.cents : *r.cents;
    if (r.isCheck()) {
      auto [b, e] = byCheck_.equal_range(*r.no);
      if (b != e) {
        // The bank names this check: its number decides, never the amount and date.
        for (auto it = b; it != e; ++it)
          if (!matched_[it->second] && st_.items[it->second].cents == cents)
            return take(it->second);
        for (auto it = b; it != e; ++it)
          if (!matched_[it->second]) mismatches_[it->second].push_back({r.recno, cents});
        return std::nullopt;
      }
    }
    if (!day) return std::nullopt;
    auto found = byAmount_.find(cents);
    if (found == byAmount_.end()) return std::nullopt;
    auto& dates = found->second;
    // The nearest posting date within the window; the earlier item on a tie.
    auto after = dates.lower_bound({*day - days_, 0});
    auto best = dates.end();
    for (auto it = after; it != dates.end() && it->first <= *day + days_; ++it) {
      if (best == dates.end() || std::llabs(it->first - *day) < std::llabs(best->first - *day))
        best = it;
      if (it->first >= *day) break;
    }
    if (best == dates.end()) return std::nullopt;
    std::size_t i = best->second;
    dates.erase(best);
    return take(i);
  }

  // A canceled register check the bank names with the same amount: worth saying.
  void noteCleared(const Record& r) {
    if (!r.isCheck() || !r.cents) return;
    auto [b, e] = byCheck_.equal_range(*r.no);
    for (auto it = b; it != e; ++it)
      if (st_.items[it->second].cents == -*r.cents && !cleared_[it->second])
        cleared_[it->second] = r.recno;
  }

  bool matched(std::size_t i) const { return matched_[i]; }
  const std::vector<Mismatch>& mismatches(std::size_t i) const { return mismatches_[i]; }
  std::uint32_t clearedIn(std::size_t i) const { return cleared_[i]; }

 private:
  std::size_t take(std::size_t i) {
    matched_[i] = true;
    return i;
  }
  const Statement& st_;
  const int days_;
  std::vector<bool> matched_;
  std::multimap<std::int64_t, std::size_t> byCheck_;
  std::map<std::int64_t, std::set<std::pair<cli::Day, std::size_t>>> byAmount_;
  std::vector<std::vector<Mismatch>> mismatches_;
  std::vector<std::uint32_t> cleared_;
};

std::string pad(std::string s, std::size_t width, bool right = false) {
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

// "record    12  check    115  11/05/24     -45.10  GAS CO"
std::string registerLine(const Record& r) {
  std::string kind = r.isCheck() ? "check " + pad(std::to_string(*r.no), 6, true) : "deposit     ";
  std::int64_t cents = r.isCheck() ? -*r.cents : *r.cents;
  return "record " + pad(std::to_string(r.recno), 6, true) + "  " + kind + "  " +
         cli::utf8(r.date) + "  " + pad(cli::money(cents), 11, true) + "  " + cli::utf8(r.cto);
}

std::string itemLine(const Statement& st, const StatementItem& it) {
  std::string s = st.whereWord + " " + pad(std::to_string(it.where), 4) + "  " +
                  cli::isoDate(it.day) + "  " + pad(cli::money(it.cents), 11, true);
  if (it.check) s += "  check " + std::to_string(*it.check);
  if (!it.description.empty()) s += "  " + it.description;
  return s;
}

std::optional<std::int64_t> balanceOption(const cli::Args& args) {
  auto v = args.value("balance");
  if (!v) return std::nullopt;
  auto cents = parseAmount(*v);
  if (!cents) throw cli::UsageError("--balance needs an amount, such as 2345.67");
  return cents;
}

// Sets CAN on each matched record, one record write each (synced before the next).
void apply(cli::Register& reg, const std::vector<std::uint32_t>& recnos, cli::Out& out) {
  const dbf::Field& can = reg.field("CAN");
  std::string rec;
  std::size_t done = 0;
  try {
    for (std::uint32_t r : recnos) {
      reg.table().read(r, rec);
      rec[std::size_t(can.offset)] = 'T';
      reg.table().write(r, rec);
      ++done;
    }
  } catch (const RuntimeError& e) {
    out.flush();
    throw cli::Failure(cli::describe(e) + "; " + std::to_string(done) + " of " +
                       std::to_string(recnos.size()) + " records were marked before it");
  }
  out.add("Marked " + std::to_string(done) + " record(s) canceled.\n");
}

}  // namespace

int statement(const Arguments& argv) {
  cli::Args args(argv, {"apply"}, {"days", "columns", "balance", "date-order", "account"});
  if (args.positional().size() != 2)
    throw cli::UsageError("statement takes a REGISTER and a STATEMENT file");
  const int days = int(args.number("days", 0).value_or(5));
  const bool write = args.has("apply");
  std::optional<std::int64_t> balance = balanceOption(args);
  // The lock first: a register the console program has open is refused before anything.
  cli::Register reg(args.positional()[0], write);
  ReadOptions options;
  options.columns = args.value("columns").value_or("");
  options.dateOrder = args.value("date-order").value_or("");
  options.account = args.value("account").value_or("");
  Statement st = readStatement(args.positional()[1], options);
  for (const std::string& w : st.warnings) cli::message(w);
  if (balance) st.endingBalance = balance;

  // Pass 1: match.
  Matcher matcher(st, days);
  std::vector<Match> matches;
  std::vector<std::string> bad;
  reg.forEach([&](const Record& r) {
    if (!r.no || !r.cents) {
      bad.push_back(reg.name() + ": record " + std::to_string(r.recno) +
                    (!r.no ? ": NO is not a number" : ": AMT is not a number"));
      return;
    }
    if (*r.no < 0) return;  // neither a check nor a deposit
    if (r.can) return matcher.noteCleared(r);
    std::optional<cli::Day> day = cli::registerDate(r.date);
    auto item = matcher.match(r, day);
    if (item)
      matches.push_back({r.recno, *item, registerLine(r)});
    else if (!day)
      bad.push_back(reg.name() + ": record " + std::to_string(r.recno) + ": the date \"" +
                    cli::utf8(r.date) + "\" does not parse; it cannot be matched by date");
  });

  cli::Out out;
  out.add("Matched (" + std::to_string(matches.size()) + "):\n");
  for (const Match& m : matches)
    out.add("  " + m.line + "\n      = " + itemLine(st, st.items[m.item]) + "\n");
  std::string differ, missing;
  std::size_t nDiffer = 0, nMissing = 0;
  for (std::size_t i = 0; i < st.items.size(); ++i) {
    if (matcher.matched(i)) continue;
    const StatementItem& it = st.items[i];
    if (!matcher.mismatches(i).empty()) {
      ++nDiffer;
      for (const Mismatch& mm : matcher.mismatches(i))
        differ += "  check " + std::to_string(*it.check) + " (record " + std::to_string(mm.recno) +
                  "): register " + cli::money(mm.registerCents) + ", statement " +
                  cli::money(it.cents) + " (" + st.whereWord + " " + std::to_string(it.where) +
                  ")\n";
      continue;
    }
    ++nMissing;
    missing += "  " + itemLine(st, it);
    if (matcher.clearedIn(i))
      missing += "  (already canceled: record " + std::to_string(matcher.clearedIn(i)) + ")";
    missing += "\n";
  }
  if (nDiffer)
    out.add("\nChecks on the statement for another amount, not cleared (" +
            std::to_string(nDiffer) + "):\n" + differ);
  out.add("\nStatement items not in the register (" + std::to_string(nMissing) + "):\n" + missing);

  // Pass 2: what stays outstanding, and the register's own balance.
  std::vector<std::uint32_t> recnos;
  recnos.reserve(matches.size());
  for (const Match& m : matches) recnos.push_back(m.recno);
  std::sort(recnos.begin(), recnos.end());
  std::int64_t outChecks = 0, outDeposits = 0, registerBalance = 0;
  std::size_t nChecks = 0, nDeposits = 0, nLeft = 0;
  out.add("\nRegister items not on the statement:\n");
  reg.forEach([&](const Record& r) {
    if (!r.no || !r.cents || *r.no < 0) return;
    registerBalance += r.isCheck() ? -*r.cents : *r.cents;
    if (r.can || std::binary_search(recnos.begin(), recnos.end(), r.recno)) return;
    if (r.isCheck())
      outChecks += *r.cents, ++nChecks;
    else
      outDeposits += *r.cents, ++nDeposits;
    ++nLeft;
    out.add("  " + registerLine(r) + "\n");
    out.maybeFlush();
  });
  if (nLeft == 0) out.add("  none\n");

  if (st.endingBalance) {
    std::int64_t current = *st.endingBalance + outDeposits - outChecks;
    auto row = [&](const std::string& label, std::int64_t cents, const std::string& note = "") {
      out.add("  " + pad(label, 30) + pad(cli::money(cents), 12, true) + note + "\n");
    };
    out.add("\nReconciliation (as when the matched items are canceled):\n");
    row("statement ending balance", *st.endingBalance);
    row("outstanding deposits", outDeposits, "  (" + std::to_string(nDeposits) + ")");
    row("outstanding checks", outChecks, "  (" + std::to_string(nChecks) + ")");
    row("current balance", current);
    row("register balance", registerBalance);
    row("difference", current - registerBalance);
  }

  for (const std::string& b : bad) cli::message(b);
  out.add("\n");
  if (!write) {
    out.add("Would mark " + std::to_string(recnos.size()) +
            " record(s) canceled; nothing written (--apply writes them).\n");
    out.flush();
    return cli::kOk;
  }
  if (!bad.empty()) {
    out.flush();
    throw cli::Failure(reg.name() + ": records that cannot be read; nothing written");
  }
  apply(reg, recnos, out);
  out.flush();
  return cli::kOk;
}

}  // namespace zx::cmd
