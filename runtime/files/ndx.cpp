#include "runtime/files/ndx.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "runtime/core/bytes.h"
#include "runtime/files/file_io.h"
#include "runtime/core/errors.h"
#include "runtime/files/file_calls.h"
#include "runtime/core/tens.h"
#include "runtime/core/value.h"

namespace zx::ndx {

namespace {

constexpr std::uint32_t kMaxDepth = 64;
constexpr std::uint64_t kSignBit = std::uint64_t(1) << 63;

// The header block: root block, block count, key length, keys per block, key type (0 text,
// 1 number), bytes per key entry, unique flag, the key expression (NUL-ended).
constexpr std::size_t kRoot = 0;
constexpr std::size_t kBlockCount = 4;
constexpr std::size_t kKeyLength = 12;
constexpr std::size_t kMaxKeys = 14;
constexpr std::size_t kKeyType = 16;
constexpr std::size_t kGroup = 18;
constexpr std::size_t kUnique = 23;
constexpr std::size_t kExpression = 24;

}  // namespace

std::uint32_t groupLength(std::uint32_t keyLength) {
  return 8 + 4 * ((keyLength + 3) / 4);
}
std::uint16_t maxKeysFor(std::uint32_t group) {
  return std::uint16_t((kBlock - 8) / group);
}

void appendNumericKey(std::string& out, double value) {
  if (value == 0) value = 0.0;  // never -0.0
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  char s[8];
  put64(s, bits);
  out.append(s, 8);
}

std::string numericKey(double value) {
  std::string s;
  appendNumericKey(s, value);
  return s;
}

double keyNumber(std::string_view key) {
  char k[8] = {};  // a short key: its missing bytes zero
  key.copy(k, sizeof k);
  const std::uint64_t bits = u64(k);
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

Header parseHeader(const std::uint8_t* b, std::uint64_t fileSize, const std::string& name) {
  Header h;
  h.root = u32(b + kRoot);
  h.blocks = u32(b + kBlockCount);
  h.keyLength = u16(b + kKeyLength);
  h.maxKeys = u16(b + kMaxKeys);
  std::uint32_t type = u16(b + kKeyType);
  h.group = u32(b + kGroup);
  h.unique = b[kUnique] != 0;
  const char* expr = reinterpret_cast<const char*>(b + kExpression);
  h.expression.assign(expr, strnlen(expr, kBlock - kExpression));
  auto bad = [&] { throw RuntimeError(kNotAnIndex, name); };
  if (type > 1) bad();
  h.keyType = KeyType(type);
  if (h.keyLength < 1 || h.keyLength > 100) bad();
  if (h.keyType == KeyType::kNumeric && h.keyLength != 8) bad();
  if (h.group < h.keyLength + 8u || h.group > kBlock - 8) bad();
  if (h.maxKeys < 1 || 4 + std::uint64_t(h.maxKeys) * h.group > kBlock) bad();
  if (h.blocks < 2 || h.root < 1 || h.root >= h.blocks) bad();
  // The last block may be short (zero-padded by readers).
  if (fileSize <= std::uint64_t(h.blocks - 1) * kBlock) bad();
  if (h.expression.empty() || h.expression.size() == kBlock - 24) bad();
  return h;
}

namespace {

// A number key as an unsigned value in the doubles' order: the sign bit flipped for positive
// numbers, every bit for negative ones. Equal numbers give equal values (there is no -0.0 and
// no NaN among keys).
std::uint64_t ordered(const char* key) {
  const std::uint64_t bits = u64(key);
  return bits >> 63 ? ~bits : bits | kSignBit;
}

// The comparison sort, for text keys whose bytes differ in many places: the first 8 bytes as
// a big-endian number sort most keys apart cheaply.
std::vector<std::uint32_t> comparisonOrder(const Keys& keys) {
  const std::size_t n = keys.count();
  struct Item {
    std::uint64_t prefix;
    std::uint32_t pos;
  };
  std::vector<Item> v(n);
  const std::size_t len = keys.keyLength;
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view k = keys.key(i);
    std::uint64_t p = 0;
    for (std::size_t j = 0; j < 8; ++j) p = (p << 8) | (j < len ? std::uint8_t(k[j]) : 0);
    v[i] = {p, std::uint32_t(i)};
  }
  std::sort(v.begin(), v.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    if (len > 8) {
      int c = std::memcmp(keys.bytes.data() + a.pos * len + 8, keys.bytes.data() + b.pos * len + 8,
                          len - 8);
      if (c != 0) return c < 0;
    }
    return a.pos < b.pos;
  });
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = v[i].pos;
  return order;
}

constexpr std::size_t kMostRadixPasses = 10;

}  // namespace

