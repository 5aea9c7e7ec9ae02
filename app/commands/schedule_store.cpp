/*
 * Keeps scheduled items and the fate of their dates in two SQLite tables, turning rows into
 * Schedule objects and back. Loading checks the stored values and throws a Failure on damage.
 * Absence of an occurrence row means the date is pending, so the writers store or delete rows to
 * move a date between states. Each writer opens a transaction, runs its statements through Query
 * and commits at the end. Claims pass through here twice: written before a record is appended,
 * then settled or dropped by a later call.
 */
#include "app/commands/schedule_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "app/cli.h"
#include "bank/sql_statement.h"
#include "bank/store.h"

namespace zx::cmd {

namespace {

constexpr const char* kNow = "strftime('%Y-%m-%dT%H:%M:%SZ', 'now')";

// A prepared statement whose failure, at its preparing or at a step, names the database.
class Query {
 public:
  Query(StatementDb& db, const std::string& sql) : db_(db), s_(db.handle(), sql.c_str()) {
    // Checked before any other call on the connection, so that sqlite3_errmsg still describes the
    // failed preparing.
    if (!s_) fail();
  }
  Query& text(int i, const std::string& v) {
    s_.text(i, v);
    return *this;
  }
  Query& integer(int i, std::int64_t v) {
    s_.integer(i, v);
    return *this;
  }
  Query& null(int i) {
    s_.null(i);
    return *this;
  }
  bool row() {
    const int rc = s_.step();
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    return false;
  }
  // Steps once and ignores a returned row. The reset lets claim() bind and run the same statement
  // for its next row.
  void run() {
    row();
    s_.reset();
  }
  std::int64_t integer(int i) { return s_.columnInt(i); }
  bool isNull(int i) { return s_.isNull(i); }
  std::string text(int i) { return s_.columnText(i); }

