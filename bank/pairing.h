// The best pairing of one group of statement items with one group of register records (one
// amount, or one check number and amount): the most pairs whose dates lie within a window,
// then the smallest total distance between the dates, a record dated after the posting
// counting twice its days.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "app/cli.h"

namespace zx::bank {

// The exact pairing inside one group holds a table of this many cells at most; a larger group
// (hundreds of items of one amount) is paired nearest first.
constexpr std::size_t kExactCells = std::size_t(1) << 20;

// Windows wider than this (about 2,870 years) are this.
constexpr int kMaxWindow = 1 << 20;

struct Pair {
  std::size_t item, cand;
};

// An item or a candidate: its date and index. Of two candidates at the same distance the
// preferred one is taken.
struct Dated {
  cli::Day day;
  std::size_t at;
  bool preferred = false;
  bool operator<(const Dated& o) const { return day < o.day || (day == o.day && at < o.at); }
};

// Sorts both lists.
std::vector<Pair> pairGroup(std::vector<Dated>& items, std::vector<Dated>& cands, int window);

}  // namespace zx::bank
