// `zorbix statement REGISTER STATEMENT [--apply [--add] [--review]] [--days N] ...`: clears the
// register's outstanding items from the bank's statement download.
//
// The statement is held (it is small); the register is read twice, record by record. The first
// pass keeps the records a statement item could clear: those of an amount the statement has,
// and the checks whose number it names; it also adds up the register's balance. The pairing
// is then made per group of one amount (or one check number and amount): the most items
// matched and, among those, the smallest total distance between posting and register dates. Groups
// are small, so matching costs O((n + m) log n). The second pass lists what stays outstanding and
// adds up the reconciliation; it decodes no canceled record.
//
// With --apply, the items used are kept in the register's database (statement_db.h). The order
// of the writes, all under the register's lock: first one committed transaction that claims
// each item for the record it is about to cancel (and settles the claims of the run before);
// then each record canceled or appended, synced. A claim counts only while its record is
// canceled with the item's amount; the next run settles it so, or frees the item when the
// record stayed outstanding. So a kill at any point never clears a record twice and never
// keeps an item as used for a record that was not cleared.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/cli.h"
#include "app/commands/commands.h"
#include "app/commands/statement_db.h"
#include "app/commands/statement_file.h"
#include "register/register.h"
#include "runtime/core/ascii.h"
#include "runtime/core/codepage.h"

namespace zx::cmd {

namespace {

using cli::Day;
using cli::Record;

// Checks clear weeks after they are written: an item that names its check is looked for this
// far from the check's date.
constexpr int kCheckWindow = 60;
// The exact pairing inside one group holds a table of this many cells at most; a larger group
// (hundreds of items of one amount) is paired nearest first.
constexpr std::size_t kExactCells = std::size_t(1) << 20;

// A register record a statement item could clear (or, canceled, could name).
struct Candidate {
  std::uint32_t recno;
  std::int64_t no;
  std::int64_t cents;  // signed as the statement signs it: checks and charges negative
  Day day;
  bool can;
  std::string line;  // for the report
};

std::string pad(std::string s, std::size_t width, bool right = false) {
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

std::int64_t signedCents(const Record& r) {
  return r.isCheck() ? -*r.cents : *r.cents;
}

// Writes `text` right-aligned in `width` at `p`; returns the end.
char* putRight(char* p, std::string_view text, std::size_t width) {
  if (text.size() < width) p = std::fill_n(p, width - text.size(), ' ');
  return std::copy(text.begin(), text.end(), p);
}

std::string_view number(char (&buf)[24], std::int64_t v) {
  char* e = buf + sizeof buf;
  char* p = e;
  std::uint64_t u = v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v);
  do *--p = char('0' + u % 10), u /= 10;
  while (u);
  if (v < 0) *--p = '-';
  return {p, std::size_t(e - p)};
}

// What registerLine writes at most for `r` (with the room its whole-word copies take).
std::size_t registerLineRoom(const Record& r) {
  return 96 + 3 * (r.date.size() + r.cto.size()) + cli::kWordCopy;
}

// Blanks at `p` before text of `length` bytes right-aligned in `width` (at most 16); returns
// where the text goes.
char* alignRight(char* p, std::size_t width, std::size_t length) {
  static constexpr char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::memcpy(p, kBlanks, sizeof kBlanks);
  return p + (length < width ? width - length : 0);
}
char* putRightInt(char* p, std::int64_t v, std::size_t width) {
  return cli::putInt(alignRight(p, width, cli::intLength(v)), v);
}
// The amount signed from the account's view, right-aligned in `width`.
char* putRightAmount(char* p, const Record& r, std::size_t width) {
  const bool negative = r.isCheck() && *r.cents != 0;
  if (r.amtText.empty()) {
    char buf[32];
    const std::int64_t cents = signedCents(r);
    return putRight(p, std::string_view(buf, std::size_t(cli::putMoney(buf, cents) - buf)), width);
  }
  p = alignRight(p, width, r.amtText.size() + negative);
  if (negative) *p++ = '-';
  std::memcpy(p, r.amtText.data(), 16);  // the stored text lies in a record with room after it
  return p + r.amtText.size();
}

// The record number right-aligned in six, from the text of its hundreds made once for each
// hundred (a pass asks for its records in order).
class RecnoText {
 public:
  char* put(char* p, std::uint32_t recno) {
    if (recno >= 1000000) return putRightInt(p, recno, 6);
    if (recno / 100 != hundreds_) {
      hundreds_ = recno / 100;
      std::memset(text_, ' ', 4);
      if (hundreds_) cli::putInt(alignRight(text_, 4, cli::intLength(hundreds_)), hundreds_);
    }
    std::memcpy(p, text_, 4);
    const unsigned low = recno % 100;
    p[4] = recno >= 10 ? char('0' + low / 10) : ' ';
    p[5] = char('0' + low % 10);
    return p + 6;
  }

