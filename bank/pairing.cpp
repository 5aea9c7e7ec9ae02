#include "bank/pairing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>

namespace zx::bank {

using cli::Day;

namespace {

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

}  // namespace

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

}  // namespace zx::bank
