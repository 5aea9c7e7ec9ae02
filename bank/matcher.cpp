/*
 * Decides what became of each statement item by moving it out of Fate::kOpen in stages that share
 * `state_`. The constructor collects the check numbers and amounts by which wanted() filters the
 * register; markUsed then settles items known from earlier runs, markReversals pairs paid and
 * reversed checks, and match works on what is still open. That order matters, because reversals
 * look for cleared debits and the pairing skips items already settled. The statement is held by
 * reference and must outlive the Clearing.
 */
#include "bank/matcher.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "bank/fingerprint.h"
#include "bank/pairing.h"

namespace zx::bank {

using cli::Day;

// A binary search, so `cands` must be sorted by ascending record number. A missing record means
// the caller mixed up its lists and throws.
const Candidate& candidate(const std::vector<Candidate>& cands, std::uint32_t recno) {
  auto c = std::lower_bound(cands.begin(), cands.end(), recno,
                            [](const Candidate& k, std::uint32_t r) { return k.recno < r; });
  if (c == cands.end() || c->recno != recno) throw std::logic_error("no candidate of a match");
  return *c;
}

Clearing::Clearing(const Statement& st, int days) : st_(st), days_(days), state_(st.items.size()) {
  for (std::size_t i = 0; i < st.items.size(); ++i) {
    const StatementItem& it = st.items[i];
    // An item goes into one set or the other. A numbered debit asks for its check whatever the
    // amount, so that a differing amount can be reported; the rest ask for records of exactly
    // their cents.
    if (numbered(st, it)) {
      named_.insert(*it.check);
    } else {
      amounts_.insert(it.cents);
    }
  }
  named_.seal();
  amounts_.seal();
  if (!st.items.empty()) {
    auto [lo, hi] = std::minmax_element(
        st.items.begin(), st.items.end(),
        [](const StatementItem& a, const StatementItem& b) { return a.day < b.day; });
    first_ = lo->day, last_ = hi->day;
  }
}

const std::string& Clearing::fingerprint(std::size_t i) const {
  // Made for all items in statement order at the first request, because identical items are told
  // apart by a running number. The vector is not changed afterwards, so returned references stay
  // valid. This const method writes a mutable member: two threads must not make the first call
  // together.
  if (fingerprints_.empty()) {
    Fingerprints fingerprint(st_.account);
    fingerprints_.reserve(st_.items.size());
    for (const StatementItem& it : st_.items) fingerprints_.push_back(fingerprint(it));
  }
  return fingerprints_[i];
}

void Clearing::markUsed(const std::vector<StatementDb::Intent>& used) {
  if (used.empty()) return;
  std::map<std::string, const StatementDb::Intent*> byId;
  std::multimap<std::string, const StatementDb::Intent*> byFingerprint;
  for (const StatementDb::Intent& in : used) {
    // Another account's row (or the same account read from a file that names none) may be
    // this very item: its record stays in the pairing, where the item is already cleared.
    if (in.account != st_.account) continue;
    // Holds the records of this account's rows even if their item is not in this statement, which
    // keeps free() from offering a canceled one again.
    taken_.insert(in.record);
    byId[in.item] = &in;
    if (!in.fingerprint.empty()) byFingerprint.emplace(in.fingerprint, &in);
  }
  // Rows found by their id. An id that comes back with another amount is a bank numbering
  // each download afresh: another item, not the one used. (A posting date the bank moved
  // under its id is the item still: never taken for another record.)
  std::unordered_set<const StatementDb::Intent*> found;
  for (std::size_t i = 0; i < st_.items.size(); ++i) {
    const StatementItem& it = st_.items[i];
    if (it.id.empty()) continue;
    auto u = byId.find(it.id);
    if (u == byId.end() || u->second->cents != it.cents) {
      // The item stays open and is stored under a name of its own. If id 17 was used for -45.10
      // and now carries -20.00, it becomes "17~" and the fingerprint, and the next loop may still
      // find it.
      if (u != byId.end()) renamed_[i] = it.id + "~" + fingerprint(i);
      continue;
    }
    state_[i].fate = Fate::kCleared, state_[i].record = u->second->record;
    found.insert(u->second);
  }
  // The same item under a new id: a row not found by its own id, taken once.
  for (std::size_t i = 0; i < st_.items.size() && !byFingerprint.empty(); ++i) {
    if (state_[i].fate != Fate::kOpen) continue;
    auto [b, e] = byFingerprint.equal_range(fingerprint(i));
    for (auto u = b; u != e; ++u) {
      // A null row was given to an earlier item here, and a found one was claimed by its id, so
      // one stored row settles at most one item.
      if (!u->second || found.count(u->second)) continue;
      state_[i].fate = Fate::kCleared, state_[i].record = u->second->record;
      state_[i].byFingerprint = true;
      u->second = nullptr;
      break;
    }
  }
}

const std::string& Clearing::storedId(std::size_t i) const {
  auto r = renamed_.find(i);
  return r == renamed_.end() ? st_.items[i].id : r->second;
}

void Clearing::markReversals() {
  // Debits by check number and positive amount, so a credit finds its debit directly: check 115 at
  // -4510 cents is filed under (115, 4510), where a credit of 4510 looks. Posting dates are not
  // compared, so the credit may be listed first.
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
    // The first debit in statement order is taken and removed, so two credits cannot share one
    // debit.
    const std::size_t d = found->second.front();
    found->second.erase(found->second.begin());
    if (state_[d].fate == Fate::kCleared)
      state_[i].notes.push_back("the check was cleared by an earlier statement (record " +
                                std::to_string(state_[d].record) + "): it stays canceled");
    state_[i].fate = Fate::kReversal, state_[i].partner = d;
    // A debit cleared earlier keeps that fate and its record; it gets just the partner.
    if (state_[d].fate != Fate::kCleared) state_[d].fate = Fate::kReversal;
    state_[d].partner = i;
  }
}