 private:
  std::uint32_t hundreds_ = 0;
  char text_[16] = {' ', ' ', ' ', ' '};
};

// A field's text as UTF-8 at `p`: a date of eight printable characters without a blank (what
// nearly every record holds) is copied whole.
char* putDate(char* p, std::string_view date) {
  if (date.size() == 8) {
    const std::uint64_t w = cli::bytes::word(date.data());
    if (!cli::bytes::special(w) && !cli::bytes::equal(w, ' ')) {
      std::memcpy(p, date.data(), 8);
      return p + 8;
    }
  }
  return cli::putFieldUtf8(p, date);
}

// "record    12  check    115  11/05/24     -45.10  GAS CO" written at `p` (the listing of
// what stays outstanding writes one per record straight into the output); returns the end.
// `r` is a record of a pass over the register (its text copied in whole words).
char* putRegisterLine(char* p, const Record& r, RecnoText& recno) {
  p = std::copy_n("record ", 7, p);
  p = recno.put(p, r.recno);
  if (r.isCheck()) {
    p = std::copy_n("  check ", 8, p);
    if (!r.noText.empty() && r.noText.size() <= 6 && r.noText.find('.') == r.noText.npos) {
      // The stored text is the written form of a whole number: copied (the record has room
      // after it).
      p = alignRight(p, 6, r.noText.size());
      std::memcpy(p, r.noText.data(), 8);
      p += r.noText.size();
    } else {
      p = putRightInt(p, *r.no, 6);
    }
  } else {
    p = std::copy_n("  deposit     ", 14, p);
  }
  p = std::copy_n("  ", 2, p);
  p = putDate(p, r.date);
  p = std::copy_n("  ", 2, p);
  p = putRightAmount(p, r, 11);
  p = std::copy_n("  ", 2, p);
  return cli::putFieldUtf8(p, r.cto);
}

std::string registerLine(const Record& r) {
  std::string s(registerLineRoom(r), '\0');
  RecnoText recno;
  s.resize(std::size_t(putRegisterLine(s.data(), r, recno) - s.data()));
  return s;
}

// "line 2     2024-11-05     -45.10  check 115  GAS CO", appended to `s`.
void appendItemLine(std::string& s, const Statement& st, const StatementItem& it) {
  char buf[24];
  s += st.whereWord;
  s += ' ';
  const std::string_view where = number(buf, std::int64_t(it.where));
  s += where;
  if (where.size() < 4) s.append(4 - where.size(), ' ');
  s += "  ";
  cli::appendIsoDate(s, it.day);
  s += "  ";
  const std::size_t at = s.size();
  cli::appendMoney(s, it.cents);
  if (s.size() - at < 11) s.insert(at, 11 - (s.size() - at), ' ');
  if (it.check) {
    s += "  check ";
    s += number(buf, *it.check);
  }
  if (!it.description.empty()) {
    s += "  ";
    s += it.description;
  }
}

std::string itemLine(const Statement& st, const StatementItem& it) {
  std::string s;
  appendItemLine(s, st, it);
  return s;
}

std::optional<std::int64_t> balanceOption(const cli::Args& args) {
  auto v = args.value("balance");
  if (!v) return std::nullopt;
  auto cents = parseAmount(*v);
  if (!cents) throw cli::UsageError("--balance needs an amount, such as 2345.67");
  return cents;
}

// ---- pairing ----

struct Pair {
  std::size_t item, cand;
};

// Pairs items with candidates (each given by its index and date, both sorted by date) whose
// dates lie at most `window` apart: the most pairs, then the smallest total distance. An
// optimal pairing exists that never crosses (if a1 < a2 were paired with b1 > b2, pairing them
// the other way keeps both within the window and costs no more), so the pairing is a longest
// common subsequence with costs: a table over the two sorted lists.
std::vector<Pair> pairExact(const std::vector<std::pair<Day, std::size_t>>& items,
                            const std::vector<std::pair<Day, std::size_t>>& cands, int window) {
  const std::size_t k = items.size(), l = cands.size();
  // Value of a prefix pairing: pairs in the high bits, less the distance.
  std::vector<std::int64_t> f((k + 1) * (l + 1), 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::int64_t& { return f[i * (l + 1) + j]; };
  auto gain = [&](std::size_t i, std::size_t j) -> std::optional<std::int64_t> {
    const Day d = std::llabs(items[i].first - cands[j].first);
    if (d > window) return std::nullopt;
    return (std::int64_t(1) << 32) - d;
  };
  for (std::size_t i = 1; i <= k; ++i)
    for (std::size_t j = 1; j <= l; ++j) {
      std::int64_t v = std::max(at(i - 1, j), at(i, j - 1));
      if (auto g = gain(i - 1, j - 1)) v = std::max(v, at(i - 1, j - 1) + *g);
      at(i, j) = v;
    }
  std::vector<Pair> out;
  for (std::size_t i = k, j = l; i > 0 && j > 0;) {
    auto g = gain(i - 1, j - 1);
    if (g && at(i, j) == at(i - 1, j - 1) + *g) {
      out.push_back({items[i - 1].second, cands[j - 1].second});
      --i, --j;
    } else if (at(i, j) == at(i - 1, j)) {
      --i;
    } else {
      --j;
    }
  }
  return out;
}

// A large group: each item in date order takes the nearest free candidate (the earlier on a tie).
std::vector<Pair> pairNearest(const std::vector<std::pair<Day, std::size_t>>& items,
                              const std::vector<std::pair<Day, std::size_t>>& cands, int window) {
  std::set<std::pair<Day, std::size_t>> free(cands.begin(), cands.end());
  std::vector<Pair> out;
  for (const auto& [day, item] : items) {
    auto it = free.lower_bound({day - window, 0});
    auto best = free.end();
    for (; it != free.end() && it->first <= day + window; ++it) {
      if (best == free.end() || std::llabs(it->first - day) < std::llabs(best->first - day))
        best = it;
      if (it->first >= day) break;
    }
    if (best == free.end()) continue;
    out.push_back({item, best->second});
    free.erase(best);
  }
  return out;
}

std::vector<Pair> pairGroup(std::vector<std::pair<Day, std::size_t>>& items,
                            std::vector<std::pair<Day, std::size_t>>& cands, int window) {
  if (items.empty() || cands.empty()) return {};
  if (items.size() == 1 && cands.size() == 1) {  // nearly every group: no table
    if (std::llabs(items[0].first - cands[0].first) > window) return {};
    return {{items[0].second, cands[0].second}};
  }
  std::sort(items.begin(), items.end());
  std::sort(cands.begin(), cands.end());
  if ((items.size() + 1) * (cands.size() + 1) <= kExactCells)
    return pairExact(items, cands, window);
  return pairNearest(items, cands, window);
}

// ---- the statement's side ----

enum class Fate {
  kOpen,          // not matched (yet)
  kMatched,       // clears `record`
  kCleared,       // an earlier --apply used it for `record`
  kCanceled,      // the register has it canceled already (`record`)
  kReversal,      // one of a check paid and reversed
  kOtherAmount,   // the check it names has another amount (or lies outside the window)
  kNotInRegister  // nothing in the register
};

struct ItemState {
  Fate fate = Fate::kOpen;
  std::uint32_t record = 0;
  std::size_t partner = 0;  // the other posting of a reversal
  std::vector<std::string> notes;
};

// What the register's first pass keeps.
struct Scan {
  std::vector<Candidate> cands;
  std::vector<std::string> bad;
  std::int64_t registerBalance = 0;        // of every check and deposit, canceled or not
  std::vector<std::int64_t> numbersInUse;  // with --add
  // With --add: payee (as stored) -> memo -> how many records have it.
  std::map<std::string, std::map<std::string, std::size_t>> memos;
};

// A debit that names its check: matched by the number.
bool numbered(const Statement& st, const StatementItem& it) {
  return st.checkNumbers && it.check && it.cents < 0;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// UTF-8 text in code page 437 ("?" for what it lacks), upper case, at most `width` bytes.
std::string registerText(std::string_view utf8, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size() && out.size() < width;) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t ch = c;
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n > 1) {
      ch = c & (0x3F >> (n - 1));
      for (std::size_t j = 1; j < n && i + j < utf8.size(); ++j)
        ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
    }
    i += n;
    auto b = unicodeToCp437(ch);
    out += b && *b >= 0x20 ? char(*b) : '?';
  }
  return upper(out);
}

// Numbers looked up once for every record: a table of bits answers most "not in it" without a
// search of the numbers themselves, and is small enough to stay in the nearest cache (about 64
// bits a number). Numbers that are mostly looked up in order (a register's check numbers) are
// found below 2^20 in a table of one bit a value, which the lookups then read in order too.
// Every insert comes before seal(), and seal() before the first count.
class NumberSet {
 public:
  explicit NumberSet(bool inOrder) : inOrder_(inOrder) {}
  void insert(std::int64_t v) { values_.push_back(v); }
  void seal() {
    std::sort(values_.begin(), values_.end());
    if (inOrder_ && !values_.empty()) direct_.assign(kDirect / 64, 0);
    std::size_t hashed = 0;
    for (std::int64_t v : values_)
      if (!isDirect(v)) ++hashed;
    while (bitsLog_ < kMaxBitsLog && (std::size_t(1) << bitsLog_) < 64 * hashed) ++bitsLog_;
    bits_.assign((std::size_t(1) << bitsLog_) / 64, 0);
    for (std::int64_t v : values_) {
      if (isDirect(v))
        direct_[std::size_t(v) / 64] |= std::uint64_t(1) << (std::uint64_t(v) % 64);
      else
        bits_[slot(v) / 64] |= std::uint64_t(1) << (slot(v) % 64);
    }
  }
  [[gnu::always_inline]] std::size_t count(std::int64_t v) const {
    if (isDirect(v)) return direct_[std::size_t(v) / 64] >> (std::uint64_t(v) % 64) & 1;
    if (!(bits_[slot(v) / 64] >> (slot(v) % 64) & 1)) return 0;
    return std::binary_search(values_.begin(), values_.end(), v) ? 1 : 0;
  }

