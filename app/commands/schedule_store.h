// The scheduled items of a register and what became of their dates, kept in the register's
// database (bank/store.h, which makes them in its step to schema 3) in two tables of their own:
//   schedules(id, payee, memo, cents, kind, every, first, until, count, added_at)
//   occurrences(schedule, due, state, day, record, at)   one row per date of an item that is
//     not simply pending: 'skipped', 'moved' (to `day`), 'claimed' (for record `record`, by a
//     run of `due --enter` about to append it) or 'entered' (record `record` holds it).
// Dates are YYYY-MM-DD. A claim counts as entered only while its record holds the item; the
// next writer settles it so, or removes it when the record was never written.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_dates.h"
#include "app/commands/recurrence.h"

namespace zx::bank {
class StatementDb;
}

namespace zx::cmd {

using bank::StatementDb;

enum class ItemKind { kCheck, kCharge, kDeposit };
const char* kindName(ItemKind k);
std::optional<ItemKind> kindNamed(std::string_view name);

struct Occurrence {
  enum State { kPending, kSkipped, kMoved, kClaimed, kEntered };
  State state = kPending;
  cli::Day day = 0;  // when it falls: the rule's date, or the date it was moved to
  std::uint32_t record = 0;
};

struct Schedule {
  std::int64_t id = 0;
  std::string payee, memo;  // upper case, as entry stores them
  std::int64_t cents = 0;   // positive
  ItemKind kind = ItemKind::kCheck;
  Recurrence rule;
  // The dates that are not simply pending, by the rule's date.
  std::map<cli::Day, Occurrence> marks;

  // What became of the rule's date `due` (kPending when nothing).
  Occurrence at(cli::Day due) const;
  // The rule's first date whose occurrence is pending or moved (not skipped, claimed or
  // entered), with what it is; nullopt when none is left.
  std::optional<std::pair<cli::Day, Occurrence>> next() const;
  // The signed amount as the register's balance takes it.
  std::int64_t signedCents() const { return kind == ItemKind::kDeposit ? cents : -cents; }
};

// The store over an open database. Readers tolerate a database without the tables (an older
// schema): no schedules.
class ScheduleStore {
 public:
  explicit ScheduleStore(StatementDb& db) : db_(db) {}
  std::vector<Schedule> load();
  // Each write below is one transaction, committed (synced) on return.
  std::int64_t add(const Schedule& s);
  // The item and its dates; false when there is none of that id.
  bool remove(std::int64_t id);
  void mark(std::int64_t id, cli::Day due, const Occurrence& o);
  // One transaction: each claim of `settled` entered, of `dropped` removed, `claims` written.
  struct Claim {
    std::int64_t schedule;
    cli::Day due;
    std::uint32_t record;
    cli::Day day;  // when it falls (moved or not): a dropped claim keeps the date it was moved to
  };
  void claim(const std::vector<Claim>& settled, const std::vector<Claim>& dropped,
             const std::vector<Claim>& claims);
  // The records the items entered as charges (the register cannot tell a charge from a
  // check).
  std::vector<std::uint32_t> chargeRecords();

 private:
  bool hasTables();
  // A row that `schedule` would not have written: someone else changed the database.
  [[noreturn]] void damaged(std::int64_t id);
  StatementDb& db_;
};

}  // namespace zx::cmd
