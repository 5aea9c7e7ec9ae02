// The validator: the whole tree walked once and checked.

#include "runtime/files/ndx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "runtime/core/bytes.h"
#include "runtime/core/errors.h"
#include "runtime/files/file_io.h"
#include "runtime/files/ndx_shared.h"

namespace zx::ndx {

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

}  // namespace zx::ndx