 private:
  static constexpr std::uint64_t kDirect = std::uint64_t(1) << 20;  // 128 KiB
  static constexpr int kMaxBitsLog = 18;                            // 32 KiB
  bool isDirect(std::int64_t v) const { return !direct_.empty() && std::uint64_t(v) < kDirect; }
  std::size_t slot(std::int64_t v) const {
    return std::size_t((std::uint64_t(v) * 0x9E3779B97F4A7C15u) >> (64 - bitsLog_));
  }
  bool inOrder_;
  int bitsLog_ = 12;
  std::vector<std::uint64_t> bits_, direct_;
  std::vector<std::int64_t> values_;
};

class Clearing {
 public:
  Clearing(const Statement& st, int days) : st_(st), days_(days), state_(st.items.size()) {
    for (std::size_t i = 0; i < st.items.size(); ++i) {
      const StatementItem& it = st.items[i];
      if (numbered(st, it)) {
        named_.insert(*it.check);
      } else {
        amounts_.insert(it.cents);
      }
    }
    named_.seal();
    amounts_.seal();
  }

  ItemState& state(std::size_t i) { return state_[i]; }
  const ItemState& state(std::size_t i) const { return state_[i]; }

  // Whether pass 1 keeps this record.
  [[gnu::always_inline]] bool wanted(bool check, std::int64_t no, std::int64_t cents) const {
    if (check && named_.count(no)) return true;
    return amounts_.count(cents) > 0;
  }

  // Items an earlier run used (`settled`: the claims whose record is canceled).
  void markCleared(StatementDb* db, const std::vector<StatementDb::Intent>& settled) {
    if (!db) return;
    std::map<std::string, std::uint32_t> left;
    for (const StatementDb::Intent& in : settled)
      if (in.account == st_.account) left[in.item] = in.record;
    for (std::size_t i = 0; i < st_.items.size(); ++i) {
      if (st_.items[i].id.empty()) continue;
      auto l = left.find(st_.items[i].id);
      std::optional<std::uint32_t> rec;
      if (l != left.end())
        rec = l->second;
      else
        rec = db->cleared(st_.account, st_.items[i].id);
      if (rec) state_[i].fate = Fate::kCleared, state_[i].record = *rec;
    }
  }

