// The passes over the records: SUM (also straight over the record bytes), the forward search
// and the scans, each polling as it says between records.
#include <algorithm>

#include "runtime/tables.h"
#include "runtime/tables_impl.h"

namespace zx {

namespace {

constexpr unsigned kSumPollEvery = 1024;

// A total in its field's width, widened when the total needs more positions.
Decimal totalInFieldWidth(std::int64_t total, const dbf::Field& f) {
  std::uint64_t mag = total < 0 ? 0 - std::uint64_t(total) : std::uint64_t(total);
  std::uint64_t whole = mag / std::uint64_t(pow10(f.decimals));
  int digits = 1;
  while (whole >= 10) whole /= 10, ++digits;
  int need = digits + (f.decimals ? f.decimals + 1 : 0) + (total < 0 ? 1 : 0);
  return Decimal::fromUnits(total, {.width = std::max(f.length, need), .decimals = f.decimals});
}

}  // namespace

// Visits the records of a scope, calling the poll hook after every `pollEvery` records
// (0: never), the first record's included.
template <class Body>
void Tables::Impl::visit(Scope scope, const Condition& cond, Body body, unsigned pollEvery) {
  need();
  unsigned sincePoll = pollEvery ? pollEvery - 1 : 0;
  auto between = [&] {
    if (pollEvery && ++sincePoll == pollEvery) sincePoll = 0, poll();
  };
  if (scope.kind == Scope::kAll) {
    goTop();
    while (!atEof) {
      if (!cond || cond()) body();
      between();
      skip(1);
    }
    return;
  }
  for (std::int64_t i = 0; i < scope.count && !atEof; ++i) {
    if (!cond || cond()) body();
    if (i + 1 < scope.count) {
      between();
      skip(1);
    }
  }
}

Decimal Tables::sum(std::string_view fieldName, const Condition& cond) {
  const dbf::Field& f = impl_->field(fieldName);
  if (!numericType(f.type)) throw RuntimeError(kSyntax, f.name);
  std::int64_t total = 0;
  impl_->visit(
      Scope::all(), cond,
      [&] {
        auto n = dbf::parseNumber(impl_->stored(f), f.decimals);
        if (!n) throw RuntimeError(kTableDamaged, impl_->tableName);
        if (__builtin_add_overflow(total, n->units, &total))
          throw RuntimeError(kValueTooWide, f.name);
      },
      // A long total can be paused or ended like any other pass; a poll after every record
      // would cost more than the adding.
      kSumPollEvery);
  return totalInFieldWidth(total, f);
}

bool Tables::holds(std::initializer_list<FieldTest> tests) const {
  for (const FieldTest& test : tests) {
    bool held = false;
    switch (test.kind) {
      case FieldTest::kTrue:
        held = logical(test.field);
        break;
      case FieldTest::kFalse:
        held = !logical(test.field);
        break;
      case FieldTest::kZero:
        held = number(test.field).isZero();
        break;
      case FieldTest::kNonZero:
        held = !number(test.field).isZero();
        break;
      case FieldTest::kPositive:
        held = number(test.field).sign() > 0;
        break;
    }
    if (!held) return false;
  }
  return true;
}

namespace {

// A field test with its field found: what it reads of the record bytes.
struct ResolvedTest {
  FieldTest::Kind kind;
  int offset, length, decimals;
};

bool passes(const ResolvedTest& t, const char* record, const std::string& table) {
  if (t.kind == FieldTest::kTrue || t.kind == FieldTest::kFalse) {
    const char c = record[t.offset];
    const bool value = c == 'T' || c == 't' || c == 'Y' || c == 'y';
    return value == (t.kind == FieldTest::kTrue);
  }
  std::int64_t units;
  std::string_view text(record + t.offset, std::size_t(t.length));
  if (!dbf::parseStoredNumber(text, t.decimals, units)) {
    auto n = dbf::parseNumber(text, t.decimals);
    if (!n) throw RuntimeError(kTableDamaged, table);
    units = n->units;
  }
  return t.kind == FieldTest::kZero      ? units == 0
         : t.kind == FieldTest::kNonZero ? units != 0
                                         : units > 0;
}

}  // namespace

Decimal Tables::sum(std::string_view fieldName, std::initializer_list<FieldTest> tests) {
  Impl& x = *impl_;
  const dbf::Field& f = x.field(fieldName);
  if (!numericType(f.type)) throw RuntimeError(kSyntax, f.name);
  std::array<ResolvedTest, 8> resolved;
  bool direct = !x.hasIndex() && tests.size() <= resolved.size();
  std::size_t n = 0;
  for (const FieldTest& test : tests) {
    if (!direct) break;
    const dbf::Field& tf = x.field(test.field);
    bool logicalTest = test.kind == FieldTest::kTrue || test.kind == FieldTest::kFalse;
    // A number test on a field that is not a number is an error at the first record: the
    // general pass reports it.
    if (!logicalTest && !numericType(tf.type)) direct = false;
    resolved[n++] = {test.kind, tf.offset, tf.length, tf.decimals};
  }
  // In index order the records are visited one by one; the total is the same.
  if (!direct) return sum(fieldName, [&] { return holds(tests); });

  x.goTop();
  const std::uint32_t count = x.table->count();
  const std::uint32_t len = x.table->header().recordLength;
  std::int64_t total = 0;
  unsigned sincePoll = kSumPollEvery - 1;
  for (std::uint32_t r = 1; r <= count;) {
    std::uint32_t run = 0;
    const char* rec = x.table->records(r, run);
    for (std::uint32_t i = 0; i < run; ++i, rec += len) {
      bool selected = true;
      for (std::size_t k = 0; k < n && selected; ++k)
        selected = passes(resolved[k], rec, x.tableName);
      if (selected) {
        std::int64_t units;
        std::string_view text(rec + f.offset, std::size_t(f.length));
        if (!dbf::parseStoredNumber(text, f.decimals, units)) {
          auto parsed = dbf::parseNumber(text, f.decimals);
          if (!parsed) throw RuntimeError(kTableDamaged, x.tableName);
          units = parsed->units;
        }
        if (__builtin_add_overflow(total, units, &total)) throw RuntimeError(kValueTooWide, f.name);
      }
      if (++sincePoll == kSumPollEvery) {
        sincePoll = 0;
        x.load(r + i);  // the record the pass stands on, as in any pass
        x.poll();
        rec = x.table->records(r + i, run);  // the window may have moved
        run += i;
      }
    }
    r += run;
  }
  x.toEof();
  return totalInFieldWidth(total, f);
}

bool Tables::locate(const Condition& cond, std::int64_t limit) {
  impl_->need();
  for (std::int64_t examined = 0; !impl_->atEof && examined < limit; ++examined) {
    if (!cond || cond()) return true;
    if (examined + 1 < limit) {
      impl_->poll();
      impl_->skip(1);
    }
  }
  return false;
}

void Tables::scan(Scope scope, const Condition& cond, const std::function<void()>& body) {
  impl_->visit(
      scope, cond, [&] { body(); }, 1);
}

}  // namespace zx