// A stable radix sort of the positions, least significant byte first: equal keys stay in
// record order. Only the bytes that differ between keys cost a pass (a memo key of a few
// distinct words, a check number, take one to four), and it needs no more memory than two
// positions per key beside the keys themselves.
std::vector<std::uint32_t> sortedOrder(const Keys& keys) {
  const std::size_t n = keys.count();
  const bool numeric = keys.type == KeyType::kNumeric;
  const std::size_t len = keys.keyLength;
  const std::size_t digits = numeric ? 8 : len;
  const char* bytes = keys.bytes.data();
  // Digit d (0 = least significant) of key i.
  auto digit = [&](std::size_t i, std::size_t d) -> std::uint32_t {
    if (numeric) return std::uint32_t(ordered(bytes + i * 8) >> (8 * d)) & 0xFF;
    return std::uint8_t(bytes[i * len + (len - 1 - d)]);
  };
  std::vector<std::array<std::uint32_t, 256>> counts(digits);
  for (auto& c : counts) c.fill(0);
  if (numeric) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t v = ordered(bytes + i * 8);
      for (std::size_t d = 0; d < 8; ++d) ++counts[d][(v >> (8 * d)) & 0xFF];
    }
  } else {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t d = 0; d < digits; ++d) ++counts[d][digit(i, d)];
  }
  std::vector<std::size_t> passes;
  for (std::size_t d = 0; d < digits; ++d)
    if (n && *std::max_element(counts[d].begin(), counts[d].end()) != n) passes.push_back(d);
  if (passes.size() > kMostRadixPasses) return comparisonOrder(keys);
  std::vector<std::uint32_t> order(n), next(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = std::uint32_t(i);
  for (std::size_t d : passes) {
    std::array<std::uint32_t, 256> at{};
    std::uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) at[b] = sum, sum += counts[d][b];
    for (std::uint32_t pos : order) next[at[digit(pos, d)]++] = pos;
    order.swap(next);
  }
  return order;
}

// ---- scratch memory ----

