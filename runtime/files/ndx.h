// The dBASE III index file (.NDX): a B+-tree of 512-byte blocks. Bulk-built from sorted
// (key, record number) pairs; read by walking its blocks, every block checked before use.
// Knows nothing of tables or screens.
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/bytes.h"

namespace zx::ndx {

constexpr std::size_t kBlock = 512;

enum class KeyType : std::uint16_t { kCharacter = 0, kNumeric = 1 };

struct Header {
  std::uint32_t root = 1;
  std::uint32_t blocks = 2;
  std::uint16_t keyLength = 8;
  std::uint16_t maxKeys = 31;
  KeyType keyType = KeyType::kNumeric;
  std::uint32_t group = 16;
  bool unique = false;
  std::string expression;  // as stored (compare ignoring case)
};

// Group length and keys per block of a key length.
std::uint32_t groupLength(std::uint32_t keyLength);
std::uint16_t maxKeysFor(std::uint32_t group);

// Parses and checks block 0. Throws RuntimeError(kNotAnIndex) with `name`.
Header parseHeader(const std::uint8_t* block, std::uint64_t fileSize, const std::string& name);

// Reads and checks block 0 of the file at `path` (RuntimeError(kFileNotFound/kNotAnIndex)).
Header readHeader(const std::filesystem::path& path, const std::string& name,
                  const std::filesystem::path& inside = {});

// The 8 key bytes of a number (little-endian IEEE double, never -0.0).
std::string numericKey(double value);
void appendNumericKey(std::string& out, double value);  // the same 8 bytes, appended
double keyNumber(std::string_view key);

// The keys of a build: `bytes` holds count() keys of `keyLength` bytes back to back; key i
// belongs to record recnos[i], or to record i + 1 when `recnos` is empty.
struct Keys {
  KeyType type = KeyType::kNumeric;
  std::uint32_t keyLength = 8;
  std::string bytes;
  std::vector<std::uint32_t> recnos;
  std::size_t count() const { return bytes.size() / keyLength; }
  std::uint32_t recno(std::size_t i) const {
    return recnos.empty() ? std::uint32_t(i + 1) : recnos[i];
  }
  std::string_view key(std::size_t i) const { return {bytes.data() + i * keyLength, keyLength}; }
};

// Sorts by key (bytes for text, the double for numbers), equal keys by record number.
// Returns the order as positions into `keys`.
std::vector<std::uint32_t> sortedOrder(const Keys& keys);

// Scratch memory of a build, in anonymous memory of its own, given back whole when it goes;
// not initialized. Fresh memory is dear (touching a page the first time costs about as much
// as reading ten times its size of the register), so a build takes as little as it can and
// hands what one step leaves to the next.
void* mapScratch(std::size_t bytes);
void unmapScratch(void* at, std::size_t bytes);
class Scratch {
 public:
  Scratch() = default;
  explicit Scratch(std::size_t bytes) : bytes_(bytes), at_(mapScratch(bytes)) {}
  ~Scratch() { unmapScratch(at_, bytes_); }
  Scratch(Scratch&& o) noexcept
      : bytes_(std::exchange(o.bytes_, 0)), at_(std::exchange(o.at_, nullptr)) {}
  Scratch& operator=(Scratch&& o) noexcept {
    std::swap(bytes_, o.bytes_);
    std::swap(at_, o.at_);
    return *this;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  template <class T>
  T* as() const {
    return static_cast<T*>(at_);
  }
  std::size_t bytes() const { return bytes_; }
  // Gives back all but the first `bytes` (rounded up to a page), while the rest is in use:
  // freed pages just touched are what the system hands out next (to the index file's pages).
  void keep(std::size_t bytes);

 private:
  std::size_t bytes_ = 0;
  void* at_ = nullptr;
};

// The piece of the file a build hands to its sink at once, and the scratch it needs for it.
constexpr std::size_t kBuildPiece = std::size_t{1} << 20;

// The keys of a build already in order, as the sorts below leave them. The entries come in
// runs: `ends[r]` is one past the last entry of run r.
// Text keys: run r's key is the r-th of `texts` (keyLength bytes each); entry i's record
// number is entries[i] (4 bytes each).
// Number keys: entry i of run r holds its record's position (record number less one) in the
// low `posBits` bits and above them the low bits of its value: the value is
// base + (r << lowBits) + (entries[i] >> posBits), a field's units as fromUnits() gives them.
// The entries are 4 bytes each, or 8 when `wide`.
// `spare`: memory the sort no longer needs (the build writes its blocks there).
struct SortedKeys {
  KeyType type = KeyType::kNumeric;
  std::uint32_t keyLength = 8;
  std::size_t count = 0;
  std::vector<std::uint32_t> ends;
  Scratch entries;
  Scratch spare;
  std::string texts;
  std::uint64_t base = 0;
  int posBits = 0;
  int lowBits = 0;
  bool wide = false;
  int decimals = 0;
};

// The number keys of records 1..n, a field's units added in record order, sorted with equal
// keys in record order: by counting when the values span at most 12 bits, by two stable
// passes when they span up to about 24, or up to 12 bits more than an entry holds beside its
// position (the high digit puts each entry in its place, which tells that digit, and each
// place is then sorted by the low digit inside the cache, so an entry stays 4 bytes: 8 bytes
// a key in all, however many keys), else by radix passes over packed 8-byte (value, position)
// pairs (20 bytes a key).
class NumberKeySorter {
 public:
  // The units as an unsigned value in their order. Exact keys: the fields of up to 15
  // characters, whose distinct units are distinct doubles.
  static std::uint64_t fromUnits(std::int64_t units) {
    return std::uint64_t(units) ^ (std::uint64_t(1) << 63);
  }
  NumberKeySorter(std::size_t n, int decimals);
  // The values of `n` records at `first`, `first + stride`, ...: value(record).
  template <class Value>
  void add(const char* first, std::size_t n, std::size_t stride, Value value) {
    if (n > values_.bytes() / sizeof(std::uint32_t) - count_)
      throw std::length_error("more keys than expected");
    if (count_ == 0 && n > 0) anchor_ = value(first) - (std::uint64_t(1) << 31);
    // Kept as 4-byte distances from a point 2^31 below the first value; the bounds in
    // registers, not in the object the stores might reach.
    // The low digits are counted here, so that the passes need not read the values first.
    auto* to = values_.as<std::uint32_t>() + count_;
    std::uint32_t* const digits = lowDigits_.data();
    std::uint32_t lo = lo_, hi = hi_;
    std::uint64_t outside = 0;
    for (std::size_t i = 0; i < n; ++i, first += stride) {
      const std::uint64_t off = value(first) - anchor_;
      outside |= off >> 32;
      const auto v = std::uint32_t(off);
      to[i] = v;
      ++digits[v & (kDigitPlaces - 1)];
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    lo_ = lo, hi_ = hi;
    outside_ |= outside;
    count_ += n;
  }
  // False when a value lies 2^31 or more from the first: the caller then sorts otherwise.
  bool sort(SortedKeys& out);

 private:
  // The most bits a pass sorts on: 2^12 places, whose counts and write positions stay in the
  // first-level cache.
  static constexpr int kDigitBits = 12;
  static constexpr std::size_t kDigitPlaces = std::size_t(1) << kDigitBits;
  std::vector<std::uint32_t> lowDigitCounts(int bits) const;
  // The bits an entry's position takes.
  int positionBits() const { return count_ > 1 ? int(std::bit_width(count_ - 1)) : 0; }
  void count(SortedKeys& out, int span);
  void twoPasses(SortedKeys& out, int span);
  void packedPasses(SortedKeys& out, int span);
  Scratch values_;
  std::vector<std::uint32_t> lowDigits_ = std::vector<std::uint32_t>(kDigitPlaces);
  std::size_t count_ = 0;
  std::uint64_t anchor_ = 0, outside_ = 0;
  std::uint32_t lo_ = ~std::uint32_t(0), hi_ = 0;
  int decimals_;
};

// Text keys of few distinct values, counted as they come (record 1 first) and sorted by a
// counting sort: 6 bytes a key beside the distinct keys. add() returns false once there are
// more than `kMostDistinct` distinct keys: the caller then sorts otherwise.
class TextKeyCounter {
 public:
  static constexpr std::uint32_t kMostDistinct = 4096;
  explicit TextKeyCounter(std::uint32_t keyLength, std::size_t expected);
  // The keys at `first`, `first + stride`, ... (`n` of them).
  bool add(const char* first, std::size_t n, std::size_t stride);
  void sort(SortedKeys& out);

