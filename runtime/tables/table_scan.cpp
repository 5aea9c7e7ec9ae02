// The passes over the records: SUM under a Condition, the field tests, the forward search and
// the scans, each polling as it says between records (SUM over the record bytes: table_sums.cpp).
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "runtime/core/fast_paths.h"
#include "runtime/files/fixed_number.h"
#include "runtime/files/word_lanes.h"
#include "runtime/tables/tables.h"
#include "runtime/tables/tables_impl.h"

namespace zx {

Decimal totalInFieldWidth(std::int64_t total, const dbf::Field& f) {
  std::uint64_t mag = total < 0 ? 0 - std::uint64_t(total) : std::uint64_t(total);
  std::uint64_t whole = mag / std::uint64_t(pow10(f.decimals));
  int digits = 1;
  while (whole >= 10) whole /= 10, ++digits;
  int need = digits + (f.decimals ? f.decimals + 1 : 0) + (total < 0 ? 1 : 0);
  return Decimal::fromUnits(total, {.width = std::max(f.length, need), .decimals = f.decimals});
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
  const std::uint32_t length = impl_->need().header().recordLength;
  for (const FieldTest& test : tests) {
    const int k = impl_->fieldIndex(test.field);
    const dbf::Field& f = impl_->fields()[std::size_t(k)];
    const bool numeric = numericType(f.type);
    r.tests_.push_back({test.kind, k, numeric, numeric ? FixedNumber(f, length) : FixedNumber()});
  }
  return r;
}

namespace {

// Whether a number test holds for the stored text at `record`: the stored form is read
// without a branch on its bytes (it has no sign, so not zero is above zero); any other text
// as the general reader reads it, a damaged one an error.
bool numberTestHolds(FieldTest::Kind kind, const FixedNumber& number, const char* record,
                     const std::string& table) {
  bool nonZero = false;
  if (!number.fast() || !number.decodeNonZero(record, nonZero)) [[unlikely]] {
    const std::int64_t units = number.units(record, table);
    if (kind == FieldTest::kPositive) return units > 0;
    nonZero = units != 0;
  }
  return kind == FieldTest::kZero ? !nonZero : nonZero;
}

}  // namespace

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
      case FieldTest::kNonZero:
      case FieldTest::kPositive:
        if (!test.numeric) throw RuntimeError(kSyntax, f.name);
        // The blank record past the end reads as zero.
        held = impl_->atEof
                   ? test.kind == FieldTest::kZero
                   : numberTestHolds(test.kind, test.number, impl_->record, impl_->tableName);
        break;
    }
    if (!held) return false;
  }
  return true;
}

bool Tables::seekHeld(const ResolvedTests& tests, bool step) {
  Impl& t = *impl_;
  t.need();
  if (step) {
    t.poll();
    t.skip(1);
  }
  while (!t.atEof && !holds(tests)) {
    t.poll();
    t.skip(1);
  }
  return !t.atEof;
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
