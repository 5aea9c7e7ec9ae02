/*
 * Marks the matched records canceled and appends the planned ones, keeping the statement store in
 * step with the register. settleClaims sorts the store's rows by what the register holds now,
 * asking clearedWith about each; apply passes that result and the new claims to the store in one
 * call, then writes record by record. The claims must have been settled against the same register
 * before apply runs, since it does not check them again.
 */
#include "bank/apply.h"

#include <cstdlib>
#include <string>

#include "bank/progress.h"
#include "register/register.h"
#include "runtime/files/dbf.h"

namespace zx::bank {

namespace {

// One pointer for the whole process; null means that apply calls no hook.
BeforeRecordWrite beforeRecordWrite = nullptr;

}  // namespace

void setBeforeRecordWrite(BeforeRecordWrite hook) {
  beforeRecordWrite = hook;
}

bool clearedWith(const cli::Register& reg, std::uint32_t recno, std::int64_t cents) {
  // Records count from 1. A claim can name a record past the end, because apply claims numbers for
  // additions before it appends them.
  if (recno < 1 || recno > reg.table().count()) return false;
  std::string rec;
  reg.table().read(recno, rec);
  auto field = [&](std::string_view name) {
    const dbf::Field& f = reg.field(name);
    return std::string_view(rec).substr(std::size_t(f.offset), std::size_t(f.length));
  };
  const dbf::Field& amt = reg.field(reg::AMT);
  auto no = cli::storedNumber(field(reg::NO), reg.field(reg::NO).decimals);
  auto units = cli::storedNumber(field(reg::AMT), amt.decimals);
  if (!dbf::parseLogical(field(reg::CAN)) || !no || !units) return false;
  // Both sides are brought to the finer scale by multiplying, so no digit is lost: for 1250 cents
  // and a one-decimal AMT of 125 units, the units become 1250. An overflow counts as no match.
  std::int64_t want = std::llabs(cents);
  for (int d = 2; d < amt.decimals; ++d)
    if (__builtin_mul_overflow(want, 10, &want)) return false;
  for (int d = amt.decimals; d < 2; ++d)
    if (__builtin_mul_overflow(*units, 10, &*units)) return false;
  // NO carries the side: above 0 for money out, otherwise money in. A record of the right amount
  // on the wrong side does not match.
  return *units == want && (*no > 0) == (cents < 0);
}

Claims settleClaims(const cli::Register& reg, StatementDb& db) {
  Claims c;
  for (const StatementDb::Intent& in : db.rows()) {
    if (clearedWith(reg, in.record, in.cents)) {
      c.used.push_back(in);
      if (!in.cleared) c.done.push_back(in);
      continue;
    }
    c.undone.push_back(in);
    // A register restored from a backup made before the run that cleared it, or a record
    // restored by hand: the item is not used until it clears a record again.
    if (in.cleared)
      c.notes.push_back(db.path().string() + ": item " + cli::utf8(in.item) +
                        (in.account.empty() ? "" : " of account " + cli::utf8(in.account)) +
                        " was kept as clearing record " + std::to_string(in.record) +
                        ", which the register does not hold canceled with " + cli::money(in.cents) +
                        "; it counts as not used");
  }
  return c;
}

namespace {

// The statement's period: the file's, else its items' first and last posting dates.
std::optional<StatementDb::Applied> applied(const Statement& st) {
  // The loop tests st.firstDay and st.lastDay, not the running values, so a bound the file states
  // stands even when an item lies outside it. With a bound missing and no items there is no
  // period, and the result is nullopt.
  std::optional<cli::Day> first = st.firstDay, last = st.lastDay;
  for (const StatementItem& it : st.items) {
    if (!st.firstDay && (!first || it.day < *first)) first = it.day;
    if (!st.lastDay && (!last || it.day > *last)) last = it.day;
  }
  if (!first || !last) return std::nullopt;
  StatementDb::Applied a;
  a.account = st.account;
  a.firstDate = cli::isoDate(*first);
  a.lastDate = cli::isoDate(*last);
  a.balanceCents = st.endingBalance;
  if (st.balanceDay) a.balanceDate = cli::isoDate(*st.balanceDay);
  return a;
}

}  // namespace

void apply(cli::Register& reg, const Statement& st, const Clearing& cl, const Writes& w,
           const std::vector<std::string>& appended, StatementDb& db, const Claims& before,
           cli::Out& out) {
  std::vector<StatementDb::Intent> intents;
  // Foretells the numbers the appended records will get: with 120 records, the first addition is
  // claimed for 121. So appended must hold the records of w.add in the same order, and nothing
  // else may append meanwhile.
  std::uint32_t next = reg.table().count() + 1;
  auto intent = [&](std::size_t item, std::uint32_t recno) {
    const StatementItem& it = st.items[item];
    // An item without an id gets no row in the store, though its record is still marked or
    // appended.
    if (!it.id.empty())
      intents.push_back({st.account, cl.storedId(item), recno, it.cents, cli::isoDate(it.day),
                         cl.fingerprint(item)});
  };
  for (const auto& [recno, item] : w.cancel) intent(item, recno);
  for (const Addition& a : w.add) intent(a.item, next++);
  // This must precede the first register write. In the reverse order, a kill between the two could
  // leave a canceled record with no claim on its item.
  db.claim(before.done, before.undone, intents, applied(st));

  long writes = 0;
  Progress progress("statement: records written", w.cancel.size() + w.add.size());
  // Runs before each write, so the hook gets 0 first. Thus writes counts attempts, while marked
  // and added count the writes that returned.
  auto tick = [&] {
    if (beforeRecordWrite) beforeRecordWrite(writes);
    progress.step(std::size_t(writes));
    ++writes;
  };
  const dbf::Field& can = reg.field(reg::CAN);
  std::string rec;
  std::size_t marked = 0, added = 0;
  try {
    for (const auto& [recno, item] : w.cancel) {
      tick();
      // The record is read afresh and one byte changed, so its other fields go back as the table
      // holds them.
      reg.table().read(recno, rec);
      rec[std::size_t(can.offset)] = 'T';
      reg.table().write(recno, rec);
      ++marked;
    }
    for (const std::string& record : appended) {
      tick();
      reg.table().append(record);
      ++added;
    }
  } catch (const RuntimeError& e) {
    // Nothing is rolled back: the records already written stay, and the message gives their
    // counts. The claims are stored by now, and the next settleClaims sorts those that took effect
    // from the rest.
    progress.finish();
    out.flush();
    throw cli::Trouble(cli::describe(e) + "; " + std::to_string(marked) + " of " +
                       std::to_string(w.cancel.size()) + " records were marked and " +
                       std::to_string(added) + " added before it");
  }
  progress.finish();
  out.add("Marked " + std::to_string(marked) + " record(s) canceled.\n");
  if (!w.add.empty()) out.add("Added " + std::to_string(added) + " record(s), canceled.\n");
}

}  // namespace zx::bank
