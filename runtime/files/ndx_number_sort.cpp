// The sort of a build whose keys are a number field's units: by counting or radix passes.
// passes.

#include "runtime/files/ndx.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "runtime/files/ndx_shared.h"

namespace zx::ndx {

namespace {

// The packed passes' digits: 2^11 places.
constexpr int kPackedDigitBits = 11;
constexpr int kMostPackedPasses = 3;  // 32 bits

// Running sums: each place's first entry, and in `ends` (when given) each place's end.
std::vector<std::uint32_t> starts(const std::vector<std::uint32_t>& counts,
                                  std::vector<std::uint32_t>* ends = nullptr) {
  std::vector<std::uint32_t> at(counts.size());
  std::uint32_t sum = 0;
  for (std::size_t b = 0; b < counts.size(); ++b) at[b] = sum, sum += counts[b];
  if (ends) {
    ends->resize(counts.size());
    for (std::size_t b = 0; b < counts.size(); ++b) (*ends)[b] = at[b] + counts[b];
  }
  return at;
}

// Packs each value (less `lo`) above its position and counts every pass's digits.
template <int Passes>
void pack(const std::uint32_t* v, std::uint64_t* to, std::size_t n, std::uint32_t lo, int width,
          std::uint32_t* counts) {
  const std::uint64_t mask = (std::uint64_t(1) << width) - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t item = std::uint64_t(v[i] - lo) << 32 | i;
    to[i] = item;
    for (int d = 0; d < Passes; ++d)
      ++counts[(std::size_t(d) << width) + ((item >> (32 + d * width)) & mask)];
  }
}

// One stable pass on the digit at bit `shift` (`mask`: its places less one): reads `from` in
// order, writes each of the places in order.
void radixPass(const std::uint64_t* from, std::uint64_t* to, std::size_t n, int shift,
               std::uint64_t mask, const std::uint32_t* counts) {
  const std::vector<std::uint32_t> places(counts, counts + mask + 1);
  std::vector<std::uint32_t> next = starts(places);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t item = from[i];
    to[next[(item >> shift) & mask]++] = item;
  }
}

// How a value (less `lo`) splits into its place (the bits above `low`) and its entry (the
// low bits above the position's `posBits`).
struct Split {
  std::uint32_t lo;
  int low, posBits;
};

// Puts each value's entry in the place of its high bits, the places starting at `next`.
// Entries of a place are gathered in a line of their own first and written a line at a time:
// writing each one straight to its place would touch as many pages at once as there are
// places.
void scatterByPlace(const std::uint32_t* v, std::size_t n, Split split,
                    std::vector<std::uint32_t>& next, std::uint32_t* to) {
  constexpr std::size_t kLine = 16;  // entries: 64 bytes
  const std::size_t places = next.size();
  std::vector<std::uint32_t> lines(places * kLine);
  std::vector<std::uint8_t> filled(places, 0);
  const std::uint32_t lowMask = (std::uint32_t(1) << split.low) - 1;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t x = v[i] - split.lo;
    const std::size_t d = x >> split.low;
    std::uint32_t* const line = lines.data() + d * kLine;
    line[filled[d]] = (x & lowMask) << split.posBits | std::uint32_t(i);
    if (++filled[d] == kLine) {
      std::memcpy(to + next[d], line, sizeof(std::uint32_t) * kLine);
      next[d] += kLine;
      filled[d] = 0;
    }
  }
  for (std::size_t d = 0; d < places; ++d) {
    std::memcpy(to + next[d], lines.data() + d * kLine, sizeof(std::uint32_t) * filled[d]);
    next[d] += filled[d];
  }
}

// Sorts each place of `from` (the places end at `ends`) stably by the bits above an entry's
// `posBits` into the same place of `to`, by counting: `counts` has a count for each value of
// those bits.
void sortEachPlace(const std::uint32_t* from, std::uint32_t* to,
                   const std::vector<std::uint32_t>& ends, int posBits,
                   std::vector<std::uint32_t>& counts) {
  for (std::size_t d = 0, first = 0; d < ends.size(); first = ends[d++]) {
    const std::size_t end = ends[d];
    if (end - first < 2) {
      if (end > first) to[first] = from[first];
      continue;
    }
    std::fill(counts.begin(), counts.end(), 0);
    for (std::size_t j = first; j < end; ++j) ++counts[from[j] >> posBits];
    auto at = std::uint32_t(first);
    for (std::uint32_t& c : counts) at += std::exchange(c, at);
    for (std::size_t j = first; j < end; ++j) to[counts[from[j] >> posBits]++] = from[j];
  }
}

}  // namespace

NumberKeySorter::NumberKeySorter(std::size_t n, int decimals)
    : values_(n * sizeof(std::uint32_t)), decimals_(decimals) {}

bool NumberKeySorter::sort(SortedKeys& out) {
  if (outside_) return false;
  const std::size_t n = count_;
  out.count = n;
  out.decimals = decimals_;
  out.base = anchor_ + lo_;
  out.wide = false;
  out.lowBits = 0;
  const int span = n ? int(std::bit_width(hi_ - lo_)) : 0;
  const int posBits = positionBits();
  const int digit = std::min(kDigitBits, 32 - posBits);
  if (span > 2 * digit) {
    packedPasses(out, span);
  } else if (span > digit) {
    twoPasses(out, span);
  } else if (span > 0) {
    count(out, span);
  } else {
    // One key: the records in their order.
    auto* v = values_.as<std::uint32_t>();
    for (std::size_t i = 0; i < n; ++i) v[i] = std::uint32_t(i);
    out.posBits = posBits;
    out.ends.assign(1, std::uint32_t(n));
    out.entries = std::move(values_);
  }
  return true;
}