  // A check paid and reversed: a debit and a credit of one amount with the same number. Neither
  // clears anything (the credit clears no deposit either).
  void markReversals() {
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>> debits;
    for (std::size_t i = 0; i < st_.items.size(); ++i) {
      const StatementItem& it = st_.items[i];
      if (it.check && it.cents < 0 && state_[i].fate != Fate::kMatched)
        debits[{*it.check, -it.cents}].push_back(i);
    }
    for (std::size_t i = 0; i < st_.items.size(); ++i) {
      const StatementItem& it = st_.items[i];
      if (!it.check || it.cents <= 0 || state_[i].fate == Fate::kCleared) continue;
      auto found = debits.find({*it.check, it.cents});
      if (found == debits.end() || found->second.empty()) continue;
      const std::size_t d = found->second.front();
      found->second.erase(found->second.begin());
      if (state_[d].fate == Fate::kCleared)
        state_[i].notes.push_back("the check was cleared by an earlier statement (record " +
                                  std::to_string(state_[d].record) + "): it stays canceled");
      state_[i].fate = Fate::kReversal, state_[i].partner = d;
      if (state_[d].fate != Fate::kCleared) state_[d].fate = Fate::kReversal;
      state_[d].partner = i;
    }
  }

  void match(const std::vector<Candidate>& cands) {
    std::vector<bool> used(cands.size(), false);
    matchNumbered(cands, used);
    matchByAmount(cands, used);
  }

 private:
  using Dated = std::vector<std::pair<Day, std::size_t>>;

  void take(const std::vector<Pair>& pairs, const std::vector<Candidate>& cands,
            std::vector<bool>& used) {
    for (const Pair& p : pairs) {
      state_[p.item].fate = Fate::kMatched;
      state_[p.item].record = cands[p.cand].recno;
      used[p.cand] = true;
    }
  }

  void matchNumbered(const std::vector<Candidate>& cands, std::vector<bool>& used) {
    // Items and candidates by (check number, amount).
    std::vector<Keyed> items, keyed;
    for (std::size_t i = 0; i < st_.items.size(); ++i)
      if (state_[i].fate == Fate::kOpen && numbered(st_, st_.items[i]))
        items.push_back({*st_.items[i].check, st_.items[i].cents, st_.items[i].day, i});
    std::vector<std::pair<std::int64_t, std::size_t>> checks;  // outstanding checks by number
    for (std::size_t c = 0; c < cands.size(); ++c) {
      if (cands[c].can || cands[c].no <= 0 || !named_.count(cands[c].no)) continue;
      checks.push_back({cands[c].no, c});
      keyed.push_back({cands[c].no, cands[c].cents, cands[c].day, c});
    }
    std::sort(checks.begin(), checks.end());
    const int window = std::max(days_, kCheckWindow);
    matchGroups(items, keyed, window, cands, used);
    // What the number alone finds.
    for (std::size_t i = 0; i < st_.items.size(); ++i) {
      if (state_[i].fate != Fate::kOpen || !numbered(st_, st_.items[i])) continue;
      const StatementItem& it = st_.items[i];
      auto c =
          std::lower_bound(checks.begin(), checks.end(), std::make_pair(*it.check, std::size_t(0)));
      for (; c != checks.end() && c->first == *it.check; ++c) {
        if (used[c->second]) continue;
        const Candidate& k = cands[c->second];
        std::string note = "check " + std::to_string(*it.check) + " (record " +
                           std::to_string(k.recno) + "): register " + cli::money(k.cents) +
                           ", statement " + cli::money(it.cents);
        if (k.cents == it.cents)
          note = "check " + std::to_string(*it.check) + " (record " + std::to_string(k.recno) +
                 "): written " + cli::isoDate(k.day) + ", posted " + cli::isoDate(it.day) +
                 ", more than " + std::to_string(window) + " days apart";
        state_[i].notes.push_back(note + " (" + st_.whereWord + " " + std::to_string(it.where) +
                                  ")");
        state_[i].fate = Fate::kOtherAmount;
      }
    }
  }

  // Items without a check number, and credits whatever number they carry.
  void matchByAmount(const std::vector<Candidate>& cands, std::vector<bool>& used) {
    std::vector<Keyed> items, keyed;
    for (std::size_t i = 0; i < st_.items.size(); ++i)
      if (state_[i].fate == Fate::kOpen && !numbered(st_, st_.items[i]))
        items.push_back({0, st_.items[i].cents, st_.items[i].day, i});
    for (std::size_t c = 0; c < cands.size(); ++c) {
      const Candidate& k = cands[c];
      // A check whose number the bank names waits for that item.
      if (k.can || used[c] || (k.no > 0 && named_.count(k.no))) continue;
      keyed.push_back({0, k.cents, k.day, c});
    }
    matchGroups(items, keyed, days_, cands, used);
  }

