// The best pairing of one group of statement items with one group of register records (one
// amount, or one check number and amount): the most pairs whose dates lie within a window,
// then the smallest total distance between the dates.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "app/cli.h"

namespace zx::bank {

// The exact pairing inside one group holds a table of this many cells at most; a larger group
// (hundreds of items of one amount) is paired nearest first.
constexpr std::size_t kExactCells = std::size_t(1) << 20;

struct Pair {
  std::size_t item, cand;
};

// Items and candidates each given by their date and index; sorted here.
std::vector<Pair> pairGroup(std::vector<std::pair<cli::Day, std::size_t>>& items,
                            std::vector<std::pair<cli::Day, std::size_t>>& cands, int window);

}  // namespace zx::bank
