// `zorbix schedule REGISTER add|list|remove|skip|postpone ...` keeps the items that come
// again and again (rent, pay, a phone bill) in the register's database; `zorbix due REGISTER
// [--through MM/DD/YY] [--enter]` lists their dates not yet in the register and, with
// --enter, appends them as the console's check entry and deposit entry write them.
//
// The order of --enter's writes, all under the register's lock, each synced: first one
// committed transaction that settles the claims of the run before (by the register) and
// claims each date for the record it is about to append; then the records, appended one by
// one; then one transaction that settles the new claims. A claim counts as entered only while
// its record holds the item, so a kill at any point never enters a date twice and never marks
// one entered that the register lacks.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/commands/commands.h"
#include "app/commands/schedule_entry.h"
#include "app/commands/schedule_store.h"
#include "bank/amount.h"
#include "bank/store.h"
#include "register/register.h"
#include "runtime/core/date.h"

namespace zx::cmd {

namespace {
BeforeDueWrite beforeDueWrite = nullptr;
}  // namespace

void setBeforeDueWrite(BeforeDueWrite hook) {
  beforeDueWrite = hook;
}

namespace {

// A date option or argument, mm/dd/yy or mm/dd/yyyy as everywhere in the commands.
cli::Day dateValue(const std::string& what, const std::string& text) {
  const Date d = parseDate(text);
  if (d.empty()) throw cli::UsageError(what + " needs a date MM/DD/YY, not " + text);
  return dayNumber(d);
}

cli::Day today() {
  return dayNumber(Date::today());
}

std::int64_t idValue(const std::string& text) {
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < 1) throw cli::UsageError("not an item id: " + text);
  return v;
}

// Printable ASCII of at most `width` characters, as entry would store it.
std::string fieldText(const std::string& what, const std::string& text, std::size_t width,
                      bool needed) {
  if (needed && text.empty()) throw cli::UsageError(what + " is needed");
  if (text.size() > width)
    throw cli::UsageError(what + " " + text + " is longer than the register's " +
                          std::to_string(width) + " positions");
  if (std::any_of(text.begin(), text.end(), [](char c) { return c < ' ' || c > '~'; }))
    throw cli::UsageError(what + " " + text + " has a character entry cannot take");
  std::string up = text;
  for (char& c : up)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return up;
}

// "check     -950.00": the kind in 8 positions, the amount signed as the balance takes it.
std::string kindAndAmount(const Schedule& s) {
  std::string k = kindName(s.kind);
  const std::string amount = cli::money(s.signedCents());
  k.append(8 - k.size(), ' ');
  if (amount.size() < 9) k.append(9 - amount.size(), ' ');
  return k + amount;
}

std::string describe(const Schedule& s) {
  std::string line = std::to_string(s.id) + "  ";
  auto next = s.next();
  line += next ? shortDate(next->second.day) : std::string("none    ");
  line += "  " + kindAndAmount(s);
  line += "  " + s.rule.every() + "  " + s.payee;
  if (!s.memo.empty()) line += "  memo " + s.memo;
  line += "  from " + shortDate(s.rule.first);
  if (s.rule.until) line += " until " + shortDate(*s.rule.until);
  if (s.rule.count) line += " count " + std::to_string(*s.rule.count);
  if (next && next->second.state == Occurrence::kMoved)
    line += "  (moved from " + shortDate(next->first) + ")";
  return line;
}

Schedule* find(std::vector<Schedule>& items, std::int64_t id) {
  for (Schedule& s : items)
    if (s.id == id) return &s;
  return nullptr;
}

// The item the options of `add` describe.
Schedule itemOf(const cli::Register& reg, const cli::Args& args) {
  Schedule s;
  s.payee = fieldText("--payee", args.value("payee").value_or(""),
                      std::size_t(reg.field(reg::CTO).length), true);
  s.memo = fieldText("--memo", args.value("memo").value_or(""),
                     std::size_t(reg.field(reg::MEMO).length), false);
  const auto amount = args.value("amount");
  if (!amount) throw cli::UsageError("--amount is needed");
  const auto cents = bank::parseAmount(*amount);
  if (!cents || *cents <= 0)
    throw cli::UsageError("--amount needs a positive amount, such as 950.00, not " + *amount);
  s.cents = *cents;
  const auto kind = kindNamed(args.value("kind").value_or("check"));
  if (!kind) throw cli::UsageError("--kind is check, charge or deposit");
  s.kind = *kind;
  const auto every = args.value("every");
  if (!every) throw cli::UsageError("--every is needed (monthly:D, Nd, Nw or yearly)");
  const auto rule = Recurrence::parse(*every);
  if (!rule) throw cli::UsageError("--every is monthly:D (1-31), Nd, Nw or yearly, not " + *every);
  s.rule = *rule;
  const auto from = args.value("from");
  if (!from) throw cli::UsageError("--from is needed");
  s.rule.first = dateValue("--from", *from);
  if (args.has("until") && args.has("count"))
    throw cli::UsageError("--until and --count: one end only");
  if (auto until = args.value("until")) {
    s.rule.until = dateValue("--until", *until);
    if (*s.rule.until < s.rule.first) throw cli::UsageError("--until is before --from");
  }
  if (auto count = args.number("count", 1)) s.rule.count = *count;
  if (!s.rule.nth(0)) throw cli::UsageError("the item has no date between --from and --until");
  return s;
}

int scheduleCommand(const cli::Args& args) {
  const auto& pos = args.positional();
  if (pos.size() < 2)
    throw cli::UsageError("schedule takes a REGISTER and add, list, remove, skip or postpone");
  const std::string& verb = pos[1];
  const bool writes = verb != "list";
  if (verb != "list" && verb != "add" && verb != "remove" && verb != "skip" && verb != "postpone")
    throw cli::UsageError("no schedule action " + verb + " (add, list, remove, skip or postpone)");
  const std::size_t want = verb == "add" || verb == "list" ? 2 : verb == "postpone" ? 4 : 3;
  if (pos.size() != want)
    throw cli::UsageError("schedule " + verb +
                          (verb == "postpone" ? " takes an item id and a date"
                           : want == 3        ? " takes an item id"
                                              : " takes no more arguments"));
  if (verb != "add")
    for (const char* o : {"payee", "amount", "memo", "kind", "every", "from", "until", "count"})
      if (args.has(o)) throw cli::UsageError("--" + std::string(o) + " belongs to schedule add");
  const std::int64_t id = want >= 3 ? idValue(pos[2]) : 0;
  const cli::Day to = verb == "postpone" ? dateValue("postpone", pos[3]) : 0;
  // The lock first: a register the console program has open is refused before anything.
  cli::Register reg(pos[0], writes);
  Schedule added;
  if (verb == "add") added = itemOf(reg, args);  // a wrong command line makes nothing
  // Read only for list: never written nor brought forward.
  std::unique_ptr<StatementDb> db = StatementDb::open(reg.name(), verb == "add", !writes);
  if (!db) {
    if (verb == "list") return cli::kOk;
    throw cli::Failure(reg.name() + ": no scheduled items (no " +
                       StatementDb::pathFor(reg.name()).string() + ")");
  }
  ScheduleStore store(*db);
  if (verb == "add") {
    added.id = store.add(added);
    cli::print("Added " + describe(added) + "\n");
    return cli::kOk;
  }
  std::vector<Schedule> items = store.load();
  if (verb == "list") {
    // A claim whose record does not hold its item is pending again.
    settleClaims(reg, items);
    cli::Out out;
    for (const Schedule& s : items) out.add(describe(s) + "\n");
    out.flush();
    return cli::kOk;
  }
  Schedule* s = find(items, id);
  if (!s) throw cli::Failure(reg.name() + ": no scheduled item " + std::to_string(id));
  if (verb == "remove") {
    store.remove(id);
    cli::print("Removed " + describe(*s) + "\n");
    return cli::kOk;
  }
  const ClaimsByRegister claims = settleClaims(reg, items);
  store.claim(claims.settled, claims.dropped, {});
  auto next = s->next();
  if (!next) throw cli::Failure("item " + std::to_string(id) + " has no date left");
  if (verb == "skip") {
    store.mark(id, next->first, {Occurrence::kSkipped, next->first, 0});
    s->marks[next->first] = {Occurrence::kSkipped, next->first, 0};
    cli::print("Skipped " + shortDate(next->second.day) + "; next " + describe(*s) + "\n");
    return cli::kOk;
  }
  store.mark(id, next->first, {Occurrence::kMoved, to, 0});
  s->marks[next->first] = {Occurrence::kMoved, to, 0};
  cli::print("Moved " + shortDate(next->second.day) + " to " + shortDate(to) + "; " + describe(*s) +
             "\n");
  return cli::kOk;
}

std::string dueLine(const DueItem& d) {
  std::string line =
      shortDate(d.day) + "  " + std::to_string(d.item->id) + "  " + kindAndAmount(*d.item);
  line += "  " + d.item->payee;
  if (!d.item->memo.empty()) line += "  memo " + d.item->memo;
  if (d.day != d.due) line += "  (moved from " + shortDate(d.due) + ")";
  return line;
}

void enter(cli::Register& reg, ScheduleStore& store, const ClaimsByRegister& before,
           const std::vector<DueItem>& due, cli::Out& out) {
  // Every record made before anything is written: a value a field cannot hold stops the run
  // with nothing written.
  std::vector<std::string> records;
  std::vector<ScheduleStore::Claim> claims;
  std::int64_t no = nextCheckNumber(reg);
  std::uint32_t recno = reg.table().count();
  for (const DueItem& d : due) {
    const bool deposit = d.item->kind == ItemKind::kDeposit;
    // After a last check numbered 0 or below, the proposal is no check to the balances (0 is
    // a deposit's number, a negative one counts in neither).
    if (!deposit && no < 1)
      throw cli::Failure(reg.name() + ": the next check number would be " + std::to_string(no) +
                         ", which the balances do not take as a check; enter one check in the "
                         "console first; nothing written");
    records.push_back(entryRecord(reg, *d.item, d.day, deposit ? 0 : no));
    if (!deposit) ++no;
    claims.push_back({d.item->id, d.due, ++recno, d.day});
  }
  long writes = 0;
  auto tick = [&] {
    if (beforeDueWrite) beforeDueWrite(writes);
    ++writes;
  };
  tick();
  store.claim(before.settled, before.dropped, claims);
  std::size_t added = 0;
  try {
    for (const std::string& rec : records) {
      tick();
      reg.table().append(rec);
      ++added;
    }
  } catch (const RuntimeError& e) {
    out.flush();
    throw cli::Trouble(cli::describe(e) + "; " + std::to_string(added) + " of " +
                       std::to_string(records.size()) + " records were entered before it");
  }
  tick();
  store.claim(claims, {}, {});
  out.add("Entered " + std::to_string(added) + " record(s)");
  if (added)
    out.add(": records " + std::to_string(claims.front().record) + " to " +
            std::to_string(claims.back().record));
  out.add(".\n");
}

}  // namespace