 private:
  [[noreturn]] void fail() const {
    throw cli::Failure(db_.path().string() + ": " + sqlite3_errmsg(db_.handle()));
  }
  StatementDb& db_;
  bank::SqlStatement s_;
};

// A stored date; a value the program did not write is damage.
cli::Day storedDay(StatementDb& db, const std::string& iso) {
  // Checked before the dereference: text that does not parse as an ISO date gives an empty
  // optional.
  auto d = cli::isoDay(iso);
  if (!d) throw cli::Failure(db.path().string() + ": a scheduled date " + iso + " is not a date");
  return *d;
}

// A payee or memo as `schedule add` writes it: printable ASCII.
bool printable(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// The names are the stored form that load() compares with. A pending date has none, since it is
// represented by having no row.
const char* stateName(Occurrence::State s) {
  switch (s) {
    case Occurrence::kSkipped:
      return "skipped";
    case Occurrence::kMoved:
      return "moved";
    case Occurrence::kClaimed:
      return "claimed";
    case Occurrence::kEntered:
      return "entered";
    case Occurrence::kPending:
      break;
  }
  return "";
}

}  // namespace

const char* kindName(ItemKind k) {
  return k == ItemKind::kCheck ? "check" : k == ItemKind::kCharge ? "charge" : "deposit";
}

std::optional<ItemKind> kindNamed(std::string_view name) {
  for (ItemKind k : {ItemKind::kCheck, ItemKind::kCharge, ItemKind::kDeposit})
    if (name == kindName(k)) return k;
  return std::nullopt;
}

Occurrence Schedule::at(cli::Day due) const {
  auto it = marks.find(due);
  if (it != marks.end()) return it->second;
  return {Occurrence::kPending, due, 0};
}

// Goes by the rule's dates, not by the days they fall on. With the first date skipped, the second
// entered and the third moved, it returns the third with its new day, even if the fourth falls
// earlier. An endless rule still ends the loop, because the marks are finite and an unmarked date
// is pending.
std::optional<std::pair<cli::Day, Occurrence>> Schedule::next() const {
  // Only the marked dates can be other than pending: the first unmarked or moved one wins.
  for (std::int64_t n = 0;; ++n) {
    auto due = rule.nth(n);
    if (!due) return std::nullopt;
    const Occurrence o = at(*due);
    if (o.state == Occurrence::kPending || o.state == Occurrence::kMoved)
      return std::make_pair(*due, o);
  }
}

void ScheduleStore::damaged(std::int64_t id) {
  throw cli::Failure(db_.path().string() + ": scheduled item " + std::to_string(id) +
                     " is damaged");
}

bool ScheduleStore::hasTables() {
  Query q(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'schedules'");
  // The row must be fetched first; the column has a value only after a successful step.
  return q.row() && q.integer(0) == 1;
}

std::vector<Schedule> ScheduleStore::load() {
  std::vector<Schedule> out;
  if (!hasTables()) return out;
  Query q(db_,
          "SELECT id, payee, memo, cents, kind, every, first, until, count FROM schedules ORDER "
          "BY id");
  while (q.row()) {
    Schedule s;
    s.id = q.integer(0);
    s.payee = q.text(1);
    s.memo = q.text(2);
    s.cents = q.integer(3);
    auto kind = kindNamed(q.text(4));
    auto rule = Recurrence::parse(q.text(5));
    // Kind and rule are tested here because both are dereferenced below. A NULL count means no
    // limit, while a stored count of 0 is damage.
    if (!kind || !rule || s.payee.empty() || !printable(s.payee) || !printable(s.memo) ||
        s.cents <= 0 || (!q.isNull(8) && q.integer(8) < 1))
      damaged(s.id);
    s.kind = *kind;
    s.rule = *rule;
    s.rule.first = storedDay(db_, q.text(6));
    if (!q.isNull(7)) s.rule.until = storedDay(db_, q.text(7));
    if (!q.isNull(8)) s.rule.count = q.integer(8);
    out.push_back(std::move(s));
  }
  Query m(db_, "SELECT schedule, due, state, day, record FROM occurrences");
  while (m.row()) {
    auto s = std::find_if(out.begin(), out.end(),
                          [&](const Schedule& x) { return x.id == m.integer(0); });
    // An occurrence whose schedule does not exist is passed over, not treated as damage.
    if (s == out.end()) continue;
    const cli::Day due = storedDay(db_, m.text(1));
    const std::string state = m.text(2);
    const std::int64_t record = m.integer(4);
    // The range is checked on the 64-bit value, before the cast below could wrap 4294967296 to 0.
    if (record < 0 || record > std::int64_t(UINT32_MAX)) damaged(s->id);
    // Pending serves as the "not recognised" value: if none of the four names below matches, the
    // state stays pending and the row is reported as damaged.
    Occurrence o{Occurrence::kPending, due, std::uint32_t(record)};
    if (state == "skipped") o.state = Occurrence::kSkipped;
    if (state == "claimed") o.state = Occurrence::kClaimed;
    if (state == "entered") o.state = Occurrence::kEntered;
    if (state == "moved") o.state = Occurrence::kMoved;
    if (o.state == Occurrence::kPending) damaged(s->id);
    // Without a stored day the occurrence keeps the rule's date set above.
    if (!m.isNull(3)) o.day = storedDay(db_, m.text(3));
    s->marks[due] = o;
  }
  return out;
}

std::int64_t ScheduleStore::add(const Schedule& s) {
  db_.beginWrite();
  Query q(db_, std::string("INSERT INTO schedules(payee, memo, cents, kind, every, first, until, "
                           "count, added_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ") +
                   kNow + ")");
  q.text(1, s.payee).text(2, s.memo).integer(3, s.cents).text(4, kindName(s.kind));
  q.text(5, s.rule.every()).text(6, cli::isoDate(s.rule.first));
  // A parameter left unbound is NULL in SQLite, which load() reads back as no end date or no
  // count.
  if (s.rule.until) q.text(7, cli::isoDate(*s.rule.until));
  if (s.rule.count) q.integer(8, *s.rule.count);
  q.run();
  // Read before any other insert on this connection, which would replace the value.
  const std::int64_t id = sqlite3_last_insert_rowid(db_.handle());
  db_.commitWrite();
  return id;
}

bool ScheduleStore::remove(std::int64_t id) {
  db_.beginWrite();
  Query q(db_, "DELETE FROM schedules WHERE id = ?1");
  q.integer(1, id).run();
  // sqlite3_changes reports the latest completed statement, so it is read before the second
  // DELETE. Afterwards it would count occurrences instead of the item.
  const bool removed = sqlite3_changes(db_.handle()) > 0;
  Query m(db_, "DELETE FROM occurrences WHERE schedule = ?1");
  m.integer(1, id).run();
  db_.commitWrite();
  return removed;
}

void ScheduleStore::mark(std::int64_t id, cli::Day due, const Occurrence& o) {
  db_.beginWrite();
  Query q(db_, std::string("INSERT OR REPLACE INTO occurrences(schedule, due, state, day, record, "
                           "at) VALUES (?1, ?2, ?3, ?4, ?5, ") +
                   kNow + ")");
  q.integer(1, id).text(2, cli::isoDate(due)).text(3, stateName(o.state));
  // The day is stored for a moved date only; for the other states the column is left NULL and
  // load() falls back to the rule's date.
  if (o.state == Occurrence::kMoved) q.text(4, cli::isoDate(o.day));
  if (o.record) q.integer(5, o.record);
  q.run();
  db_.commitWrite();
}

void ScheduleStore::claim(const std::vector<Claim>& settled, const std::vector<Claim>& dropped,
                          const std::vector<Claim>& claims) {
  db_.beginWrite();
  // Matching on record and state as well as the key leaves a row alone if it no longer holds that
  // same claim.
  Query up(db_,
           "UPDATE occurrences SET state = 'entered' WHERE schedule = ?1 AND due = ?2 AND record "
           "= ?3 AND state = 'claimed'");
  // Handles dropped claims whose date had been moved: due 2027-02-01 with day 2027-02-03 becomes
  // 'moved' again and keeps the 3rd. A claim whose day equals its due date does not match and is
  // left for the DELETE.
  Query back(db_,
             "UPDATE occurrences SET state = 'moved', record = NULL WHERE schedule = ?1 AND due = "
             "?2 AND record = ?3 AND state = 'claimed' AND day IS NOT NULL AND day <> due");
  Query del(db_,
            "DELETE FROM occurrences WHERE schedule = ?1 AND due = ?2 AND record = ?3 AND state "
            "= 'claimed'");
  // The day is ?4 and the record ?3, so that parameters 1 to 3 mean the same in all four
  // statements and one lambda can bind them.
  Query add(db_, std::string("INSERT OR REPLACE INTO occurrences(schedule, due, state, day, "
                             "record, at) VALUES (?1, ?2, 'claimed', ?4, ?3, ") +
                     kNow + ")");
  auto run = [](Query& q, const std::vector<Claim>& rows, bool withDay) {
    for (const Claim& c : rows) {
      q.integer(1, c.schedule).text(2, cli::isoDate(c.due)).integer(3, c.record);
      if (withDay) q.text(4, cli::isoDate(c.day));
      q.run();
    }
  };
  run(up, settled, false);
  // Must run before the DELETE. It changes the state to 'moved', so the DELETE, which wants
  // 'claimed', passes those rows by; the other way round the moved day would be lost.
  run(back, dropped, false);
  run(del, dropped, false);
  // Comes last because a dropped date may be claimed again in the same call, even for the same
  // record number. Written earlier, the new claim would be taken for the old one and deleted or
  // reverted.
  run(add, claims, true);
  db_.commitWrite();
}

// Ascending record numbers of entered charges. A claimed charge is left out until its claim is
// settled, and the join leaves out occurrences of removed items.
std::vector<std::uint32_t> ScheduleStore::chargeRecords() {
  std::vector<std::uint32_t> out;
  if (!hasTables()) return out;
  Query q(db_,
          "SELECT o.record FROM occurrences o JOIN schedules s ON s.id = o.schedule WHERE "
          "s.kind = 'charge' AND o.state = 'entered' ORDER BY o.record");
  while (q.row()) out.push_back(std::uint32_t(q.integer(0)));
  return out;
}

}  // namespace zx::cmd
