// The passes over the records: SUM (also straight over the record bytes), the forward search
// and the scans, each polling as it says between records.
#include <algorithm>
#include <array>
#include <optional>

#include "runtime/files/fixed_number.h"
#include "runtime/tables/tables.h"
#include "runtime/tables/tables_impl.h"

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
        held = impl_->units(impl_->field(test.field)) == 0;
        break;
      case FieldTest::kNonZero:
        held = impl_->units(impl_->field(test.field)) != 0;
        break;
      case FieldTest::kPositive:
        held = impl_->units(impl_->field(test.field)) > 0;
        break;
    }
    if (!held) return false;
  }
  return true;
}

ResolvedTests Tables::resolve(std::initializer_list<FieldTest> tests) const {
  ResolvedTests r;
  for (const FieldTest& test : tests)
    r.tests_.push_back({test.kind, impl_->fieldIndex(test.field)});
  return r;
}

bool Tables::holds(const ResolvedTests& tests) const {
  const std::vector<dbf::Field>& fields = impl_->fields();
  for (const ResolvedTests::Test& test : tests.tests_) {
    const dbf::Field& f = fields[std::size_t(test.field)];
    bool held = false;
    switch (test.kind) {
      case FieldTest::kTrue:
      case FieldTest::kFalse:
        held = !impl_->atEof && dbf::parseLogical(impl_->stored(f));
        if (test.kind == FieldTest::kFalse) held = !held;
        break;
      case FieldTest::kZero:
        held = impl_->units(f) == 0;
        break;
      case FieldTest::kNonZero:
        held = impl_->units(f) != 0;
        break;
      case FieldTest::kPositive:
        held = impl_->units(f) > 0;
        break;
    }
    if (!held) return false;
  }
  return true;
}

namespace {

constexpr std::size_t kMostSets = 8, kMostReads = 8;

// What a pass reads of one field of a record, once a record: a logical or a number.
struct FieldRead {
  bool logical;
  int offset;
  FixedNumber number;
};

// A field test with its field's read found.
struct ResolvedTest {
  FieldTest::Kind kind;
  std::size_t read;
};

// The field reads of one record, each made when a test first needs it; kept for the other
// tests that read the same field (`kShared`), else made each time (a field one test reads).
template <bool kShared>
class RecordReads {
 public:
  RecordReads(const FieldRead* reads, const std::string& table) : reads_(reads), table_(table) {}
  void start(const char* record) {
    record_ = record;
    done_ = 0;
  }
  bool holds(const ResolvedTest& t) {
    const std::int64_t v = value(t.read);
    return t.kind == FieldTest::kTrue || t.kind == FieldTest::kNonZero ? v != 0
           : t.kind == FieldTest::kPositive                            ? v > 0
                                                                       : v == 0;
  }

 private:
  std::int64_t value(std::size_t i) {
    if constexpr (kShared) {
      if (done_ >> i & 1) return values_[i];
    }
    const FieldRead& r = reads_[i];
    std::int64_t v;
    if (r.logical) {
      const char c = record_[r.offset];
      v = c == 'T' || c == 't' || c == 'Y' || c == 'y';
    } else {
      v = r.number.units(record_, table_);
    }
    if constexpr (kShared) {
      done_ |= 1u << i;
      values_[i] = v;
    }
    return v;
  }

  const FieldRead* reads_;
  const std::string& table_;
  const char* record_ = nullptr;
  unsigned done_ = 0;
  std::array<std::int64_t, kMostReads> values_{};
};

// A field test with its field found: what it reads of the record bytes.
struct BytesTest {
  FieldTest::Kind kind;
  int offset, length, decimals;
};

bool passes(const BytesTest& t, const char* record, const std::string& table) {
  if (t.kind == FieldTest::kTrue || t.kind == FieldTest::kFalse) {
    const char c = record[t.offset];
    const bool value = c == 'T' || c == 't' || c == 'Y' || c == 'y';
    return value == (t.kind == FieldTest::kTrue);
  }
  std::int64_t units;
  if (!dbf::readNumber({record + t.offset, std::size_t(t.length)}, t.decimals, units))
    throw RuntimeError(kTableDamaged, table);
  return t.kind == FieldTest::kZero      ? units == 0
         : t.kind == FieldTest::kNonZero ? units != 0
                                         : units > 0;
}

}  // namespace