  // Items and candidates of one key form a group (each given as a sorted list: a group is a
  // run of one key in each); each group is paired on its own.
  struct Keyed {
    std::int64_t no, cents;
    Day day;
    std::size_t at;
    bool operator<(const Keyed& o) const {
      return std::tie(no, cents, at) < std::tie(o.no, o.cents, o.at);
    }
    bool sameKey(const Keyed& o) const { return no == o.no && cents == o.cents; }
  };
  void matchGroups(std::vector<Keyed>& items, std::vector<Keyed>& keyed, int window,
                   const std::vector<Candidate>& cands, std::vector<bool>& used) {
    std::sort(items.begin(), items.end());
    std::sort(keyed.begin(), keyed.end());
    Dated groupItems, groupCands;
    auto k = keyed.begin();
    for (auto i = items.begin(); i != items.end();) {
      groupItems.clear(), groupCands.clear();
      auto e = i;
      for (; e != items.end() && e->sameKey(*i); ++e) groupItems.push_back({e->day, e->at});
      while (k != keyed.end() && std::tie(k->no, k->cents) < std::tie(i->no, i->cents)) ++k;
      for (; k != keyed.end() && k->sameKey(*i); ++k) groupCands.push_back({k->day, k->at});
      take(pairGroup(groupItems, groupCands, window), cands, used);
      i = e;
    }
  }

  const Statement& st_;
  const int days_;
  std::vector<ItemState> state_;
  NumberSet named_{true}, amounts_{false};
};

// Items still open that the register holds canceled: "already canceled: record N".
void markCanceled(const Statement& st, Clearing& cl, const std::vector<Candidate>& cands,
                  int days) {
  std::map<std::pair<std::int64_t, std::int64_t>, std::uint32_t> checks;  // (no, cents)
  std::unordered_map<std::int64_t, std::vector<const Candidate*>> others;
  for (const Candidate& c : cands) {
    if (!c.can) continue;
    if (c.no > 0) checks.emplace(std::make_pair(c.no, c.cents), c.recno);
    others[c.cents].push_back(&c);
  }
  for (std::size_t i = 0; i < st.items.size(); ++i) {
    ItemState& s = cl.state(i);
    if (s.fate != Fate::kOpen) continue;
    const StatementItem& it = st.items[i];
    s.fate = Fate::kNotInRegister;
    if (numbered(st, it)) {
      auto c = checks.find({*it.check, it.cents});
      if (c != checks.end()) s.fate = Fate::kCanceled, s.record = c->second;
      continue;
    }
    auto o = others.find(it.cents);
    if (o == others.end()) continue;
    const Candidate* best = nullptr;
    for (const Candidate* c : o->second)
      if (std::llabs(c->day - it.day) <= days &&
          (!best || std::llabs(c->day - it.day) < std::llabs(best->day - it.day)))
        best = c;
    if (best) s.fate = Fate::kCanceled, s.record = best->recno;
  }
}

// ---- sums that cannot overflow unseen ----

class Sum {
 public:
  explicit Sum(const std::string& registerName) : name_(registerName) {}
  void add(std::int64_t& to, std::int64_t v) const {
    if (__builtin_add_overflow(to, v, &to)) tooLarge();
  }
  std::int64_t minus(std::int64_t a, std::int64_t b) const {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) tooLarge();
    return r;
  }

 private:
  [[noreturn]] void tooLarge() const {
    throw cli::Failure(name_ +
                       ": the amounts add up to more than the reconciliation can count "
                       "(92233720368547758.07); nothing written");
  }
  std::string name_;
};

// ---- the records --add appends ----

struct Addition {
  std::size_t item;
  std::int64_t no;  // 0 for a deposit
  std::string cto, memo;
};

std::string fieldNumber(std::int64_t units, const dbf::Field& f) {
  std::string digits = std::to_string(units);
  if (f.decimals > 0) {
    digits = pad(digits, std::size_t(f.decimals) + 1, true);
    for (char& c : digits)
      if (c == ' ') c = '0';
    digits.insert(digits.size() - std::size_t(f.decimals), ".");
  }
  return digits;
}

class Adder {
 public:
  Adder(cli::Register& reg, const Statement& st) : reg_(reg), st_(st) {}

  std::vector<Addition> plan(const Clearing& cl, const Scan& scan, std::optional<long> from,
                             const std::string& memoKey) {
    std::vector<Addition> out;
    std::int64_t next = from.value_or(0);
    const std::size_t ctoWidth = std::size_t(reg_.field(reg::CTO).length);
    const std::size_t memoWidth = std::size_t(reg_.field(reg::MEMO).length);
    for (std::size_t i = 0; i < st_.items.size(); ++i) {
      if (cl.state(i).fate != Fate::kNotInRegister) continue;
      const StatementItem& it = st_.items[i];
      if (it.cents < 0 && it.check) {
        // A check is the user's own item, not the bank's: made a charge under another number
        // and a payee the bank does not know, it would be a wrong record.
        cli::message(st_.whereWord + " " + std::to_string(it.where) + ": check " +
                     std::to_string(*it.check) +
                     " is not in the register: enter it; --add adds only the bank's own items");
        continue;
      }
      Addition a{i, 0, "", ""};
      if (it.cents > 0) {
        a.cto = std::string(reg::kDepositMarker);
        a.memo = registerText(it.description, memoWidth);
      } else {
        if (!from) throw cli::UsageError("--add needs --number-from N for the bank's charges");
        while (std::binary_search(scan.numbersInUse.begin(), scan.numbersInUse.end(), next)) ++next;
        a.no = next++;
        a.cto = registerText(it.description, ctoWidth);
        a.memo = memoKey;
        auto m = scan.memos.find(a.cto);
        if (m != scan.memos.end() && !m->second.empty())
          a.memo = std::max_element(m->second.begin(), m->second.end(), [](auto& x, auto& y) {
                     return x.second < y.second;
                   })->first;
      }
      out.push_back(a);
    }
    return out;
  }