 private:
  template <int Kind>
  bool addAll(const char* key, std::size_t n, std::size_t stride);
  bool insert(std::size_t at, const char* key, std::uint64_t a, std::uint64_t b);
  // The hash table of the distinct keys: a key's two words (see add()) and 1 + its id, 0 free.
  struct Slot {
    std::uint64_t a = 0, b = 0;
    std::uint32_t id = 0;
  };
  static constexpr int kSlotBits = 13;  // twice kMostDistinct
  static constexpr std::size_t kSlots = std::size_t(1) << kSlotBits;
  std::uint32_t len_;
  std::string distinct_;
  std::vector<Slot> slots_;
  Scratch ids_;  // each record's key's id, 2 bytes
  std::size_t count_ = 0;
};

// Receives a bulk build's file in pieces of whole blocks, block 0 (the header) first.
using BlockSink = std::function<void(const char* bytes, std::size_t size)>;

// A bulk build: full leaves, interior blocks of N keys and N+1 children (the last in the extra
// pointer), each interior key the largest key of its child's subtree; blocks 1, 2, ... in
// order, the root last.
void build(const SortedKeys& keys, std::string_view expression, const BlockSink& sink);
void build(const Keys& keys, const std::vector<std::uint32_t>& order, std::string_view expression,
           const BlockSink& sink);
// The whole file of a bulk build.
std::string build(const Keys& keys, const std::vector<std::uint32_t>& order,
                  std::string_view expression);

// The entries of one leaf in key order, as the check of an index hands them on while it opens:
// entry i's key is the keyLength bytes at key(i), its record number recno(i). Valid only during
// the call that receives them.
struct LeafEntries {
  const char* first = nullptr;  // entry 0 in the block
  std::uint32_t count = 0;
  std::uint32_t group = 0;  // bytes from one entry to the next
  std::uint32_t keyLength = 0;
  const char* key(std::uint32_t i) const { return first + std::size_t(i) * group + 8; }
  std::uint32_t recno(std::uint32_t i) const {
    const auto* p = reinterpret_cast<const unsigned char*>(first + std::size_t(i) * group + 4);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
  }
};
using LeafVisitor = std::function<void(const LeafEntries&)>;

// An open index: checked whole when opened (every block once, equal depth, keys in order,
// record numbers in 1..records, as many keys as records); then read block by block through a
// cursor (a stack of block and entry). `builtHere`: the file was just written by build() from
// the table of `records` records, so the whole check is skipped.
class Index {
 public:
  // `inside`: the folder the file must lie in (RuntimeError(kOutsideDrive) otherwise).
  static std::unique_ptr<Index> open(const std::filesystem::path& path, std::string name,
                                     std::uint32_t records, bool builtHere = false,
                                     const std::filesystem::path& inside = {});
  // The same with the whole check, which hands each leaf's entries to `visit` as it passes
  // them (in key order), so that a caller reading every key needs no walk of its own. Entries
  // handed on before a damage is found are of no use: the open then throws.
  static std::unique_ptr<Index> openVisiting(const std::filesystem::path& path, std::string name,
                                             std::uint32_t records, const LeafVisitor& visit,
                                             const std::filesystem::path& inside = {});
  ~Index();
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  const Header& header() const { return header_; }
  const std::string& name() const { return name_; }
  std::uint64_t keyCount() const { return keys_; }