// Small pages: huge ones would take fewer faults, but on a virtual machine whose host takes
// back the memory a guest frees, a huge page touched the first time after that cost about
// 7 ms (2 MiB of small pages: 1 ms); a build runs mostly in a fresh process.
void* mapScratch(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

void unmapScratch(void* at, std::size_t bytes) {
  if (at) ::munmap(at, bytes);
}

namespace {

std::size_t pageSize() {
  static const auto size = std::size_t(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

void Scratch::keep(std::size_t bytes) {
  const std::size_t page = pageSize();
  const std::size_t kept = (bytes + page - 1) / page * page;
  if (kept >= bytes_) return;
  ::munmap(static_cast<char*>(at_) + kept, bytes_ - kept);
  bytes_ = kept;
  if (kept == 0) at_ = nullptr;
}

// ---- the sorts of a build ----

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

TextKeyCounter::TextKeyCounter(std::uint32_t keyLength, std::size_t expected)
    : len_(keyLength), slots_(kSlots), ids_(expected * sizeof(std::uint16_t)) {}

namespace {

// A key's two words: one of up to 16 bytes as itself (overlapping for 8 to 16, for fewer the
// bytes in the low end), a longer one as a hash (then compared by its bytes).
template <int Kind>
void wordsOf(const char* key, std::uint32_t len, std::uint64_t& a, std::uint64_t& b) {
  a = b = 0;
  if constexpr (Kind == 0) {
    std::memcpy(&a, key, 8);
    std::memcpy(&b, key + len - 8, 8);
  } else if constexpr (Kind == 1) {
    for (std::uint32_t j = 0; j < len; ++j) a |= std::uint64_t(std::uint8_t(key[j])) << (8 * j);
  } else {
    for (std::uint32_t o = 0; o < len; o += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, key + o, std::min<std::uint32_t>(8, len - o));
      a = (a ^ w) * 0x9E3779B97F4A7C15ULL;
    }
  }
}

}  // namespace

bool TextKeyCounter::add(const char* first, std::size_t n, std::size_t stride) {
  if (n > ids_.bytes() / sizeof(std::uint16_t) - count_)
    throw std::length_error("more keys than expected");
  const bool ok = len_ > 16  ? addAll<2>(first, n, stride)
                  : len_ < 8 ? addAll<1>(first, n, stride)
                             : addAll<0>(first, n, stride);
  return ok;
}

template <int Kind>
bool TextKeyCounter::addAll(const char* key, std::size_t n, std::size_t stride) {
  const std::uint32_t len = len_;
  const Slot* const slots = slots_.data();
  auto* ids = ids_.as<std::uint16_t>() + count_;
  for (std::size_t i = 0; i < n; ++i, key += stride) {
    std::uint64_t a, b;
    wordsOf<Kind>(key, len, a, b);
    std::size_t at = std::size_t(((a ^ (b * 0x9E3779B97F4A7C15ULL)) * 0xC2B2AE3D27D4EB4FULL) >>
                                 (64 - kSlotBits));
    for (;; at = (at + 1) & (kSlots - 1)) {
      const Slot& slot = slots[at];
      if (slot.a == a && slot.b == b && slot.id != 0 &&
          (Kind != 2 ||
           std::memcmp(distinct_.data() + std::size_t(slot.id - 1) * len, key, len) == 0))
        break;
      if (slot.id == 0) {
        if (!insert(at, key, a, b)) return false;
        break;
      }
    }
    ids[i] = std::uint16_t(slots[at].id - 1);
    ++count_;
  }
  return true;
}

// A new distinct key in the free slot `at`; false when there are too many.
bool TextKeyCounter::insert(std::size_t at, const char* key, std::uint64_t a, std::uint64_t b) {
  const std::size_t distinct = distinct_.size() / len_;
  if (distinct == kMostDistinct) return false;
  distinct_.append(key, len_);
  slots_[at] = {a, b, std::uint32_t(distinct + 1)};
  return true;
}

void TextKeyCounter::sort(SortedKeys& out) {
  const std::uint32_t k = std::uint32_t(distinct_.size() / len_);
  std::vector<std::uint32_t> byKey(k), rank(k);
  for (std::uint32_t i = 0; i < k; ++i) byKey[i] = i;
  const char* d = distinct_.data();
  std::sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) {
    return std::memcmp(d + std::size_t(a) * len_, d + std::size_t(b) * len_, len_) < 0;
  });
  out.texts.clear();
  for (std::uint32_t r = 0; r < k; ++r) {
    rank[byKey[r]] = r;
    out.texts.append(d + std::size_t(byKey[r]) * len_, len_);
  }
  // A counting sort: each key's entries in record order.
  std::vector<std::uint32_t> at(k + 1, 0);
  const auto* ids = ids_.as<std::uint16_t>();
  for (std::size_t i = 0; i < count_; ++i) ++at[rank[ids[i]] + 1];
  for (std::uint32_t r = 0; r < k; ++r) at[r + 1] += at[r];
  out.entries = Scratch(count_ * sizeof(std::uint32_t));
  auto* recnos = out.entries.as<std::uint32_t>();
  for (std::size_t i = 0; i < count_; ++i) recnos[at[rank[ids[i]]]++] = std::uint32_t(i + 1);
  out.ends.assign(at.begin(), at.end() - 1);  // at[r] is now the end of key r
  out.count = count_;
  out.spare = std::move(ids_);
  out.spare.keep(kBuildPiece);
}

// ---- the bulk build ----

namespace {

// One leaf entry: no child, the record number, the key and the zeros that pad it to the
// group's length. Keys of 8 to 16 bytes (a memo) are copied as two words.
inline void putEntry(char* e, std::uint32_t recno, const char* key, std::size_t len,
                     std::size_t pad) {
  put64(e, std::uint64_t(recno) << 32);
  if (len >= 8 && len <= 16) {
    std::memcpy(e + 8, key, 8);
    std::memcpy(e + len, key + len - 8, 8);
  } else {
    std::memcpy(e + 8, key, len);
  }
  if (pad) std::memset(e + 8 + len, 0, pad);
}

// The keys of a build in the order of the leaves: leaf(i, count, ...) writes entries i to
// i + count - 1 one group after another, asked for in order.
struct OrderSource {
  const Keys& keys;
  const std::vector<std::uint32_t>& order;
  std::size_t size() const { return order.size(); }
  void leaf(std::size_t i, std::size_t count, char* e, std::uint32_t group) const {
    const std::size_t len = keys.keyLength;
    for (const std::size_t end = i + count; i < end; ++i, e += group)
      putEntry(e, keys.recno(order[i]), keys.bytes.data() + std::size_t(order[i]) * len, len,
               group - 8 - len);
  }
};

// Gives back the pages of sorted entries already written into leaves, a piece at a time:
// the system hands them out again for the index file's pages.
class Consumed {
 public:
  explicit Consumed(const Scratch& entries) : entries_(entries) {}
  void upTo(std::size_t bytes) const {
    if (bytes < done_ + kBuildPiece) return;
    const std::size_t end = bytes / pageSize() * pageSize();
    ::madvise(entries_.as<char>() + done_, end - done_, MADV_DONTNEED);
    done_ = end;
  }

 private:
  const Scratch& entries_;
  mutable std::size_t done_ = 0;
};

template <class Entry>
struct NumberSource {
  const SortedKeys& keys;
  const Entry* entries = keys.entries.as<const Entry>();
  Consumed consumed{keys.entries};
  std::uint64_t posMask = (std::uint64_t(1) << keys.posBits) - 1;
  double divisor = double(pow10(keys.decimals));
  mutable std::size_t run = 0;
  std::size_t size() const { return keys.count; }
  // The key's double as bits, from the value of its run's start: a whole number's without a
  // division.
  std::uint64_t bits(std::uint64_t runStart, Entry entry) const {
    const std::uint64_t v = runStart + (std::uint64_t(entry) >> keys.posBits);
    const double units = double(std::int64_t(v ^ kSignBit));
    return std::bit_cast<std::uint64_t>(keys.decimals ? units / divisor : units);
  }
  void leaf(std::size_t i, std::size_t count, char* e, std::uint32_t group) const {
    std::uint64_t start = keys.base + (std::uint64_t(run) << keys.lowBits);
    for (const std::size_t end = i + count; i < end; ++i, e += group) {
      while (i >= keys.ends[run]) start = keys.base + (std::uint64_t(++run) << keys.lowBits);
      const Entry entry = entries[i];
      put64(e, (std::uint64_t(entry & posMask) + 1) << 32);
      put64(e + 8, bits(start, entry));
    }
    consumed.upTo(i * sizeof(Entry));
  }
};

struct TextSource {
  const SortedKeys& keys;
  const std::uint32_t* recnos = keys.entries.as<const std::uint32_t>();
  Consumed consumed{keys.entries};
  mutable std::size_t run = 0;
  std::size_t size() const { return keys.count; }
  void leaf(std::size_t i, std::size_t count, char* e, std::uint32_t group) const {
    const std::size_t len = keys.keyLength, pad = group - 8 - len;
    for (const std::size_t end = i + count; i < end; ++i, e += group) {
      while (i >= keys.ends[run]) ++run;
      putEntry(e, recnos[i], keys.texts.data() + run * len, len, pad);
    }
    consumed.upTo(i * sizeof(std::uint32_t));
  }
};

// The tree's shape, known before its first block is written: the blocks of each level,
// leaves first (an empty table has one empty leaf), each upper level up to maxKeys + 1
// children a block.
std::vector<std::size_t> levelsOf(std::size_t n, std::uint32_t maxKeys) {
  std::vector<std::size_t> levels{std::max<std::size_t>(1, (n + maxKeys - 1) / maxKeys)};
  while (levels.back() > 1) levels.push_back((levels.back() + maxKeys) / (maxKeys + 1));
  return levels;
}

// Blocks handed out one after another in a window of up to 1 MiB (`memory` when it is large
// enough), which goes to the sink whole when it is full. A block is handed out as it was
// left: its writer fills all of it.
class BlockWindow {
 public:
  BlockWindow(const BlockSink& sink, std::size_t blocks, const Scratch& memory)
      : sink_(sink), size_(std::min(kMostBytes, blocks * kBlock)) {
    if (memory.bytes() >= size_) {
      bytes_ = memory.as<char>();
    } else {
      own_ = Scratch(size_);
      bytes_ = own_.as<char>();
    }
  }
  char* next() {
    if (used_ == size_) flush();
    char* b = bytes_ + used_;
    used_ += kBlock;
    return b;
  }
  void flush() {
    if (used_) sink_(bytes_, used_);
    used_ = 0;
  }

 private:
  static constexpr std::size_t kMostBytes = kBuildPiece;
  const BlockSink& sink_;
  std::size_t size_;
  Scratch own_;
  char* bytes_ = nullptr;
  std::size_t used_ = 0;
};

void writeHeader(char* h, std::uint32_t root, std::uint32_t blocks, KeyType type, std::uint32_t len,
                 std::string_view expression) {
  const std::uint32_t group = groupLength(len);
  std::memset(h, 0, kBlock);
  put32(h + kRoot, root);
  put32(h + kBlockCount, blocks);
  put16(h + kKeyLength, len);
  put16(h + kMaxKeys, maxKeysFor(group));
  put16(h + kKeyType, std::uint16_t(type));
  put32(h + kGroup, group);
  const std::string expr = upper(expression).substr(0, 100);
  std::memcpy(h + kExpression, expr.c_str(), expr.size() + 1);
}

// A block of a level and the leaf whose last key is the largest of its subtree.
struct Node {
  std::uint32_t block;
  std::size_t leaf;
};

// The full leaves, from block 1 on; returns their nodes, and each leaf's last key in
// `lastKeys` (the interior blocks' keys: the entries need not be read again).
template <class Source>
std::vector<Node> writeLeaves(const Source& source, std::uint32_t len, BlockWindow& out,
                              std::size_t leaves, std::string& lastKeys) {
  const std::uint32_t group = groupLength(len);
  const std::uint32_t maxKeys = maxKeysFor(group);
  const std::size_t n = source.size();
  std::vector<Node> level;
  level.reserve(leaves);
  lastKeys.assign(leaves * len, '\0');
  for (std::size_t i = 0; level.size() < leaves; i += maxKeys) {
    const std::size_t count = std::min<std::size_t>(maxKeys, n - i);
    char* b = out.next();
    put32(b, std::uint32_t(count));
    source.leaf(i, count, b + 4, group);
    char* const tail = b + 4 + count * group;
    std::memset(tail, 0, std::size_t(b + kBlock - tail));
    if (count) std::memcpy(&lastKeys[level.size() * len], tail - group + 8, len);
    level.push_back({std::uint32_t(level.size() + 1), level.size()});
  }
  return level;
}

// The interior levels above the leaves, up to the root; returns the root's block.
std::uint32_t writeInterior(const std::string& lastKeys, std::uint32_t len, BlockWindow& out,
                            std::vector<Node> level) {
  const std::uint32_t group = groupLength(len);
  const std::uint32_t maxKeys = maxKeysFor(group);
  std::uint32_t block = std::uint32_t(level.size()) + 1;
  while (level.size() > 1) {
    // Up to maxKeys + 1 children a block; the last block takes at least two.
    std::vector<std::size_t> sizes;
    for (std::size_t left = level.size(); left > 0;) {
      const std::size_t s = std::min<std::size_t>(maxKeys + 1, left);
      sizes.push_back(s);
      left -= s;
    }
    if (sizes.size() > 1 && sizes.back() == 1) --sizes[sizes.size() - 2], ++sizes.back();
    std::vector<Node> up;
    std::size_t c = 0;
    for (std::size_t s : sizes) {
      char* b = out.next();
      std::memset(b, 0, kBlock);
      put32(b, std::uint32_t(s - 1));
      for (std::size_t j = 0; j + 1 < s; ++j) {
        char* e = b + 4 + j * group;
        put32(e, level[c + j].block);
        std::memcpy(e + 8, lastKeys.data() + level[c + j].leaf * len, len);
      }
      put32(b + 4 + (s - 1) * group, level[c + s - 1].block);
      up.push_back({block++, level[c + s - 1].leaf});
      c += s;
    }
    level = std::move(up);
  }
  return level[0].block;
}

template <class Source>
void buildFrom(const Source& source, KeyType type, std::uint32_t len, std::string_view expression,
               const BlockSink& sink, const Scratch& spare = {}) {
  const std::vector<std::size_t> levels = levelsOf(source.size(), maxKeysFor(groupLength(len)));
  std::uint32_t blocks = 1;
  for (std::size_t l : levels) blocks += std::uint32_t(l);
  BlockWindow out(sink, blocks, spare);
  writeHeader(out.next(), blocks - 1, blocks, type, len, expression);  // the root comes last
  std::string lastKeys;
  std::vector<Node> leaves = writeLeaves(source, len, out, levels[0], lastKeys);
  const std::uint32_t root = writeInterior(lastKeys, len, out, std::move(leaves));
  if (root != blocks - 1) throw std::logic_error("index tree shape");
  out.flush();
}

}  // namespace

void build(const Keys& keys, const std::vector<std::uint32_t>& order, std::string_view expression,
           const BlockSink& sink) {
  buildFrom(OrderSource{keys, order}, keys.type, keys.keyLength, expression, sink);
}

void build(const SortedKeys& keys, std::string_view expression, const BlockSink& sink) {
  if (keys.type == KeyType::kCharacter)
    buildFrom(TextSource{keys}, keys.type, keys.keyLength, expression, sink, keys.spare);
  else if (keys.wide)
    buildFrom(NumberSource<std::uint64_t>{keys}, keys.type, keys.keyLength, expression, sink,
              keys.spare);
  else
    buildFrom(NumberSource<std::uint32_t>{keys}, keys.type, keys.keyLength, expression, sink,
              keys.spare);
}

std::string build(const Keys& keys, const std::vector<std::uint32_t>& order,
                  std::string_view expression) {
  std::string file;
  build(keys, order, expression,
        [&](const char* bytes, std::size_t size) { file.append(bytes, size); });
  return file;
}

// ---- Index ----

Header readHeader(const std::filesystem::path& path, const std::string& name,
                  const std::filesystem::path& inside) {
  int fd;
  do fd = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw RuntimeError(io::openErrorNumber(errno), name);
  io::checkOpenedInside(fd, path, inside, name);
  struct stat st {};
  std::string head(kBlock, '\0');
  bool ok = false;
  try {
    ok = sys::calls().fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
         io::readAt(fd, head.data(), kBlock, 0, name) == kBlock;
  } catch (...) {
    sys::calls().close(fd);
    throw;
  }
  sys::calls().close(fd);
  if (!ok) throw RuntimeError(kNotAnIndex, name);
  return parseHeader(reinterpret_cast<const std::uint8_t*>(head.data()), std::uint64_t(st.st_size),
                     name);
}

std::unique_ptr<Index> Index::openFile(const std::filesystem::path& path, std::string name,
                                       const std::filesystem::path& inside) {
  std::unique_ptr<Index> x(new Index);
  x->name_ = std::move(name);
  do x->fd_ = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (x->fd_ < 0 && errno == EINTR);
  if (x->fd_ < 0) throw RuntimeError(io::openErrorNumber(errno), x->name_);
  if (!io::openedInside(x->fd_, path, inside)) throw RuntimeError(kOutsideDrive, x->name_);
  struct stat st {};
  if (sys::calls().fstat(x->fd_, &st) != 0 || !S_ISREG(st.st_mode))
    throw RuntimeError(kNotAnIndex, x->name_);
  std::string head(kBlock, '\0');
  if (io::readAt(x->fd_, head.data(), kBlock, 0, x->name_) != kBlock)
    throw RuntimeError(kNotAnIndex, x->name_);
  x->header_ = parseHeader(reinterpret_cast<const std::uint8_t*>(head.data()),
                           std::uint64_t(st.st_size), x->name_);
  return x;
}

std::unique_ptr<Index> Index::open(const std::filesystem::path& path, std::string name,
                                   std::uint32_t records, bool builtHere,
                                   const std::filesystem::path& inside) {
  std::unique_ptr<Index> x = openFile(path, std::move(name), inside);
  if (builtHere)
    x->measure(records);
  else
    x->validate(records, nullptr);
  return x;
}

std::unique_ptr<Index> Index::openVisiting(const std::filesystem::path& path, std::string name,
                                           std::uint32_t records, const LeafVisitor& visit,
                                           const std::filesystem::path& inside) {
  std::unique_ptr<Index> x = openFile(path, std::move(name), inside);
  x->validate(records, &visit);
  return x;
}

// An index this process has just written from the table is right by construction: only its
// depth is read, down the leftmost path (the walk still checks every block it loads).
void Index::measure(std::uint32_t records) {
  std::uint32_t block = header_.root;
  std::string b;
  for (depth_ = 1;; ++depth_) {
    if (depth_ > kMaxDepth) damaged();
    load(block, b);
    if (isLeaf(b)) break;
    block = child(b, 0);
  }
  keys_ = records;
}

Index::~Index() {
  if (fd_ >= 0) sys::calls().close(fd_);
}

void Index::damaged() const {
  throw RuntimeError(kIndexDamaged, name_);
}

void Index::load(std::uint32_t block, std::string& out) const {
  if (block < 1 || block >= header_.blocks) damaged();
  // A walk through the keys in order reads the leaves one after another, as a bulk build
  // lays them out: a block that follows the one read before comes through the window too.
  const bool following = block == lastLoaded_ + 1;
  lastLoaded_ = block;
  if (following || block - ahead_.first < ahead_.count) {
    loadAhead(block, out);
  } else {
    out.assign(kBlock, '\0');
    io::readAt(fd_, out.data(), kBlock, std::uint64_t(block) * kBlock, name_);  // short: zeros
  }
  std::uint32_t n = u32(out, 0);
  bool leaf = isLeaf(out);
  if (n > header_.maxKeys || 4 + std::uint64_t(n) * header_.group + (leaf ? 0 : 4) > kBlock)
    damaged();
}

void Index::loadAhead(std::uint32_t block, std::string& out) const {
  constexpr std::uint32_t kWindowBlocks = 128;
  if (block < ahead_.first || block >= ahead_.first + ahead_.count) {
    ahead_.first = block;
    ahead_.count = std::min(kWindowBlocks, header_.blocks - block);
    ahead_.bytes.assign(std::size_t(ahead_.count) * kBlock, '\0');
    io::readAt(fd_, ahead_.bytes.data(), ahead_.bytes.size(), std::uint64_t(block) * kBlock,
               name_);  // short: zeros
  }
  out.assign(ahead_.bytes, std::size_t(block - ahead_.first) * kBlock, kBlock);
}

std::uint32_t Index::entries(const std::string& b) const {
  return u32(b, 0);
}
bool Index::isLeaf(const std::string& b) const {
  return u32(b, 4) == 0;
}
std::uint32_t Index::child(const std::string& b, std::uint32_t i) const {
  std::uint32_t c = u32(b, 4 + std::size_t(i) * header_.group);
  if (c < 1 || c >= header_.blocks) damaged();
  return c;
}
std::string_view Index::entryKey(const std::string& b, std::uint32_t i) const {
  return {b.data() + 4 + std::size_t(i) * header_.group + 8, header_.keyLength};
}
std::uint32_t Index::entryRecno(const std::string& b, std::uint32_t i) const {
  return u32(b, 4 + std::size_t(i) * header_.group + 4);
}

int Index::compare(std::string_view stored, std::string_view search) const {
  if (header_.keyType == KeyType::kNumeric) {
    double a = keyNumber(stored), b = keyNumber(search);
    return a < b ? -1 : a > b ? 1 : 0;
  }
  std::size_t n = std::min<std::size_t>(search.size(), header_.keyLength);
  return std::memcmp(stored.data(), search.data(), n);
}

// The whole tree once: every block reached once, leaves all at one depth, keys in order, each
// interior key between its child's keys and the next child's, every record exactly once.
// Keys are compared where they lie in the blocks (numbers as their doubles). Each level of the
// tree is read through a window of its own: a bulk build lays every level out in the order the
// walk visits it, so each window sweeps its level once, and a block stays where it is while
// the levels below it are read.
class Index::Check {
 public:
  Check(Index& x, std::uint32_t records, const LeafVisitor* visit)
      : x_(x),
        h_(x.header_),
        visit_(visit),
        records_(records),
        numeric_(h_.keyType == KeyType::kNumeric),
        blockSeen_(h_.blocks, false),
        recordSeen_(std::size_t(records) / 64 + 1, 0),
        last_(h_.keyLength, '\0') {}

  void run() {
    visit(h_.root, 1);
    x_.depth_ = leafDepth_;
    if (x_.keys_ != records_) x_.damaged();
  }

 private:
  static constexpr std::uint32_t kWindowBlocks = 128;
  static constexpr std::uint32_t kWindowedLevels = 8;  // deeper ones are read block by block
  struct Window {
    std::uint32_t first = 0, count = 0;
    std::unique_ptr<char[]> bytes;
  };

  // Block `block` at level `depth` (1: the root), checked as load() checks it.
  const char* read(std::uint32_t block, std::uint32_t depth) {
    if (depth > kMaxDepth || block < 1 || block >= h_.blocks || blockSeen_[block]) x_.damaged();
    blockSeen_[block] = true;
    if (windows_.size() < depth) windows_.resize(depth);
    Window& w = windows_[depth - 1];
    if (block < w.first || block >= w.first + w.count) {
      const std::uint32_t most = depth <= kWindowedLevels ? kWindowBlocks : 1;
      if (!w.bytes) w.bytes.reset(new char[std::size_t(most) * kBlock]);
      w.first = block;
      w.count = std::min(most, h_.blocks - block);
      const std::size_t want = std::size_t(w.count) * kBlock;
      const std::size_t got =
          io::readAt(x_.fd_, w.bytes.get(), want, std::uint64_t(block) * kBlock, x_.name_);
      std::memset(w.bytes.get() + got, 0, want - got);  // a short last block: zeros
    }
    const char* b = w.bytes.get() + std::size_t(block - w.first) * kBlock;
    const std::uint32_t n = u32(b);
    if (n > h_.maxKeys || 4 + std::uint64_t(n) * h_.group + (u32(b + 4) == 0 ? 0 : 4) > kBlock)
      x_.damaged();
    return b;
  }

  static double number(const char* key) {
    const std::uint64_t bits = u64(key);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // The entries of a leaf in one pass: no key NaN, none below the one before it (`previous`,
  // nullptr for the first of all), every record number in range and seen once.
  template <bool Numeric>
  void entries(const char* e, std::uint32_t n, const char* previous) {
    double before = Numeric && previous ? number(previous) : -HUGE_VAL;
    for (const char* const end = e + std::size_t(n) * h_.group; e != end; e += h_.group) {
      const char* k = e + 8;
      if constexpr (Numeric) {
        const double v = number(k);
        if (!(v >= before)) x_.damaged();  // NaN compares false
        before = v;
      } else {
        if (previous && textBelow(k, previous)) x_.damaged();
        previous = k;
      }
      const std::uint32_t r = u32(e + 4);
      if (r - 1 >= records_) x_.damaged();  // 0 wraps round
      std::uint64_t& word = recordSeen_[r / 64];
      const std::uint64_t bit = std::uint64_t(1) << (r % 64);
      if (word & bit) x_.damaged();
      word |= bit;
    }
  }
  // Byte order, eight bytes at a time: the last eight end the key (bytes found equal before
  // them compare equal again).
  bool textBelow(const char* a, const char* b) const {
    const std::size_t len = h_.keyLength;
    if (len < 8) return std::memcmp(a, b, len) < 0;
    auto below = [](const char* x, const char* y, bool& differ) {
      std::uint64_t wx, wy;
      std::memcpy(&wx, x, 8);
      std::memcpy(&wy, y, 8);
      differ = wx != wy;
      if constexpr (std::endian::native == std::endian::little)
        wx = __builtin_bswap64(wx), wy = __builtin_bswap64(wy);
      return wx < wy;
    };
    bool differ = false;
    for (std::size_t at = 0; at + 8 < len; at += 8) {
      const bool lower = below(a + at, b + at, differ);
      if (differ) return lower;
    }
    return below(a + len - 8, b + len - 8, differ);
  }
  // a < b in key order.
  bool below(const char* a, const char* b) const {
    return numeric_ ? number(a) < number(b) : textBelow(a, b);
  }

  void visit(std::uint32_t block, std::uint32_t depth) {
    const char* b = read(block, depth);
    const std::uint32_t n = u32(b);
    if (u32(b + 4) == 0) return leaf(b, n, block, depth);
    for (std::uint32_t i = 0; i <= n; ++i) {
      const char* entry = b + 4 + std::size_t(i) * h_.group;
      std::uint32_t c = u32(entry);
      if (c < 1 || c >= h_.blocks) x_.damaged();
      // The first key of child i may not be below the separator before it.
      if (i > 0) low_ = entry - h_.group + 8;
      const std::uint64_t before = x_.keys_;
      visit(c, depth + 1);
      if (x_.keys_ == before) x_.damaged();  // a subtree without keys
      // Its largest key, the last one passed, may not be above the separator after it.
      if (i < n && below(entry + 8, last_.data())) x_.damaged();
    }
  }

  void leaf(const char* b, std::uint32_t n, std::uint32_t block, std::uint32_t depth) {
    if (leafDepth_ == 0) leafDepth_ = depth;
    if (depth != leafDepth_) x_.damaged();
    if (n == 0) {
      if (!(depth == 1 && block == h_.root)) x_.damaged();
      return;
    }
    const char* const first = b + 4;
    const char* const previous = x_.keys_ > 0 ? last_.data() : nullptr;
    if (numeric_)
      entries<true>(first, n, previous);
    else
      entries<false>(first, n, previous);
    if (low_ && below(first + 8, low_)) x_.damaged();
    low_ = nullptr;
    x_.keys_ += n;
    std::memcpy(last_.data(), first + std::size_t(n - 1) * h_.group + 8, h_.keyLength);
    if (visit_) (*visit_)(LeafEntries{first, n, h_.group, h_.keyLength});
  }

  Index& x_;
  const Header& h_;
  const LeafVisitor* visit_;
  std::uint32_t records_;
  bool numeric_;
  std::vector<bool> blockSeen_;
  std::vector<std::uint64_t> recordSeen_;
  std::string last_;           // the last key passed
  const char* low_ = nullptr;  // the separator the next leaf's first key may not be below
  std::uint32_t leafDepth_ = 0;
  std::vector<Window> windows_;
};

void Index::validate(std::uint32_t records, const LeafVisitor* visit) {
  Check(*this, records, visit).run();
}

void Index::descend(std::uint32_t block, bool leftmost) {
  while (true) {
    if (stack_.size() >= depth_) damaged();
    Level l{block, 0, {}};
    load(block, l.bytes);
    bool leaf = isLeaf(l.bytes);
    std::uint32_t n = entries(l.bytes);
    if (leaf != (stack_.size() + 1 == depth_)) damaged();
    l.entry = leftmost ? 0 : (leaf ? (n ? n - 1 : 0) : n);
    stack_.push_back(std::move(l));
    if (leaf) return;
    block = child(stack_.back().bytes, stack_.back().entry);
  }
}

bool Index::first() {
  stack_.clear();
  descend(header_.root, true);
  if (entries(stack_.back().bytes) == 0) return stack_.clear(), false;
  return true;
}

bool Index::last() {
  stack_.clear();
  descend(header_.root, false);
  if (entries(stack_.back().bytes) == 0) return stack_.clear(), false;
  return true;
}

bool Index::next() {
  if (stack_.empty()) return false;
  if (stack_.back().entry + 1 < entries(stack_.back().bytes)) return ++stack_.back().entry, true;
  stack_.pop_back();
  while (!stack_.empty()) {
    Level& l = stack_.back();
    if (l.entry < entries(l.bytes)) {
      ++l.entry;
      descend(child(l.bytes, l.entry), true);
      if (entries(stack_.back().bytes) == 0) damaged();
      return true;
    }
    stack_.pop_back();
  }
  return false;
}

bool Index::prev() {
  if (stack_.empty()) return false;
  if (stack_.back().entry > 0) return --stack_.back().entry, true;
  stack_.pop_back();
  while (!stack_.empty()) {
    Level& l = stack_.back();
    if (l.entry > 0) {
      --l.entry;
      descend(child(l.bytes, l.entry), false);
      if (entries(stack_.back().bytes) == 0) damaged();
      return true;
    }
    stack_.pop_back();
  }
  return false;
}

bool Index::seekAtLeast(std::string_view key) {
  stack_.clear();
  std::uint32_t block = header_.root;
  while (true) {
    if (stack_.size() >= depth_) damaged();
    Level l{block, 0, {}};
    load(block, l.bytes);
    std::uint32_t n = entries(l.bytes);
    bool leaf = isLeaf(l.bytes);
    if (leaf != (stack_.size() + 1 == depth_)) damaged();
    std::uint32_t i = 0;
    while (i < n && compare(entryKey(l.bytes, i), key) < 0) ++i;
    if (leaf) {
      if (n == 0) return stack_.clear(), false;
      l.entry = std::min(i, n - 1);
      stack_.push_back(std::move(l));
      return i < n ? true : next();
    }
    l.entry = i;
    stack_.push_back(std::move(l));
    block = child(stack_.back().bytes, i);
  }
}

bool Index::seekEntry(std::string_view key, std::uint32_t recno) {
  if (!seekAtLeast(key)) return false;
  while (compare(this->key(), key) == 0) {
    if (this->recno() == recno) return true;
    if (!next()) break;
  }
  stack_.clear();
  return false;
}

std::uint32_t Index::recno() const {
  const Level& l = stack_.back();
  return entryRecno(l.bytes, l.entry);
}

std::uint32_t Index::recnoAhead(std::uint32_t k) const {
  if (stack_.empty()) return 0;
  const Level& l = stack_.back();
  return l.entry + k < entries(l.bytes) ? entryRecno(l.bytes, l.entry + k) : 0;
}

std::uint32_t Index::recnosAhead(std::uint32_t* out, std::uint32_t most) const {
  if (stack_.empty()) return 0;
  const Level& l = stack_.back();
  const std::uint32_t n = std::min(most, entries(l.bytes) - std::min(l.entry, entries(l.bytes)));
  const char* at = l.bytes.data() + 4 + std::size_t(l.entry) * header_.group + 4;
  for (std::uint32_t i = 0; i < n; ++i) out[i] = u32(at + std::size_t(i) * header_.group);
  return n;
}

std::string_view Index::key() const {
  const Level& l = stack_.back();
  return entryKey(l.bytes, l.entry);
}

}  // namespace zx::ndx
