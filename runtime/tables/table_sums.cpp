// SUM straight over the record bytes: the field tests of one or more sets made on each record's
// bytes, without a branch on them where the fields are in the stored form, eight records at a
// time where the machine has the vectors; any record the fast reads cannot read is read as the
// Condition making the same tests reads it.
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

// A pass's field reads and its sets of tests, found before the pass. For the pass without a
// branch on the bytes, each read is a bit of a record's word (a logical true, a number in
// the stored form not zero: it has no sign, so it is above zero), and a set holds where the
// word's bits in `care` are those of `want`.
struct SumPlan {
  std::array<FieldRead, kMostReads> reads;
  std::size_t nReads = 0;
  std::array<std::array<ResolvedTest, kMostReads>, kMostSets> tests;
  std::array<std::size_t, kMostSets> nTests{};
  std::size_t nSets = 0;
  std::array<unsigned, kMostReads> bit{};
  std::array<unsigned, kMostSets> care{}, want{};
  FixedNumber summed;
};

// A logical's stored byte as logical() reads it.
bool isTrue(char c) {
  const int folded = c | 0x20;  // T and Y to t and y; no other byte becomes either
  return (folded == 't') | (folded == 'y');
}

bool heldBy(FieldTest::Kind kind, std::int64_t v) {
  return kind == FieldTest::kTrue || kind == FieldTest::kNonZero ? v != 0
         : kind == FieldTest::kPositive                          ? v > 0
                                                                 : v == 0;
}

// One record as the Condition making each set's tests in order reads it: a test only when
// the ones before it in its set held, a damaged number an error where it is read.
template <class Add>
void exactRecord(const SumPlan& plan, const char* rec, const std::string& table, Add add) {
  std::array<std::int64_t, kMostReads> values{};
  unsigned done = 0;
  auto value = [&](std::size_t i) {
    if ((done >> i & 1) == 0) {
      const FieldRead& r = plan.reads[i];
      values[i] = r.logical ? std::int64_t(isTrue(rec[r.offset])) : r.number.units(rec, table);
      done |= 1U << i;
    }
    return values[i];
  };
  std::optional<std::int64_t> units;
  for (std::size_t k = 0; k < plan.nSets; ++k) {
    bool selected = true;
    for (std::size_t t = 0; t < plan.nTests[k] && selected; ++t)
      selected = heldBy(plan.tests[k][t].kind, value(plan.tests[k][t].read));
    if (!selected) continue;
    if (!units) units = plan.summed.units(rec, table);
    add(k, *units);
  }
}

// The same record read without a branch on its bytes: every field the plan reads is read
// (no error can come of it), and each set adds the summed number or zero. False, with nothing
// added, when a number is not in the stored form: the record is then read by exactRecord.
template <class Add>
[[gnu::always_inline]] inline bool fastRecord(const SumPlan& plan, const char* rec, Add add) {
  unsigned word = 0;
  bool ok = true;
  for (std::size_t i = 0; i < plan.nReads; ++i) {
    const FieldRead& r = plan.reads[i];
    bool on = false;
    if (r.logical)
      on = isTrue(rec[r.offset]);
    else
      ok &= r.number.decodeNonZero(rec, on);
    word |= unsigned(on) << plan.bit[i];
  }
  std::int64_t units = 0;
  ok &= plan.summed.decode(rec, units);
  if (!ok) [[unlikely]]
    return false;
  for (std::size_t k = 0; k < plan.nSets; ++k)
    add(k, (word & plan.care[k]) == plan.want[k] ? units : 0);
  return true;
}

#define ZX_SUM_LANES ZX_WORD_LANES
#if ZX_SUM_LANES
using lanes::gather;
using lanes::Vectors;
using lanes::vectors;
using lanes::Words8;
#endif

// The plan's reads and sets with their counts fixed, for a loop the compiler keeps in
// registers: L logicals (the word's low bits), then N numbers, S sets.
template <std::size_t L, std::size_t N, std::size_t S>
struct Shape {
  std::array<int, L> logicals{};
  std::array<FixedNumber, N> numbers{};
  std::array<unsigned, S> care{}, want{};
  FixedNumber summed;

