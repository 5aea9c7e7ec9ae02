// The chart's one pass: each record's amount added to its month, by the balance inquiry's
// rules (a check takes money out, a deposit brings it in, a negative check number is
// neither; the deletion mark changes nothing), in a table of every month the two-digit years
// can name, so that memory does not grow with the register.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "app/cli_memo.h"
#include "app/commands/chart.h"
#include "register/conventions.h"
#include "register/register.h"

namespace zx::cmd::chart {

namespace {

// The chart's index of each MEMO slot: the key's place in the memo key table, or "own".
struct KeyIndex {
  std::uint8_t of[cli::kOwnMemo + 1];
  explicit KeyIndex(std::uint8_t own) {
    for (std::size_t s = 0; s <= cli::kOwnMemo; ++s) {
      const reg::MemoKey* key = cli::slotKey(s);
      of[s] = key ? std::uint8_t(key - reg::kMemoKeys.data()) : own;
    }
  }
};

class Adder {
 public:
  explicit Adder(std::string name) : name_(std::move(name)) {}
  void add(std::int64_t& to, std::int64_t v) const {
    if (__builtin_add_overflow(to, v, &to)) [[unlikely]]
      throw cli::Failure(name_ + ": the amounts add up to more than can be counted in cents (" +
                         cli::money(INT64_MAX) + ")");
  }

 private:
  std::string name_;
};

// A memo's slot, the register's usual form ("F" and blanks) told in two words (a record of the
// pass has room after it), any other by cli::memoSlot.
class MemoSlots {
 public:
  explicit MemoSlots(const dbf::Field& f)
      : at_(std::size_t(f.offset)), length_(std::size_t(f.length)) {
    fast_ = length_ >= 1 && length_ <= 16;
    mask0_ = cli::bytes::low(length_) & ~std::uint64_t(0xFF);
    mask1_ = length_ > 8 ? cli::bytes::low(length_ - 8) : 0;
  }
  [[gnu::always_inline]] std::size_t slot(const char* record) const {
    const char* p = record + at_;
    constexpr std::uint64_t blanks = 0x20 * cli::bytes::kOnes;
    if (fast_ && static_cast<unsigned char>(p[0]) > ' ' &&
        (cli::bytes::word(p) & mask0_) == (blanks & mask0_) &&
        (cli::bytes::word(p + 8) & mask1_) == (blanks & mask1_)) [[likely]]
      return static_cast<unsigned char>(p[0]);
    return cli::memoSlot({p, length_});
  }

 private:
  std::size_t at_, length_;
  bool fast_;
  std::uint64_t mask0_, mask1_;
};

// The month of a record's date: registers keep many records of one day together, so the last
// date's month is kept and a date equal to it is not read again.
class MonthOfDate {
 public:
  // False when the date does not parse.
  [[gnu::always_inline]] bool read(std::string_view date, Month& m) {
    std::uint64_t w = 0;
    if (date.size() == 8) std::memcpy(&w, date.data(), 8);
    if (w == last_ && w != 0) [[likely]] {
      m = month_;
      return true;
    }
    const int year = cli::registerYear(date);
    if (!year) return false;
    last_ = w, month_ = m = monthOf(year, (date[0] - '0') * 10 + (date[1] - '0'));
    return true;
  }