void Clearing::match(const std::vector<Candidate>& cands) {
  // Runs parallel to `cands` and is shared by the steps below, so a candidate paired by number is
  // not paired again by amount.
  std::vector<bool> used(cands.size(), false);
  matchNumbered(cands, used);
  markCanceledChecks(cands, used);
  matchByAmount(cands, used);
  for (ItemState& s : state_)
    if (s.fate == Fate::kOpen) s.fate = Fate::kNotInRegister;
}

bool Clearing::free(const Candidate& c, int window) const {
  if (!c.can) return true;
  // With items from November 1 to 30 and a window of 60, canceled records dated September 2 to
  // January 29 qualify. Outstanding ones pass at any date here; the window is applied to them in
  // the pairing.
  return c.day >= first_ - window && c.day <= last_ + window && !taken_.count(c.recno);
}

bool Clearing::Keyed::operator<(const Keyed& o) const {
  // The day is left out; `at` settles equal keys, so the order is the same from run to run.
  return std::tie(no, cents, at) < std::tie(o.no, o.cents, o.at);
}

void Clearing::matchNumbered(const std::vector<Candidate>& cands, std::vector<bool>& used) {
  // Items and candidates by (check number, amount).
  std::vector<Keyed> items, keyed;
  for (std::size_t i = 0; i < st_.items.size(); ++i)
    if (state_[i].fate == Fate::kOpen && numbered(st_, st_.items[i]))
      items.push_back({*st_.items[i].check, st_.items[i].cents, st_.items[i].day, i});
  std::vector<std::pair<std::int64_t, std::size_t>> checks;  // outstanding checks by number
  // The wider of the two windows: 5 days become 60, 90 stay 90.
  const int window = std::max(days_, kCheckWindow);
  for (std::size_t c = 0; c < cands.size(); ++c) {
    if (cands[c].no <= 0 || !named_.count(cands[c].no) || !free(cands[c], window)) continue;
    // Canceled checks are left out here because markCanceledChecks looks for them without a
    // window.
    if (!cands[c].can) checks.push_back({cands[c].no, c});
    keyed.push_back({cands[c].no, cands[c].cents, cands[c].day, c});
  }
  std::sort(checks.begin(), checks.end());
  matchGroups(items, keyed, window, cands, used);
  // What the number alone finds.
  for (std::size_t i = 0; i < st_.items.size(); ++i) {
    if (state_[i].fate != Fate::kOpen || !numbered(st_, st_.items[i])) continue;
    const StatementItem& it = st_.items[i];
    // Zero is the smallest index, so the search lands on the first check with this number.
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
      state_[i].notes.push_back(note + " (" + st_.whereWord + " " + std::to_string(it.where) + ")");
      // The check is not marked used. It stays outstanding all the same, since matchByAmount
      // passes over checks whose number an item names.
      state_[i].fate = Fate::kOtherAmount;
    }
  }
}