  // For the records read several at a time: where each logical's byte is loaded from (in
  // eight bytes inside the record) and its shift in them; for each set and read, whether the
  // set wants the read off (`flip`) or does not test it (`skip`), and whether it can hold.
  std::array<int, L> logicalAt{};
  std::array<unsigned, L> logicalShift{};
  std::array<std::array<std::uint64_t, L + N>, S> flip{}, skip{};
  std::array<std::uint64_t, S> alive{};

  Shape(const SumPlan& plan, std::uint32_t recordLength) : summed(plan.summed) {
    std::size_t l = 0, n = 0;
    for (std::size_t i = 0; i < plan.nReads; ++i) {
      if (plan.reads[i].logical)
        logicals[l++] = plan.reads[i].offset;
      else
        numbers[n++] = plan.reads[i].number;
    }
    // The eight bytes from the logical's byte on, or the record's last eight when they pass
    // its end (a shaped pass reads a number of eight bytes, so the record has eight).
    for (std::size_t i = 0; i < L; ++i) {
      logicalAt[i] = std::min(logicals[i], int(recordLength) - 8);
      logicalShift[i] = 8 * unsigned(logicals[i] - logicalAt[i]);
    }
    for (std::size_t k = 0; k < S; ++k) {
      care[k] = plan.care[k], want[k] = plan.want[k];
      alive[k] = (want[k] >> 31) != 0 ? 0 : ~std::uint64_t(0);
      for (std::size_t i = 0; i < L + N; ++i) {
        flip[k][i] = (want[k] >> i & 1) != 0 ? 0 : ~std::uint64_t(0);
        skip[k][i] = (care[k] >> i & 1) != 0 ? 0 : ~std::uint64_t(0);
      }
    }
  }

