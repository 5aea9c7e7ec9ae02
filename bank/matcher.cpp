#include "bank/matcher.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "bank/pairing.h"

namespace zx::bank {

using cli::Day;

const Candidate& candidate(const std::vector<Candidate>& cands, std::uint32_t recno) {
  auto c = std::lower_bound(cands.begin(), cands.end(), recno,
                            [](const Candidate& k, std::uint32_t r) { return k.recno < r; });
  if (c == cands.end() || c->recno != recno) throw std::logic_error("no candidate of a match");
  return *c;
}

Clearing::Clearing(const Statement& st, int days) : st_(st), days_(days), state_(st.items.size()) {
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

void Clearing::markCleared(StatementDb* db, const std::vector<StatementDb::Intent>& settled) {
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

void Clearing::markReversals() {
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

void Clearing::match(const std::vector<Candidate>& cands) {
  std::vector<bool> used(cands.size(), false);
  matchNumbered(cands, used);
  matchByAmount(cands, used);
}

bool Clearing::Keyed::operator<(const Keyed& o) const {
  return std::tie(no, cents, at) < std::tie(o.no, o.cents, o.at);
}

void Clearing::matchNumbered(const std::vector<Candidate>& cands, std::vector<bool>& used) {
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
      state_[i].notes.push_back(note + " (" + st_.whereWord + " " + std::to_string(it.where) + ")");
      state_[i].fate = Fate::kOtherAmount;
    }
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
    if (k.can || used[c] || (k.no > 0 && named_.count(k.no))) continue;
    keyed.push_back({0, k.cents, k.day, c});
  }
  matchGroups(items, keyed, days_, cands, used);
}

void Clearing::matchGroups(std::vector<Keyed>& items, std::vector<Keyed>& keyed, int window,
                           const std::vector<Candidate>& cands, std::vector<bool>& used) {
  std::sort(items.begin(), items.end());
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::pair<Day, std::size_t>> groupItems, groupCands;
  auto k = keyed.begin();
  for (auto i = items.begin(); i != items.end();) {
    groupItems.clear(), groupCands.clear();
    auto e = i;
    for (; e != items.end() && e->sameKey(*i); ++e) groupItems.push_back({e->day, e->at});
    while (k != keyed.end() && std::tie(k->no, k->cents) < std::tie(i->no, i->cents)) ++k;
    for (; k != keyed.end() && k->sameKey(*i); ++k) groupCands.push_back({k->day, k->at});
    for (const Pair& p : pairGroup(groupItems, groupCands, window)) {
      state_[p.item].fate = Fate::kMatched;
      state_[p.item].record = cands[p.cand].recno;
      used[p.cand] = true;
    }
    i = e;
  }
}

void Clearing::markCanceled(const std::vector<Candidate>& cands) {
  std::map<std::pair<std::int64_t, std::int64_t>, std::uint32_t> checks;  // (no, cents)
  std::unordered_map<std::int64_t, std::vector<const Candidate*>> others;
  for (const Candidate& c : cands) {
    if (!c.can) continue;
    if (c.no > 0) checks.emplace(std::make_pair(c.no, c.cents), c.recno);
    others[c.cents].push_back(&c);
  }
  for (std::size_t i = 0; i < st_.items.size(); ++i) {
    ItemState& s = state_[i];
    if (s.fate != Fate::kOpen) continue;
    const StatementItem& it = st_.items[i];
    s.fate = Fate::kNotInRegister;
    if (numbered(st_, it)) {
      auto c = checks.find({*it.check, it.cents});
      if (c != checks.end()) s.fate = Fate::kCanceled, s.record = c->second;
      continue;
    }
    auto o = others.find(it.cents);
    if (o == others.end()) continue;
    const Candidate* best = nullptr;
    for (const Candidate* c : o->second)
      if (std::llabs(c->day - it.day) <= days_ &&
          (!best || std::llabs(c->day - it.day) < std::llabs(best->day - it.day)))
        best = c;
    if (best) s.fate = Fate::kCanceled, s.record = best->recno;
  }
}

}  // namespace zx::bank