  // Cursor moves; false when there is no such entry (the cursor is then not positioned).
  bool first();
  bool last();
  // Inline: a walk steps through a leaf's entries by the million.
  bool next() {
    if (!stack_.empty()) {
      Level& l = stack_.back();
      if (l.entry + 1 < u32(l.bytes.data())) return ++l.entry, true;
    }
    return nextLeaf();
  }
  bool prev();
  // First entry whose key is >= `key` in key order; for text keys only the first
  // key.size() bytes are compared (a prefix search). False when every key is smaller.
  bool seekAtLeast(std::string_view key);
  // Positions on the entry of (key, recno); false when it is not there.
  bool seekEntry(std::string_view key, std::uint32_t recno);

  std::uint32_t recno() const {
    const Level& l = stack_.back();
    return u32(l.bytes.data() + 4 + std::size_t(l.entry) * header_.group + 4);
  }
  std::string_view key() const;
  // The record number `k` entries past the cursor when that entry is in the same leaf, else 0
  // (for reading ahead; the cursor does not move).
  std::uint32_t recnoAhead(std::uint32_t k) const;
  // The record numbers of the cursor's entry and those after it in its leaf, at most `most`,
  // into `out`: how many (0 without a cursor).
  std::uint32_t recnosAhead(std::uint32_t* out, std::uint32_t most) const;
  // The cursor's place in its leaf (0: the leaf's first entry).
  std::uint32_t leafEntry() const { return stack_.empty() ? 0 : stack_.back().entry; }

  // Compares a stored key with a search key (text: over the search key's length).
  int compare(std::string_view stored, std::string_view search) const;

 private:
  Index() = default;
  struct Level {
    std::uint32_t block;
    std::uint32_t entry;
    std::string bytes;  // the block
  };
  void load(std::uint32_t block, std::string& out) const;
  std::uint32_t entries(const std::string& b) const;
  bool isLeaf(const std::string& b) const;
  std::uint32_t child(const std::string& b, std::uint32_t i) const;
  std::string_view entryKey(const std::string& b, std::uint32_t i) const;
  std::uint32_t entryRecno(const std::string& b, std::uint32_t i) const;
  void descend(std::uint32_t block, bool leftmost);
  // next() past the end of a leaf.
  bool nextLeaf();
  static std::unique_ptr<Index> openFile(const std::filesystem::path& path, std::string name,
                                         const std::filesystem::path& inside);
  void validate(std::uint32_t records, const LeafVisitor* visit);
  class Check;
  void measure(std::uint32_t records);
  [[noreturn]] void damaged() const;

  int fd_ = -1;
  std::string name_;
  Header header_;
  std::uint32_t depth_ = 0;  // levels from root to leaf, leaves included
  std::uint64_t keys_ = 0;
  std::vector<Level> stack_;
  // While a walk reads leaf after leaf, blocks are read a window at a time: a bulk-built tree
  // lies in the file nearly in the order it visits them.
  struct ReadAhead {
    std::uint32_t first = 0, count = 0;
    std::string bytes;
  };
  // Block `block` from `window`, which is first filled from it (up to `blocks` blocks) when
  // it does not hold it.
  void loadThrough(ReadAhead& window, std::uint32_t blocks, std::uint32_t block,
                   std::string& out) const;
  mutable ReadAhead ahead_, aside_;
  mutable std::uint32_t lastLoaded_ = 0;
};

}  // namespace zx::ndx