  // Adds up the records from `rec` on, `n` of them `len` bytes apart, into `totals`; the
  // number added, short of `n` at the first record this cannot read or add (a number not in
  // the stored form, a total that overflows), which is left out of every total.
  std::uint32_t run(const char* rec, std::uint32_t n, std::uint32_t len,
                    std::int64_t* totals) const {
    std::array<std::int64_t, S> sum{};
    for (std::size_t k = 0; k < S; ++k) sum[k] = totals[k];
    std::uint32_t i = 0;
    for (; i < n; ++i, rec += len) {
      unsigned word = 0;
      bool ok = true;
      for (std::size_t l = 0; l < L; ++l) word |= unsigned(isTrue(rec[logicals[l]])) << l;
      for (std::size_t j = 0; j < N; ++j) {
        bool on = false;
        ok &= numbers[j].decodeNonZero(rec, on);
        word |= unsigned(on) << (L + j);
      }
      std::int64_t units = 0;
      ok &= summed.decode(rec, units);
      std::array<std::int64_t, S> next{};
      for (std::size_t k = 0; k < S; ++k) {
        const std::int64_t add = units & -std::int64_t((word & care[k]) == want[k]);
        ok &= !__builtin_add_overflow(sum[k], add, &next[k]);
      }
      if (!ok) [[unlikely]]
        break;
      sum = next;
    }
    for (std::size_t k = 0; k < S; ++k) totals[k] = sum[k];
    return i;
  }

#if ZX_SUM_LANES
  // Adds up `blocks` times eight records from `rec` on, `len` bytes apart, into `totals`,
  // the same field of the eight records in the eight words of a vector; the number of blocks
  // added, short of `blocks` at the first block holding a number not in the stored form (left
  // out), or none at all when a total would overflow (the records are then read one by one).
  // No overflow is possible inside: at most 1024 records pass here at a time, and a number
  // in the stored form is below 10^15.
  template <class Vec, bool kEachBlock>
  [[gnu::always_inline]] std::uint32_t lanes(const char* rec, std::uint32_t blocks,
                                             std::uint32_t len, std::int64_t* totals) const {
    constexpr std::size_t kWords = sizeof(Vec) / 8;
    static_assert(kSumPollEvery * 1'000'000'000'000'000 < std::uint64_t(INT64_MAX));
    // The eight bytes at `p` of each record (a lambda that returned a vector would be a call
    // that passes one, to the compiler's eyes).
    Vec word{};
    auto at = [&](const char* p) -> const Vec& {
      gather(p, len, word, std::make_index_sequence<kWords>());
      return word;
    };
    std::array<Vec, S> sum{};
    std::uint32_t b = 0;
    Vec bad{};
    auto anyBad = [&] {
      std::uint64_t any = 0;
      for (std::size_t w = 0; w < kWords; ++w) any |= bad[w];
      return any != 0;
    };
    for (; b < blocks; ++b, rec += kWords * len) {
      std::array<Vec, L + N> on{};
      for (std::size_t l = 0; l < L; ++l) {
        const Vec c = ((at(rec + logicalAt[l]) >> logicalShift[l]) & 0xFF) | 0x20;
        // All ones where the byte is t or y: a word below 2^63 less one has its top bit
        // only where it is zero.
        on[l] = Vec{} - ((((c ^ 't') - 1) | ((c ^ 'y') - 1)) >> 63);
      }
      for (std::size_t j = 0; j < N; ++j) {
        const FixedNumber& f = numbers[j];
        Vec digits{}, decimals{};
        f.wholeDigits(at(rec + f.offset()), bad, digits);
        if (f.decimals() != 0) f.decimalDigits(at(rec + f.tail()), bad, decimals);
        on[L + j] = (((digits | decimals) - 1) >> 63) - 1;  // all ones where not zero
      }
      Vec units{}, decimals{};
      summed.wholeDigits(at(rec + summed.offset()), bad, units);
      FixedNumber::toNumber(units);
      if (summed.decimals() != 0) {
        summed.decimalDigits(at(rec + summed.tail()), bad, decimals);
        FixedNumber::toNumber(decimals);
        units = units * summed.scale() + decimals;
      }
      if constexpr (kEachBlock) {
        if (anyBad()) break;
      }
      for (std::size_t k = 0; k < S; ++k) {
        Vec selected = alive[k] + Vec{};
        for (std::size_t i = 0; i < L + N; ++i) selected &= (on[i] ^ flip[k][i]) | skip[k][i];
        sum[k] += units & selected;
      }
    }
    if (!kEachBlock && anyBad()) return 0;
    std::array<std::int64_t, S> next{};
    for (std::size_t k = 0; k < S; ++k) {
      std::uint64_t added = 0;
      for (std::size_t w = 0; w < kWords; ++w) added += sum[k][w];
      if (__builtin_add_overflow(totals[k], std::int64_t(added), &next[k])) return 0;
    }
    for (std::size_t k = 0; k < S; ++k) totals[k] = next[k];
    return b;
  }
  [[gnu::target("avx512f,avx512dq,avx512bw,avx512vl")]] std::uint32_t lanes512(const char* rec,
                                                                               std::uint32_t blocks,
                                                                               std::uint32_t len,
                                                                               std::int64_t* totals,
                                                                               bool each) const {
    return each ? lanes<Words8, true>(rec, blocks, len, totals)
                : lanes<Words8, false>(rec, blocks, len, totals);
  }
  [[gnu::target("avx2")]] std::uint32_t lanes256(const char* rec, std::uint32_t blocks,
                                                 std::uint32_t len, std::int64_t* totals,
                                                 bool each) const {
    return each ? lanes<Words8, true>(rec, blocks, len, totals)
                : lanes<Words8, false>(rec, blocks, len, totals);
  }
#endif

  // Adds up the `n` records from `rec` on, eight at a time where the machine has the vector
  // instructions for it; the eight the lanes cannot read are read one by one, a record whose
  // number is not in the stored form as the Condition reads it, by `exactly`.
  template <class Exactly>
  void records(const char* rec, std::uint32_t n, std::uint32_t len, std::int64_t* totals,
               Exactly exactly) const {
    auto oneByOne = [&](std::uint32_t from, std::uint32_t to) {
      for (std::uint32_t i = from; i < to;) {
        i += run(rec + std::size_t(i) * len, to - i, len, totals);
        if (i < to) exactly(rec + std::size_t(i++) * len);
      }
    };
    std::uint32_t i = 0;
#if ZX_SUM_LANES
    const std::uint32_t blocks = n / 8;
    const Vectors v = vectors();
    // The blocks of eight from `block` to the run's last.
    auto lanesFrom = [&](std::uint32_t block, bool each) {
      const char* first = rec + std::size_t(block) * 8 * len;
      return v == Vectors::k512 ? lanes512(first, blocks - block, len, totals, each)
                                : lanes256(first, blocks - block, len, totals, each);
    };
    // The whole run at once; where it holds a number not in the stored form, block by block
    // up to each such block.
    if (v != Vectors::kNone && blocks != 0 && lanesFrom(0, false) == blocks) {
      i = blocks * 8;
    } else {
      for (std::uint32_t b = 0; v != Vectors::kNone && b < blocks;) {
        b += lanesFrom(b, true);
        if (b < blocks) oneByOne(b * 8, b * 8 + 8), ++b;
        i = b * 8;
      }
    }
#endif
    oneByOne(i, n);
  }
};

// Calls run.template operator()<L, N, S>() for the counts given, when each is in the range
// the shapes cover (up to two logicals, two numbers and two sets); false otherwise.
template <std::size_t L = 0, std::size_t N = 0, std::size_t S = 1, class Run>
bool withShape(std::size_t l, std::size_t n, std::size_t s, Run run) {
  if (l == L && n == N && s == S) {
    run.template operator()<L, N, S>();
    return true;
  }
  if constexpr (S < 2)
    return withShape<L, N, S + 1>(l, n, s, run);
  else if constexpr (N < 2)
    return withShape<L, N + 1, 1>(l, n, s, run);
  else if constexpr (L < 2)
    return withShape<L + 1, 0, 1>(l, n, s, run);
  else
    return false;
}

// The plan for summing `f` over the sets; false when a pass over the record bytes cannot
// make the tests (too many of them, or a number test on a field that is not a number, an
// error at the first record that the general pass reports).
template <class X>
bool planSum(const X& x, const dbf::Field& f, const std::initializer_list<FieldTest>* sets,
             std::size_t nSets, SumPlan& plan) {
  const std::uint32_t recordLength = x.table->header().recordLength;
  plan.summed = FixedNumber(f, recordLength);
  plan.nSets = nSets;
  for (std::size_t s = 0; s < nSets; ++s) {
    for (const FieldTest& test : sets[s]) {
      const dbf::Field& tf = x.field(test.field);
      const bool logicalTest = test.kind == FieldTest::kTrue || test.kind == FieldTest::kFalse;
      if ((!logicalTest && !numericType(tf.type)) || plan.nTests[s] == kMostReads) return false;
      // Each distinct field the tests name is read once a record.
      std::size_t r = 0;
      while (r < plan.nReads &&
             !(plan.reads[r].offset == tf.offset && plan.reads[r].logical == logicalTest))
        ++r;
      if (r == plan.nReads) {
        if (plan.nReads == kMostReads) return false;
        plan.reads[plan.nReads++] = {logicalTest, tf.offset, FixedNumber(tf, recordLength)};
      }
      plan.tests[s][plan.nTests[s]++] = {test.kind, r};
    }
  }
  // The word's bits: the logicals first, then the numbers.
  unsigned next = 0;
  for (bool logical : {true, false})
    for (std::size_t r = 0; r < plan.nReads; ++r)
      if (plan.reads[r].logical == logical) plan.bit[r] = next++;
  for (std::size_t s = 0; s < nSets; ++s) {
    for (std::size_t t = 0; t < plan.nTests[s]; ++t) {
      const ResolvedTest& test = plan.tests[s][t];
      const unsigned b = 1U << plan.bit[test.read];
      const bool on = test.kind == FieldTest::kTrue || test.kind == FieldTest::kNonZero ||
                      test.kind == FieldTest::kPositive;
      // A set that wants a bit both on and off holds nowhere: it wants a bit no word has.
      if ((plan.care[s] & b) && bool(plan.want[s] & b) != on) plan.want[s] |= 1U << 31;
      plan.care[s] |= b | (plan.want[s] & 1U << 31);
      if (on) plan.want[s] |= b;
    }
  }
  return true;
}

// Every record in record order, runs of them through `records(first, n)`, polling after every 1024
// records (the first one's included) with the record the pass stands on current, as in any pass.
template <class X, class Records>
void inRecordOrder(X& x, Records records) {
  x.goTop();
  const std::uint32_t count = x.table->count();
  std::uint32_t sincePoll = kSumPollEvery - 1;
  for (std::uint32_t r = 1; r <= count;) {
    std::uint32_t run = 0;
    const char* rec = x.table->records(r, run);
    const std::uint32_t n = std::min(run, kSumPollEvery - sincePoll);
    records(rec, n);
    r += n;
    sincePoll += n;
    if (sincePoll == kSumPollEvery) {
      sincePoll = 0;
      x.load(r - 1);
      x.poll();
    }
  }
  x.toEof();
}

}  // namespace

