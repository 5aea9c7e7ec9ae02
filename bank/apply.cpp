#include "bank/apply.h"

#include <cstdlib>
#include <string>

#include "register/register.h"
#include "runtime/files/dbf.h"

namespace zx::bank {

namespace {

BeforeRecordWrite beforeRecordWrite = nullptr;

}  // namespace

void setBeforeRecordWrite(BeforeRecordWrite hook) {
  beforeRecordWrite = hook;
}

bool clearedWith(const cli::Register& reg, std::uint32_t recno, std::int64_t cents) {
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
  std::int64_t want = std::llabs(cents);
  for (int d = 2; d < amt.decimals; ++d)
    if (__builtin_mul_overflow(want, 10, &want)) return false;
  for (int d = amt.decimals; d < 2; ++d)
    if (__builtin_mul_overflow(*units, 10, &*units)) return false;
  return *units == want && (*no > 0) == (cents < 0);
}

Claims settleClaims(const cli::Register& reg, StatementDb& db) {
  Claims c;
  for (const StatementDb::Intent& in : db.intents())
    (clearedWith(reg, in.record, in.cents) ? c.done : c.undone).push_back(in);
  return c;
}

void apply(cli::Register& reg, const Statement& st, const Writes& w, StatementDb& db,
           const Claims& before, const Adder& adder, cli::Out& out) {
  std::vector<StatementDb::Intent> intents;
  std::uint32_t next = reg.table().count() + 1;
  for (const auto& [recno, item] : w.cancel)
    if (!st.items[item].id.empty())
      intents.push_back({st.account, st.items[item].id, recno, st.items[item].cents});
  for (const Addition& a : w.add)
    if (!st.items[a.item].id.empty())
      intents.push_back({st.account, st.items[a.item].id, next++, st.items[a.item].cents});
  db.claim(before.done, before.undone, intents);

  long writes = 0;
  auto tick = [&] {
    if (beforeRecordWrite) beforeRecordWrite(writes);
    ++writes;
  };
  const dbf::Field& can = reg.field(reg::CAN);
  std::string rec;
  std::size_t marked = 0, added = 0;
  try {
    for (const auto& [recno, item] : w.cancel) {
      tick();
      reg.table().read(recno, rec);
      rec[std::size_t(can.offset)] = 'T';
      reg.table().write(recno, rec);
      ++marked;
    }
    for (const Addition& a : w.add) {
      tick();
      reg.table().append(adder.record(a));
      ++added;
    }
  } catch (const RuntimeError& e) {
    out.flush();
    throw cli::Trouble(cli::describe(e) + "; " + std::to_string(marked) + " of " +
                       std::to_string(w.cancel.size()) + " records were marked and " +
                       std::to_string(added) + " added before it");
  }
  out.add("Marked " + std::to_string(marked) + " record(s) canceled.\n");
  if (!w.add.empty()) out.add("Added " + std::to_string(added) + " record(s), canceled.\n");
}

}  // namespace zx::bank