int schedule(const Arguments& argv) {
  cli::Args args(argv, {}, {"payee", "amount", "memo", "kind", "every", "from", "until", "count"});
  return scheduleCommand(args);
}

int due(const Arguments& argv) {
  cli::Args args(argv, {"enter"}, {"through"});
  if (args.positional().size() != 1) throw cli::UsageError("due takes a REGISTER");
  const bool write = args.has("enter");
  const cli::Day through =
      args.has("through") ? dateValue("--through", *args.value("through")) : today();
  cli::Register reg(args.positional()[0], write);
  std::unique_ptr<StatementDb> db = StatementDb::open(reg.name(), false, !write);
  cli::Out out;
  if (!db) {
    out.add("Nothing is due through " + shortDate(through) + ".\n");
    out.flush();
    return cli::kOk;
  }
  ScheduleStore store(*db);
  std::vector<Schedule> items = store.load();
  const ClaimsByRegister before = settleClaims(reg, items);
  const std::vector<DueItem> due = dueThrough(items, through);
  if (due.empty()) out.add("Nothing is due through " + shortDate(through) + ".\n");
  for (const DueItem& d : due) out.add(dueLine(d) + "\n");
  if (!write) {
    if (!due.empty())
      out.add(std::to_string(due.size()) +
              " date(s) due; nothing written (--enter appends them).\n");
    out.flush();
    return cli::kOk;
  }
  if (due.empty() && before.settled.empty() && before.dropped.empty()) {
    out.flush();
    return cli::kOk;
  }
  enter(reg, store, before, due, out);
  out.flush();
  return cli::kOk;
}

}  // namespace zx::cmd