std::array<std::int64_t, 8> Tables::totals(std::string_view fieldName,
                                           const std::initializer_list<FieldTest>* sets,
                                           std::size_t nSets) {
  Impl& x = *impl_;
  const dbf::Field& f = x.field(fieldName);
  if (!numericType(f.type)) throw RuntimeError(kSyntax, f.name);
  if (nSets > kMostSets) throw RuntimeError(kSyntax, f.name);
  std::array<std::int64_t, kMostSets> totals{};
  auto add = [&](std::size_t i, std::int64_t units) {
    if (__builtin_add_overflow(totals[i], units, &totals[i])) [[unlikely]]
      throw RuntimeError(kValueTooWide, f.name);
  };
  SumPlan plan;
  if (x.hasIndex() || !planSum(x, f, sets, nSets, plan)) {
    // In index order the records are visited one by one; the totals are the same.
    const FixedNumber summed(f, x.table->header().recordLength);
    x.visit(
        Scope::all(), {},
        [&] {
          std::optional<std::int64_t> units;
          for (std::size_t i = 0; i < nSets; ++i) {
            if (!holds(sets[i])) continue;
            if (!units) units = summed.units(x.record, x.tableName);
            add(i, *units);
          }
        },
        // A long total can be paused or ended like any other pass; a poll after every
        // record would cost more than the adding.
        kSumPollEvery);
    return totals;
  }
  bool fast = plan.summed.fast();
  for (std::size_t i = 0; i < plan.nReads; ++i)
    fast &= plan.reads[i].logical || plan.reads[i].number.fast();
  std::size_t logicals = 0;
  for (std::size_t i = 0; i < plan.nReads; ++i) logicals += plan.reads[i].logical;
  const std::uint32_t len = x.table->header().recordLength;
  // Each record the pass without a branch on the bytes cannot read is read as the Condition
  // reads it.
  auto exactly = [&](const char* rec, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i)
      exactRecord(plan, rec + std::size_t(i) * len, x.tableName, add);
  };
  auto shaped = [&]<std::size_t L, std::size_t N, std::size_t S>() {
    const Shape<L, N, S> shape(plan, len);
    inRecordOrder(x, [&](const char* rec, std::uint32_t n) {
      shape.records(rec, n, len, totals.data(), [&](const char* one) { exactly(one, 1); });
    });
  };
  if (!fast || !fastPathsOn() || !withShape(logicals, plan.nReads - logicals, nSets, shaped)) {
    inRecordOrder(x, [&](const char* rec, std::uint32_t n) {
      for (std::uint32_t i = 0; i < n; ++i, rec += len)
        if (!fast || !fastRecord(plan, rec, add)) exactly(rec, 1);
    });
  }
  return totals;
}

Decimal Tables::sum(std::string_view fieldName, std::initializer_list<FieldTest> tests) {
  const std::int64_t total = totals(fieldName, &tests, 1)[0];
  return totalInFieldWidth(total, impl_->field(fieldName));
}

std::vector<Decimal> Tables::sums(std::string_view fieldName,
                                  std::initializer_list<std::initializer_list<FieldTest>> sets) {
  const std::array<std::int64_t, kMostSets> all = totals(fieldName, sets.begin(), sets.size());
  const dbf::Field& f = impl_->field(fieldName);
  std::vector<Decimal> out;
  for (std::size_t i = 0; i < sets.size(); ++i) out.push_back(totalInFieldWidth(all[i], f));
  return out;
}

}  // namespace zx