void Clearing::markCanceledChecks(const std::vector<Candidate>& cands,
                                  const std::vector<bool>& used) {
  std::map<std::pair<std::int64_t, std::int64_t>, std::uint32_t> checks;  // (no, cents)
  for (std::size_t c = 0; c < cands.size(); ++c)
    if (cands[c].can && cands[c].no > 0 && !used[c] && !taken_.count(cands[c].recno))
      checks.emplace(std::make_pair(cands[c].no, cands[c].cents), cands[c].recno);
  for (std::size_t i = 0; i < st_.items.size(); ++i) {
    ItemState& s = state_[i];
    const StatementItem& it = st_.items[i];
    if (s.fate != Fate::kOpen || !numbered(st_, it)) continue;
    // Set before the lookup, so a numbered item leaves this step either canceled or not in the
    // register.
    s.fate = Fate::kNotInRegister;
    auto c = checks.find({*it.check, it.cents});
    if (c == checks.end()) continue;
    s.fate = Fate::kCanceled, s.record = c->second;
    // A canceled check explains one item; a second item with the same number and amount does not
    // find it again.
    checks.erase(c);
  }
}

void Clearing::matchByAmount(const std::vector<Candidate>& cands, std::vector<bool>& used) {
  std::vector<Keyed> items, keyed;
  for (std::size_t i = 0; i < st_.items.size(); ++i)
    if (state_[i].fate == Fate::kOpen && !numbered(st_, st_.items[i]))
      items.push_back({0, st_.items[i].cents, st_.items[i].day, i});
  for (std::size_t c = 0; c < cands.size(); ++c) {
    const Candidate& k = cands[c];
    // A check whose number the bank names waits for that item.
    if (used[c] || (k.no > 0 && named_.count(k.no)) || !free(k, days_)) continue;
    keyed.push_back({0, k.cents, k.day, c});
  }
  matchGroups(items, keyed, days_, cands, used);
}

void Clearing::matchGroups(std::vector<Keyed>& items, std::vector<Keyed>& keyed, int window,
                           const std::vector<Candidate>& cands, std::vector<bool>& used) {
  // Both lists are walked once in key order, and `k` does not go back. With items at (115, -4510)
  // and candidates at (115, -4600) and (115, -4510), the first candidate is skipped and the second
  // joins the group.
  std::sort(items.begin(), items.end());
  std::sort(keyed.begin(), keyed.end());
  std::vector<Dated> groupItems, groupCands;
  auto k = keyed.begin();
  for (auto i = items.begin(); i != items.end();) {
    groupItems.clear(), groupCands.clear();
    auto e = i;
    for (; e != items.end() && e->sameKey(*i); ++e) groupItems.push_back({e->day, e->at, false});
    while (k != keyed.end() && std::tie(k->no, k->cents) < std::tie(i->no, i->cents)) ++k;
    // A canceled record is preferred on a tie: an item the bank posted once is never taken
    // for a record it did not post.
    for (; k != keyed.end() && k->sameKey(*i); ++k)
      groupCands.push_back({k->day, k->at, cands[k->at].can});
    // The pairs carry the `at` values put in above, which index `state_` and `cands`. Items left
    // without a partner stay open for the next step.
    for (const Pair& p : pairGroup(groupItems, groupCands, window)) {
      state_[p.item].fate = cands[p.cand].can ? Fate::kCanceled : Fate::kMatched;
      state_[p.item].record = cands[p.cand].recno;
      used[p.cand] = true;
    }
    i = e;
  }
}

}  // namespace zx::bank
