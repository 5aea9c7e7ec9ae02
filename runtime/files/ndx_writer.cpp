// The bulk build: sorted keys written as a tree, leaves first, level by level.

#include "runtime/files/ndx.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/core/bytes.h"
#include "runtime/core/tens.h"
#include "runtime/files/ndx_shared.h"

namespace zx::ndx {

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

}  // namespace zx::ndx
