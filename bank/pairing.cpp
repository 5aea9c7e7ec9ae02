#include "bank/pairing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>

namespace zx::bank {

using cli::Day;

namespace {

// What pairing an item with a candidate costs: the days between them, twice over for a
// candidate dated after the posting (the bank posts what was written before; a later date is
// the register's slip, or another record).
Day cost(Day item, Day cand) {
  return cand <= item ? item - cand : 2 * (cand - item);
}

// Pairs items with candidates (each given by its index and date, both sorted by date) whose
// dates lie at most `window` apart: the most pairs, then the smallest total cost. An
// optimal pairing exists that never crosses (if a1 < a2 were paired with b1 > b2, pairing them
// the other way keeps both within the window and, the cost being convex in the days between,
// costs no more), so the pairing is a longest
// common subsequence with costs: a table over the two sorted lists.
std::vector<Pair> pairExact(const std::vector<Dated>& items, const std::vector<Dated>& cands,
                            int window) {
  const std::size_t k = items.size(), l = cands.size();
  // Value of a prefix pairing: pairs in the high bits, less the distance.
  std::vector<std::int64_t> f((k + 1) * (l + 1), 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::int64_t& { return f[i * (l + 1) + j]; };
  // A pair's gain: one pair in the high bits, less its cost, less one for a candidate not
  // preferred. A group of the table pairs at most 2^10 items, at most 2^20 days apart: the
  // costs' sum stays below 2^31 and the ones below 2^16.
  auto gain = [&](std::size_t i, std::size_t j) -> std::optional<std::int64_t> {
    if (std::llabs(items[i].day - cands[j].day) > window) return std::nullopt;
    return (std::int64_t(1) << 50) - (std::int64_t(cost(items[i].day, cands[j].day)) << 16) -
           (cands[j].preferred ? 0 : 1);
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
      out.push_back({items[i - 1].at, cands[j - 1].at});
      --i, --j;
    } else if (at(i, j) == at(i - 1, j)) {
      --i;
    } else {
      --j;
    }
  }
  return out;
}

// A large group: each item in date order takes the free candidate that costs least (on a tie
// the preferred one, else the earlier).
std::vector<Pair> pairNearest(const std::vector<Dated>& items, const std::vector<Dated>& cands,
                              int window) {
  std::set<Dated> free(cands.begin(), cands.end());
  std::vector<Pair> out;
  auto closer = [](const Dated& a, const Dated& b, Day day) {
    const Day da = cost(day, a.day), db = cost(day, b.day);
    return da < db || (da == db && a.preferred && !b.preferred);
  };
  for (const Dated& item : items) {
    auto it = free.lower_bound({item.day - window, 0});
    auto best = free.end();
    for (; it != free.end() && it->day <= item.day + window; ++it) {
      // Past the item's day the cost only grows.
      if (best != free.end() && it->day > item.day &&
          cost(item.day, it->day) > cost(item.day, best->day))
        break;
      if (best == free.end() || closer(*it, *best, item.day)) best = it;
    }
    if (best == free.end()) continue;
    out.push_back({item.at, best->at});
    free.erase(best);
  }
  return out;
}

}  // namespace

std::vector<Pair> pairGroup(std::vector<Dated>& items, std::vector<Dated>& cands, int window) {
  if (items.empty() || cands.empty()) return {};
  if (items.size() == 1 && cands.size() == 1) {  // nearly every group: no table
    if (std::llabs(items[0].day - cands[0].day) > window) return {};
    return {{items[0].at, cands[0].at}};
  }
  window = std::min(window, kMaxWindow);
  std::sort(items.begin(), items.end());
  std::sort(cands.begin(), cands.end());
  if ((items.size() + 1) * (cands.size() + 1) <= kExactCells)
    return pairExact(items, cands, window);
  return pairNearest(items, cands, window);
}

}  // namespace zx::bank