Decimal Tables::sum(std::string_view fieldName, std::initializer_list<FieldTest> tests) {
  Impl& x = *impl_;
  const dbf::Field& f = x.field(fieldName);
  if (!numericType(f.type)) throw RuntimeError(kSyntax, f.name);
  std::array<BytesTest, 8> resolved;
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
        if (!dbf::readNumber({rec + f.offset, std::size_t(f.length)}, f.decimals, units))
          throw RuntimeError(kTableDamaged, x.tableName);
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

std::vector<Decimal> Tables::sums(std::string_view fieldName,
                                  std::initializer_list<std::initializer_list<FieldTest>> sets) {
  Impl& x = *impl_;
  const dbf::Field& f = x.field(fieldName);
  if (!numericType(f.type)) throw RuntimeError(kSyntax, f.name);
  if (sets.size() > kMostSets) throw RuntimeError(kSyntax, f.name);
  // One set: the pass of its own, which reads no field twice.
  if (sets.size() == 1) return {sum(fieldName, *sets.begin())};
  // Each distinct field the tests name is read once a record.
  const std::uint32_t recordLength = x.table->header().recordLength;
  std::array<FieldRead, kMostReads> reads;
  std::size_t nReads = 0;
  std::array<std::array<ResolvedTest, kMostReads>, kMostSets> resolved;
  std::array<std::size_t, kMostSets> nTests{};
  bool direct = !x.hasIndex();
  std::size_t s = 0;
  for (const auto& set : sets) {
    for (const FieldTest& test : set) {
      if (!direct) break;
      const dbf::Field& tf = x.field(test.field);
      const bool logicalTest = test.kind == FieldTest::kTrue || test.kind == FieldTest::kFalse;
      // A number test on a field that is not a number is an error at the first record: the
      // general pass reports it. So is a list too long for the fixed tables here.
      if ((!logicalTest && !numericType(tf.type)) || nTests[s] == kMostReads) {
        direct = false;
        break;
      }
      std::size_t r = 0;
      while (r < nReads && !(reads[r].offset == tf.offset && reads[r].logical == logicalTest)) ++r;
      if (r == nReads) {
        if (nReads == kMostReads) {
          direct = false;
          break;
        }
        reads[nReads++] = {logicalTest, tf.offset, FixedNumber(tf, recordLength)};
      }
      resolved[s][nTests[s]++] = {test.kind, r};
    }
    ++s;
  }
  std::array<std::int64_t, kMostSets> totals{};
  auto add = [&](std::size_t i, std::int64_t units) {
    if (__builtin_add_overflow(totals[i], units, &totals[i]))
      throw RuntimeError(kValueTooWide, f.name);
  };
  auto results = [&] {
    std::vector<Decimal> out;
    for (std::size_t i = 0; i < sets.size(); ++i) out.push_back(totalInFieldWidth(totals[i], f));
    return out;
  };
  if (!direct) {
    // In index order the records are visited one by one; the totals are the same.
    x.visit(
        Scope::all(), {},
        [&] {
          std::size_t i = 0;
          std::optional<std::int64_t> units;
          for (const auto& set : sets) {
            if (holds(set)) {
              if (!units) units = FixedNumber(f, recordLength).units(x.record, x.tableName);
              add(i, *units);
            }
            ++i;
          }
        },
        kSumPollEvery);
    return results();
  }

  x.goTop();
  const std::uint32_t count = x.table->count();
  const FixedNumber summed(f, recordLength);
  auto pass = [&](auto record) {
    unsigned sincePoll = kSumPollEvery - 1;
    for (std::uint32_t r = 1; r <= count;) {
      std::uint32_t run = 0;
      const char* rec = x.table->records(r, run);
      for (std::uint32_t i = 0; i < run; ++i, rec += recordLength) {
        record.start(rec);
        bool parsed = false;
        std::int64_t units = 0;
        for (std::size_t k = 0; k < s; ++k) {
          bool selected = true;
          for (std::size_t t = 0; t < nTests[k] && selected; ++t)
            selected = record.holds(resolved[k][t]);
          if (!selected) continue;
          if (!parsed) units = summed.units(rec, x.tableName), parsed = true;
          add(k, units);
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
  };
  std::size_t tests = 0;
  for (std::size_t k = 0; k < s; ++k) tests += nTests[k];
  if (tests > nReads)
    pass(RecordReads<true>(reads.data(), x.tableName));
  else
    pass(RecordReads<false>(reads.data(), x.tableName));
  x.toEof();
  return results();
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