  // The record as the console's entry writes it, already canceled.
  std::string record(const Addition& a) const {
    const StatementItem& it = st_.items[a.item];
    std::string rec = dbf::blankRecord(reg_.table().header());
    auto put = [&](std::string_view field, const std::string& text, bool right) {
      const dbf::Field& f = reg_.field(field);
      if (text.size() > std::size_t(f.length))
        throw cli::Failure(reg_.name() + ": " + std::string(field) + " cannot hold " + text + " (" +
                           st_.whereWord + " " + std::to_string(it.where) +
                           "); nothing more written");
      rec.replace(std::size_t(f.offset), std::size_t(f.length),
                  pad(text, std::size_t(f.length), right));
    };
    const dbf::Field& amt = reg_.field(reg::AMT);
    std::int64_t units = std::llabs(it.cents);
    for (int d = amt.decimals; d > 2; --d) units *= 10;
    if (amt.decimals < 2 && units % (amt.decimals == 1 ? 10 : 100) != 0)
      throw cli::Failure(reg_.name() + ": AMT cannot hold the cents of " + cli::money(it.cents) +
                         "; nothing more written");
    for (int d = amt.decimals; d < 2; ++d) units /= 10;
    int y, m, d;
    cli::civil(it.day, y, m, d);
    char date[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", m, d, y % 100);
    put(reg::NO, std::to_string(a.no), true);
    put(reg::CTO, a.cto, false);
    put(reg::AMT, fieldNumber(units, amt), true);
    put(reg::DATE, date, false);
    put(reg::MEMO, a.memo, false);
    put(reg::CAN, "T", false);
    return rec;
  }

 private:
  cli::Register& reg_;
  const Statement& st_;
};

// ---- asking on the terminal ----

// y / n / a (yes to all the rest) / q (no to all the rest), asked on /dev/tty.
class Review {
 public:
  Review() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0) throw cli::UsageError("--review asks on the terminal, and there is none");
  }
  ~Review() { ::close(fd_); }
  Review(const Review&) = delete;
  Review& operator=(const Review&) = delete;

  bool ask(const std::string& what) {
    if (all_) return true;
    if (stopped_) return false;
    for (;;) {
      say(what + "\n  write it? (y / n / a = all the rest / q = stop) ");
      std::string line;
      char c;
      ssize_t n;
      while ((n = ::read(fd_, &c, 1)) == 1 && c != '\n') line += c;
      if (n <= 0 && line.empty()) {
        stopped_ = true;
        return false;
      }
      const std::string a = trimmed(upper(line));
      if (a == "Y") return true;
      if (a == "N") return false;
      if (a == "A") return all_ = true;
      if (a == "Q") return !(stopped_ = true);
    }
  }
  bool stopped() const { return stopped_; }

 private:
  void say(const std::string& s) const {
    for (std::size_t done = 0; done < s.size();) {
      ssize_t w = ::write(fd_, s.data() + done, s.size() - done);
      if (w <= 0) return;
      done += std::size_t(w);
    }
  }
  int fd_;
  bool all_ = false, stopped_ = false;
};

// ---- writing ----

// A test of the order of writes: the process is killed before record write number N + 1.
long crashAfter() {
  const char* v = std::getenv("ZORBIX_TEST_STATEMENT_KILL_AFTER");
  return v ? std::atol(v) : -1;
}

struct Writes {
  std::vector<std::pair<std::uint32_t, std::size_t>> cancel;  // record, item
  std::vector<Addition> add;
};

// Whether record `recno` is canceled and holds `cents` (signed as the statement signs it).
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