 private:
  std::uint64_t last_ = 0;
  Month month_ = 0;
};

void nameLeftOut(const cli::Register& reg, std::uint32_t recno, const std::string& why) {
  cli::message(reg.name() + ": record " + std::to_string(recno) + " left out: " + why);
}

}  // namespace

std::string isoMonth(Month m) {
  char s[16];
  std::snprintf(s, sizeof s, "%04d-%02d", m / 12, m % 12 + 1);
  return s;
}

std::string shortMonth(Month m) {
  char s[16];
  std::snprintf(s, sizeof s, "%02d/%02d", m % 12 + 1, m / 12 % 100);
  return s;
}

std::int64_t Chart::spent(std::size_t month) const {
  std::int64_t sum = 0;
  for (const Series& s : spending) sum += s.cents[month];
  return sum;
}

Months::Months(const cli::Register& reg) : name_(reg.name()) {
  static_assert(reg::kMemoKeys.size() == kOwn);
  int lo = cli::century(0), hi = lo;
  for (int yy = 1; yy < 100; ++yy)
    lo = std::min(lo, cli::century(yy)), hi = std::max(hi, cli::century(yy));
  base_ = monthOf(lo, 1);
  table_.resize(std::size_t(monthOf(hi, 12) - base_) + 1);
  firstUsed_ = INT32_MAX, lastUsed_ = INT32_MIN;
  const Adder sum(reg.name());
  const KeyIndex keys(kOwn);
  const MemoSlots memos(reg.field(reg::MEMO));
  MonthOfDate months;
  reg.forEachStored([&](std::uint32_t recno, const char* bytes) {
    std::int64_t no = 0, cents = 0;
    bool noOk = false, amtOk = false;
    reg.readNumbers(recno, bytes, no, noOk, cents, amtOk);
    if (!noOk || !amtOk) [[unlikely]] {
      ++leftOut_;
      return nameLeftOut(reg, recno, !noOk ? "NO is not a number" : "AMT is not a number");
    }
    if (no < 0) return;  // neither a check nor a deposit
    const std::string_view date = reg.date(bytes);
    Month m;
    if (!months.read(date, m)) [[unlikely]] {
      ++leftOut_;
      return nameLeftOut(reg, recno, "the date \"" + cli::utf8(date) + "\" does not parse");
    }
    firstUsed_ = std::min(firstUsed_, m), lastUsed_ = std::max(lastUsed_, m);
    Totals& t = table_[std::size_t(m - base_)];
    const bool check = no > 0;
    const std::int64_t change = check ? -cents : cents;
    if (check)
      sum.add(t.key[keys.of[memos.slot(bytes)]], cents);
    else
      sum.add(t.deposits, cents);
    sum.add(t.registerChange, change);
    if (reg.canceled(bytes)) sum.add(t.bankChange, change);
  });
}

const Months::Totals* Months::at(Month m) const {
  if (m < base_ || m - base_ >= Month(table_.size())) return nullptr;
  return &table_[std::size_t(m - base_)];
}

Chart Months::chart(Month first, Month last, std::size_t top) const {
  Chart c;
  c.registerName = name_;
  c.first = first, c.last = last;
  const std::size_t n = c.months();
  const Adder sum(name_);
  // The balances carried into the window.
  std::int64_t reg = 0, bank = 0;
  for (Month m = base_; m < first && at(m); ++m)
    sum.add(reg, at(m)->registerChange), sum.add(bank, at(m)->bankChange);
  std::vector<std::int64_t> keyTotal(kKeys, 0);
  // A key is drawn when any month holds some of it: a refund can bring its total to zero.
  std::vector<bool> held(kKeys, false);
  std::vector<std::vector<std::int64_t>> perKey(kKeys, std::vector<std::int64_t>(n, 0));
  for (std::size_t i = 0; i < n; ++i) {
    const Totals* t = at(first + Month(i));
    if (t) {
      for (std::size_t k = 0; k < kKeys; ++k)
        perKey[k][i] = t->key[k], sum.add(keyTotal[k], t->key[k]), held[k] = held[k] || t->key[k];
      sum.add(reg, t->registerChange), sum.add(bank, t->bankChange);
    }
    c.deposits.push_back(t ? t->deposits : 0);
    c.registerBalance.push_back(reg);
    c.bankBalance.push_back(bank);
  }
  // The keys by their window's total, largest first (the table's order among equals); the
  // memo of the user's own and the keys past `top` are "other".
  std::vector<std::size_t> order(kOwn);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keyTotal[a] > keyTotal[b]; });
  Series other{"other", 'O', int(kOwn), perKey[kOwn]};
  bool anyOther = held[kOwn];
  for (const std::size_t k : order) {
    if (!held[k]) continue;
    if (c.spending.size() < top) {  // ranked among the keys drawn, not the table's
      const reg::MemoKey& key = reg::kMemoKeys[k];
      c.spending.push_back({std::string(key.name), key.key, int(k), perKey[k]});
    } else {
      anyOther = true;
      for (std::size_t i = 0; i < n; ++i) sum.add(other.cents[i], perKey[k][i]);
    }
  }
  if (anyOther) c.spending.push_back(std::move(other));
  c.statements.resize(n);
  return c;
}

}  // namespace zx::cmd::chart