// The counts of the low `bits` bits (at most kDigitBits) of the values less lo_, from the
// counts of the values' own low bits: less lo_ only moves each count to another place.
std::vector<std::uint32_t> NumberKeySorter::lowDigitCounts(int bits) const {
  const std::uint32_t mask = (std::uint32_t(1) << bits) - 1;
  std::vector<std::uint32_t> counts(std::size_t(mask) + 1, 0);
  for (std::uint32_t r = 0; r < kDigitPlaces; ++r) counts[(r - lo_) & mask] += lowDigits_[r];
  return counts;
}

// A counting sort: one place a value.
void NumberKeySorter::count(SortedKeys& out, int span) {
  const int posBits = positionBits();
  const std::size_t n = count_;
  const std::uint32_t* v = values_.as<std::uint32_t>();
  std::vector<std::uint32_t> next = starts(lowDigitCounts(span), &out.ends);
  Scratch sorted(n * sizeof(std::uint32_t));
  auto* to = sorted.as<std::uint32_t>();
  for (std::size_t i = 0; i < n; ++i) to[next[v[i] - lo_]++] = std::uint32_t(i);
  out.posBits = posBits;
  out.entries = std::move(sorted);
  out.spare = std::move(values_);
  out.spare.keep(kBuildPiece);
}

// Two stable passes, the value's high digit first: the first puts each entry (its low digit
// above its position, the entry's final form) in the place of its high digit, and the second
// sorts each place by the low digit, a place at a time, inside the cache. The counting sort of
// a place reads and writes only that place (a few KiB), where a pass over all the entries by
// their low digit would write to every place at once.
void NumberKeySorter::twoPasses(SortedKeys& out, int span) {
  const int posBits = positionBits();
  const std::size_t n = count_;
  auto* v = values_.as<std::uint32_t>();
  const int low = (span + 1) / 2;
  const std::uint32_t lowMask = (std::uint32_t(1) << low) - 1;
  const std::uint32_t lo = lo_;
  // The high digits are counted in four sets taken in turn: values in order (check numbers)
  // share their high digit for long runs, and each count would wait for the one before.
  constexpr int kSets = 4;
  const std::size_t highPlaces = std::size_t(1) << (span - low);
  std::vector<std::uint32_t> highSets(highPlaces * kSets, 0);
  for (std::size_t i = 0; i < n; ++i)
    ++highSets[(std::size_t((v[i] - lo) >> low) * kSets) | (i % kSets)];
  std::vector<std::uint32_t> highCounts(highPlaces, 0);
  for (std::size_t d = 0; d < highPlaces; ++d)
    for (int k = 0; k < kSets; ++k) highCounts[d] += highSets[d * kSets + std::size_t(k)];
  std::vector<std::uint32_t> next = starts(highCounts, &out.ends);
  Scratch byHigh(n * sizeof(std::uint32_t));
  auto* mid = byHigh.as<std::uint32_t>();
  scatterByPlace(v, n, {lo, low, posBits}, next, mid);
  std::vector<std::uint32_t> counts(std::size_t(lowMask) + 1);
  sortEachPlace(mid, v, out.ends, posBits, counts);
  out.posBits = posBits;
  out.lowBits = low;
  out.entries = std::move(values_);
  out.spare = std::move(byHigh);
  out.spare.keep(kBuildPiece);
}

// Values spread too far for 4-byte entries: packed 8-byte pairs, up to three passes of 11
// bits, each skipped where every value has the same digit.
void NumberKeySorter::packedPasses(SortedKeys& out, int span) {
  const std::size_t n = count_;
  const int passes = (span + kPackedDigitBits - 1) / kPackedDigitBits;
  const int width = (span + passes - 1) / passes;
  std::vector<std::uint32_t> counts(std::size_t(passes) << width, 0);
  Scratch first(n * sizeof(std::uint64_t));
  auto* items = first.as<std::uint64_t>();
  const auto* v = values_.as<std::uint32_t>();
  if (passes == 2)
    pack<2>(v, items, n, lo_, width, counts.data());
  else
    pack<kMostPackedPasses>(v, items, n, lo_, width, counts.data());
  values_ = Scratch();
  Scratch second;
  std::uint64_t* from = items;
  for (int d = 0; d < passes; ++d) {
    const std::uint32_t* c = counts.data() + (std::size_t(d) << width);
    if (*std::max_element(c, c + (std::size_t(1) << width)) == n) continue;  // one digit: in order
    if (!second.bytes()) second = Scratch(n * sizeof(std::uint64_t));
    std::uint64_t* to = from == items ? second.as<std::uint64_t>() : items;
    radixPass(from, to, n, 32 + d * width, (std::uint64_t(1) << width) - 1, c);
    from = to;
  }
  out.wide = true;
  out.posBits = 32;
  out.ends.assign(1, std::uint32_t(n));
  if (from != items) std::swap(first, second);
  out.entries = std::move(first);
  out.spare = std::move(second);
  out.spare.keep(kBuildPiece);
}

}  // namespace zx::ndx