// The claims of the runs before, by the register: those whose record is canceled (`done`) and
// the others.
struct Claims {
  std::vector<StatementDb::Intent> done, undone;
};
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

  const long kill = crashAfter();
  long writes = 0;
  auto tick = [&] {
    if (writes++ == kill) std::raise(SIGKILL);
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

// ---- the report ----

struct Options {
  int days = 5;
  bool write = false, add = false, review = false;
  std::optional<long> numberFrom;
  std::string memo = "B";
};

Options options(const cli::Args& args) {
  Options o;
  o.days = int(args.number("days", 0).value_or(5));
  o.write = args.has("apply");
  o.add = args.has("add");
  o.review = args.has("review");
  o.numberFrom = args.number("number-from", 1);
  if (auto m = args.value("memo")) {
    o.memo = upper(*m);
    if (o.memo.empty() || o.memo.size() > std::size_t(reg::kMemoWidth))
      throw cli::UsageError("--memo needs a memo of 1 to 12 characters, such as B");
  }
  if ((o.add || o.review) && !o.write)
    throw cli::UsageError(std::string(o.add ? "--add" : "--review") + " works with --apply only");
  return o;
}

std::string badDate(const cli::Register& reg, std::uint32_t recno, std::string_view date) {
  return reg.name() + ": record " + std::to_string(recno) + ": the date \"" + cli::utf8(date) +
         "\" does not parse; it cannot be matched by date";
}

// The first pass. Nearly every record is only added to the balance: its two numbers and CAN
// byte are read in place, and the few a statement item could clear are decoded whole.
Scan scanRegister(const cli::Register& reg, const Clearing& cl, const Statement& st, bool add) {
  Scan s;
  const Sum sum(reg.name());
  std::unordered_set<std::string> payees;
  if (add) {
    const std::size_t w = std::size_t(reg.field(reg::CTO).length);
    for (const StatementItem& it : st.items) payees.insert(registerText(it.description, w));
  }
  Record r;
  std::int64_t balance = 0;  // a local, so that it can stay in a register through the pass
  reg.forEachStored([&](std::uint32_t recno, const char* bytes) {
    std::int64_t no = 0, cents = 0;
    bool noOk = false, amtOk = false;
    reg.readNumbers(recno, bytes, no, noOk, cents, amtOk);
    if (!noOk || !amtOk) [[unlikely]] {
      s.bad.push_back(reg.name() + ": record " + std::to_string(recno) +
                      (!noOk ? ": NO is not a number" : ": AMT is not a number"));
      return;
    }
    if (add && no > 0) {
      s.numbersInUse.push_back(no);
      if (!payees.empty()) {
        reg.decode(recno, bytes, r);
        auto p = payees.find(trimmed(r.cto));
        if (p != payees.end()) ++s.memos[*p][trimmed(r.memo)];
      }
    }
    if (no < 0) return;  // neither a check nor a deposit
    const bool check = no > 0;
    const std::int64_t signedAmount = check ? -cents : cents;
    sum.add(balance, signedAmount);
    const bool can = reg.canceled(bytes);
    if (!cl.wanted(check, no, signedAmount)) [[likely]] {
      // Only an outstanding record's date is looked at: it could not be matched by date.
      if (!can && !cli::isRegisterDate(reg.date(bytes)))
        s.bad.push_back(badDate(reg, recno, reg.date(bytes)));
      return;
    }
    std::optional<Day> day = cli::registerDate(reg.date(bytes));
    if (!day) {
      if (!can) s.bad.push_back(badDate(reg, recno, reg.date(bytes)));
      return;
    }
    reg.decode(recno, bytes, r);
    s.cands.push_back({recno, no, signedAmount, *day, can, registerLine(r)});
  });
  s.registerBalance = balance;
  std::sort(s.numbersInUse.begin(), s.numbersInUse.end());
  return s;
}

std::string section(const std::string& title, std::size_t n, const std::string& body) {
  return "\n" + title + " (" + std::to_string(n) + "):\n" + body;
}

// The candidate of record `recno` (the first pass keeps them in record order).
const Candidate& candidate(const std::vector<Candidate>& cands, std::uint32_t recno) {
  auto c = std::lower_bound(cands.begin(), cands.end(), recno,
                            [](const Candidate& k, std::uint32_t r) { return k.recno < r; });
  if (c == cands.end() || c->recno != recno) throw std::logic_error("no candidate of a match");
  return *c;
}

void reportItems(const Statement& st, const Clearing& cl, const std::vector<Candidate>& cands,
                 cli::Out& out) {
  std::vector<std::size_t> matched;
  std::string reversals, differ, cleared, missing;
  std::size_t nRev = 0, nDiffer = 0, nCleared = 0, nMissing = 0;
  for (std::size_t i = 0; i < st.items.size(); ++i) {
    const ItemState& s = cl.state(i);
    if (s.fate == Fate::kMatched) {
      matched.push_back(i);
      continue;
    }
    const std::string line = "  " + itemLine(st, st.items[i]);
    switch (s.fate) {
      case Fate::kReversal:
        if (st.items[i].cents > 0) {
          ++nRev;
          reversals += "  " + itemLine(st, st.items[s.partner]) + "\n" + line + "\n";
          for (const std::string& n : s.notes) reversals += "      " + n + "\n";
        }
        break;
      case Fate::kOtherAmount:
        ++nDiffer;
        for (const std::string& n : s.notes) differ += "  " + n + "\n";
        break;
      case Fate::kCleared:
        ++nCleared;
        cleared += line + "  already cleared (record " + std::to_string(s.record) + ")\n";
        break;
      case Fate::kCanceled:
        ++nCleared;
        cleared += line + "  (already canceled: record " + std::to_string(s.record) + ")\n";
        break;
      default:
        ++nMissing, missing += line + "\n";
    }
  }
  std::sort(matched.begin(), matched.end(),
            [&](std::size_t a, std::size_t b) { return cl.state(a).record < cl.state(b).record; });
  out.add("Matched (" + std::to_string(matched.size()) + "):\n");
  std::string pair;
  for (std::size_t i : matched) {
    pair.assign("  ");
    pair += candidate(cands, cl.state(i).record).line;
    pair += "\n      = ";
    appendItemLine(pair, st, st.items[i]);
    pair += '\n';
    out.add(pair);
  }
  if (nRev) out.add(section("Checks the bank paid and reversed, not cleared", nRev, reversals));
  if (nDiffer)
    out.add(section("Checks on the statement for another amount, not cleared", nDiffer, differ));
  if (nCleared) out.add(section("Already cleared", nCleared, cleared));
  out.add(section("Statement items not in the register", nMissing, missing));
  if (!st.pending.empty()) {
    std::string p;
    for (const StatementItem& it : st.pending) p += "  " + itemLine(st, it) + "\n";
    out.add(section("Pending at the bank, not matched", st.pending.size(), p));
  }
}

std::vector<std::uint32_t> sortedRecnos(const Writes& w) {
  std::vector<std::uint32_t> r;
  for (const auto& c : w.cancel) r.push_back(c.first);
  std::sort(r.begin(), r.end());
  return r;
}

void reportOutstanding(const cli::Register& reg, const Statement& st, const Scan& scan,
                       const Writes& w, cli::Out& out) {
  const std::vector<std::uint32_t> recnos = sortedRecnos(w);
  const Sum sum(reg.name());
  std::int64_t outChecks = 0, outDeposits = 0, added = 0;
  std::size_t nChecks = 0, nDeposits = 0, nLeft = 0;
  out.add("\nRegister items not on the statement:\n");
  // Most of a register is canceled: its CAN byte is looked at before anything is decoded.
  auto matched = recnos.begin();
  Record r;
  RecnoText recnoText;
  reg.forEachStored([&](std::uint32_t recno, const char* bytes) {
    if (reg.canceled(bytes)) return;
    while (matched != recnos.end() && *matched < recno) ++matched;
    if (matched != recnos.end() && *matched == recno) return;
    reg.decode(recno, bytes, r);
    if (!r.no || !r.cents || *r.no < 0) return;
    if (r.isCheck())
      sum.add(outChecks, *r.cents), ++nChecks;
    else
      sum.add(outDeposits, *r.cents), ++nDeposits;
    ++nLeft;
    char* p = out.room(2 + registerLineRoom(r) + 1);
    *p++ = ' ', *p++ = ' ';
    p = putRegisterLine(p, r, recnoText);
    *p++ = '\n';
    out.used(p);
    out.maybeFlush();
  });
  if (nLeft == 0) out.add("  none\n");
  for (const Addition& a : w.add) sum.add(added, st.items[a.item].cents);
  if (!st.endingBalance) return;
  const std::int64_t current = sum.minus(sum.minus(*st.endingBalance, -outDeposits), outChecks);
  std::int64_t after = scan.registerBalance;
  sum.add(after, added);
  auto row = [&](const std::string& label, std::int64_t cents, const std::string& note = "") {
    out.add("  " + pad(label, 30) + pad(cli::money(cents), 12, true) + note + "\n");
  };
  out.add(std::string("\nReconciliation (as when the matched items are canceled") +
          (w.add.empty() ? "" : " and the items added") + "):\n");
  row("statement ending balance", *st.endingBalance);
  row("outstanding deposits", outDeposits, "  (" + std::to_string(nDeposits) + ")");
  row("outstanding checks", outChecks, "  (" + std::to_string(nChecks) + ")");
  row("current balance", current);
  row("register balance", after);
  row("difference", sum.minus(current, after));
}

std::string additionLine(const Statement& st, const Addition& a) {
  const StatementItem& it = st.items[a.item];
  std::string kind = a.no ? "charge " + pad(std::to_string(a.no), 6, true) : "deposit     ";
  return kind + "  " + cli::isoDate(it.day) + "  " + pad(cli::money(it.cents), 11, true) + "  " +
         cli::utf8(a.no ? a.cto : std::string(reg::kDepositMarker)) + "  memo " + cli::utf8(a.memo);
}

}  // namespace

int statement(const Arguments& argv) {
  cli::Args args(argv, {"apply", "add", "review"},
                 {"days", "columns", "balance", "number-from", "memo", "date-order", "account"});
  if (args.positional().size() != 2)
    throw cli::UsageError("statement takes a REGISTER and a STATEMENT file");
  const Options o = options(args);
  std::optional<std::int64_t> balance = balanceOption(args);
  std::unique_ptr<Review> review;
  if (o.review) review = std::make_unique<Review>();
  // The lock first: a register the console program has open is refused before anything.
  cli::Register reg(args.positional()[0], o.write);
  std::unique_ptr<StatementDb> db = StatementDb::open(reg.name(), false);
  Claims claims;
  if (db) claims = settleClaims(reg, *db);
  DbMemory memory(db.get());
  ReadOptions ro;
  ro.columns = args.value("columns").value_or("");
  ro.dateOrder = args.value("date-order").value_or("");
  ro.account = args.value("account").value_or("");
  ro.memory = &memory;
  Statement st = readStatement(args.positional()[1], ro);
  if (balance) st.endingBalance = balance;
  for (const std::string& w : st.warnings) cli::message(w);

  Clearing cl(st, o.days);
  cl.markCleared(db.get(), claims.done);
  cl.markReversals();
  Scan scan = scanRegister(reg, cl, st, o.add);
  cl.match(scan.cands);
  markCanceled(st, cl, scan.cands, o.days);

  cli::Out out;
  if (!st.account.empty()) out.add("Account " + st.account + "\n");
  if (!st.checkNumbers)
    out.add(
        "The statement gives no check numbers: checks can only be matched by amount and "
        "date.\n");
  reportItems(st, cl, scan.cands, out);

  Writes w;
  for (std::size_t i = 0; i < st.items.size(); ++i)
    if (cl.state(i).fate == Fate::kMatched) w.cancel.push_back({cl.state(i).record, i});
  std::sort(w.cancel.begin(), w.cancel.end());
  Adder adder(reg, st);
  if (o.add) w.add = adder.plan(cl, scan, o.numberFrom, o.memo);
  if (!w.add.empty()) {
    std::string body;
    for (const Addition& a : w.add) body += "  " + additionLine(st, a) + "\n";
    out.add(section("To add to the register, canceled", w.add.size(), body));
  }
  reportOutstanding(reg, st, scan, w, out);

  for (const std::string& b : scan.bad) cli::message(b);
  out.add("\n");
  if (!o.write) {
    out.add("Would mark " + std::to_string(w.cancel.size()) +
            " record(s) canceled; nothing written (--apply writes them).\n");
    out.flush();
    return cli::kOk;
  }
  if (!scan.bad.empty()) {
    out.flush();
    throw cli::Failure(reg.name() + ": records that cannot be read; nothing written");
  }
  out.flush();
  if (review) {
    std::erase_if(w.cancel, [&](const auto& c) {
      return !review->ask("cancel " + candidate(scan.cands, c.first).line +
                          "\n     = " + itemLine(st, st.items[c.second]));
    });
    std::erase_if(w.add, [&](const Addition& a) {
      return !review->ask("add " + additionLine(st, a) +
                          "\n     = " + itemLine(st, st.items[a.item]));
    });
  }
  if (w.cancel.empty() && w.add.empty() && !db) {
    out.add("Marked 0 record(s) canceled.\n");
    out.flush();
    return cli::kOk;
  }
  if (!db) db = StatementDb::open(reg.name(), true);
  memory.attach(db.get());
  apply(reg, st, w, *db, claims, adder, out);
  out.flush();
  return cli::kOk;
}

}  // namespace zx::cmd
