#include "runtime/files/ndx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <memory>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "runtime/core/bytes.h"
#include "runtime/files/file_io.h"
#include "runtime/core/errors.h"
#include "runtime/files/file_calls.h"
#include "runtime/core/value.h"

namespace zx::ndx {

namespace {

constexpr std::uint32_t kMaxDepth = 64;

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
  return bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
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

namespace {

// The keys of a build in the order of the leaves: the i-th key's bytes (valid until the next
// call) and record number.
struct OrderSource {
  const Keys& keys;
  const std::vector<std::uint32_t>& order;
  std::size_t size() const { return order.size(); }
  const char* key(std::size_t i) const {
    return keys.bytes.data() + std::size_t(order[i]) * keys.keyLength;
  }
  std::uint32_t recno(std::size_t i) const { return keys.recno(order[i]); }
};

struct SortedSource {
  const SortedKeys& keys;
  mutable char number[8] = {};
  mutable std::size_t run = 0;  // the run of equal text keys the last entry asked for was in
  std::size_t size() const { return keys.recnos.size(); }
  const char* key(std::size_t i) const {
    if (keys.type == KeyType::kNumeric) {
      const std::uint64_t o = keys.numbers[i];
      const std::uint64_t bits = o >> 63 ? o & ~(std::uint64_t(1) << 63) : ~o;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(number, &bits, 8);
      } else {
        for (int b = 0; b < 8; ++b) number[b] = char((bits >> (8 * b)) & 0xFF);
      }
      return number;
    }
    // Entries are mostly asked for in order: the run of the one before, or the next.
    const std::vector<std::uint32_t>& ends = keys.ends;
    if (!(run < ends.size() && i < ends[run] && (run == 0 || i >= ends[run - 1])))
      run =
          std::size_t(std::upper_bound(ends.begin(), ends.end(), std::uint32_t(i)) - ends.begin());
    return keys.texts.data() + run * keys.keyLength;
  }
  std::uint32_t recno(std::size_t i) const { return keys.recnos[i]; }
};

template <class Source>
std::string buildFrom(const Source& source, KeyType type, std::uint32_t len,
                      std::string_view expression,
                      const std::function<void(const char* block)>& emit) {
  const std::uint32_t group = groupLength(len);
  const std::uint32_t maxKeys = maxKeysFor(group);
  const std::size_t n = source.size();
  std::uint32_t blocks = 1;
  std::string b(kBlock, '\0');
  auto flush = [&] {
    emit(b.data());
    std::memset(b.data(), 0, kBlock);
    return blocks++;
  };
  struct Node {
    std::uint32_t block;
    std::size_t maxKey;  // entry (in order) of the largest key of the subtree
  };
  std::vector<Node> level;
  // Leaves, full; an empty table has one empty leaf.
  for (std::size_t i = 0; i < n || level.empty(); i += maxKeys) {
    std::size_t count = std::min<std::size_t>(maxKeys, n - i);
    put32(&b[0], std::uint32_t(count));
    for (std::size_t j = 0; j < count; ++j) {
      char* e = &b[4 + j * group];
      put32(e + 4, source.recno(i + j));
      std::memcpy(e + 8, source.key(i + j), len);
    }
    std::size_t maxKey = count ? i + count - 1 : 0;
    level.push_back({flush(), maxKey});
    if (n == 0) break;
  }
  // Upper levels: up to maxKeys + 1 children per block; the last block takes at least two.
  while (level.size() > 1) {
    std::vector<std::size_t> sizes;
    for (std::size_t left = level.size(); left > 0;) {
      std::size_t s = std::min<std::size_t>(maxKeys + 1, left);
      sizes.push_back(s);
      left -= s;
    }
    if (sizes.size() > 1 && sizes.back() == 1) --sizes[sizes.size() - 2], ++sizes.back();
    std::vector<Node> up;
    std::size_t c = 0;
    for (std::size_t s : sizes) {
      put32(&b[0], std::uint32_t(s - 1));
      for (std::size_t j = 0; j + 1 < s; ++j) {
        char* e = &b[4 + j * group];
        put32(e, level[c + j].block);
        std::memcpy(e + 8, source.key(level[c + j].maxKey), len);
      }
      put32(&b[4 + (s - 1) * group], level[c + s - 1].block);
      std::size_t maxKey = level[c + s - 1].maxKey;
      up.push_back({flush(), maxKey});
      c += s;
    }
    level = std::move(up);
  }
  std::string h(kBlock, '\0');
  put32(&h[kRoot], level[0].block);
  put32(&h[kBlockCount], blocks);
  put16(&h[kKeyLength], len);
  put16(&h[kMaxKeys], maxKeys);
  put16(&h[kKeyType], std::uint16_t(type));
  put32(&h[kGroup], group);
  std::string expr = upper(expression).substr(0, 100);
  std::memcpy(&h[kExpression], expr.data(), expr.size());
  return h;
}

}  // namespace

std::string build(const Keys& keys, const std::vector<std::uint32_t>& order,
                  std::string_view expression, const std::function<void(const char* block)>& emit) {
  return buildFrom(OrderSource{keys, order}, keys.type, keys.keyLength, expression, emit);
}

std::string build(const SortedKeys& keys, std::string_view expression,
                  const std::function<void(const char* block)>& emit) {
  return buildFrom(SortedSource{keys}, keys.type, keys.keyLength, expression, emit);
}

std::uint64_t orderedNumber(double value) {
  if (value == 0) value = 0.0;  // never -0.0
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  return bits >> 63 ? ~bits : bits | (std::uint64_t(1) << 63);
}

bool sortNumbers(std::vector<std::uint64_t>& numbers, SortedKeys& out) {
  const std::size_t n = numbers.size();
  std::uint64_t all = ~std::uint64_t(0), any = 0;
  for (std::uint64_t v : numbers) all &= v, any |= v;
  // Only the bits that differ between keys are sorted on; the others are the same in all.
  const std::uint64_t differ = all ^ any;
  const int low = differ ? __builtin_ctzll(differ) : 0;
  const int span = differ ? 64 - __builtin_clzll(differ) - low : 0;
  if (span > 32) return false;
  const std::uint64_t field = span ? ((std::uint64_t(1) << span) - 1) : 0;
  // Packed pairs: the differing bits above, the position below.
  std::array<std::array<std::uint32_t, 256>, 4> counts{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t item = ((numbers[i] >> low) & field) << 32 | i;
    numbers[i] = item;
    for (int d = 0; d < 4; ++d) ++counts[d][(item >> (32 + 8 * d)) & 0xFF];
  }
  {
    // Each pass reads the pairs in order and writes them in order into 256 places.
    std::unique_ptr<std::uint64_t[]> other;
    std::uint64_t* from = numbers.data();
    for (int d = 0; d < 4; ++d) {
      if (n == 0 || *std::max_element(counts[d].begin(), counts[d].end()) == n) continue;
      if (!other) other = std::make_unique_for_overwrite<std::uint64_t[]>(n);
      std::uint64_t* to = from == numbers.data() ? other.get() : numbers.data();
      std::array<std::uint32_t, 256> at{};
      std::uint32_t sum = 0;
      for (int b = 0; b < 256; ++b) at[b] = sum, sum += counts[d][b];
      for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t item = from[i];
        to[at[(item >> (32 + 8 * d)) & 0xFF]++] = item;
      }
      from = to;
    }
    if (from != numbers.data()) std::memcpy(numbers.data(), from, n * sizeof *from);
  }
  out.recnos.clear();
  out.recnos.reserve(n);
  const std::uint64_t same = all & ~(field << low);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t item = numbers[i];
    out.recnos.push_back(std::uint32_t(item) + 1);
    numbers[i] = same | ((item >> 32) & field) << low;
  }
  out.numbers = std::move(numbers);
  return true;
}

TextKeyCounter::TextKeyCounter(std::uint32_t keyLength, std::size_t expected)
    : len_(keyLength), slots_(std::size_t{2} * kMostDistinct, 0) {
  ids_.reserve(expected);
}

bool TextKeyCounter::add(const char* key) {
  // A key of up to 16 bytes as two words (overlapping for less than 16), compared as such.
  std::uint64_t a = 0, b = 0;
  const bool short16 = len_ <= 16;
  if (short16) {
    if (len_ >= 8) {
      std::memcpy(&a, key, 8);
      std::memcpy(&b, key + len_ - 8, 8);
    } else {
      std::memcpy(&a, key, len_);
    }
  }
  auto same = [&](std::uint32_t id) {
    return short16 ? words_[id].first == a && words_[id].second == b
                   : std::memcmp(distinct_.data() + std::size_t(id) * len_, key, len_) == 0;
  };
  // The last key first: a register repeats its memos.
  if (!words_.empty() && same(last_)) {
    ids_.push_back(std::uint16_t(last_));
    return true;
  }
  std::uint64_t h = 0;
  if (short16) {
    h = (a ^ (b * 0x9E3779B97F4A7C15ULL)) * 0xC2B2AE3D27D4EB4FULL;
  } else {
    for (std::uint32_t o = 0; o < len_; o += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, key + o, std::min<std::uint32_t>(8, len_ - o));
      h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
    }
  }
  h ^= h >> 29;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = h & mask;; i = (i + 1) & mask) {
    const std::uint32_t slot = slots_[i];
    if (slot == 0) {
      const std::uint32_t id = std::uint32_t(words_.size());
      if (id == kMostDistinct) return false;
      distinct_.append(key, len_);
      words_.emplace_back(a, b);
      slots_[i] = id + 1;
      last_ = id;
      break;
    }
    if (same(slot - 1)) {
      last_ = slot - 1;
      break;
    }
  }
  ids_.push_back(std::uint16_t(last_));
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
  for (std::uint16_t id : ids_) ++at[rank[id] + 1];
  for (std::uint32_t r = 0; r < k; ++r) at[r + 1] += at[r];
  out.recnos.resize(ids_.size());
  for (std::size_t i = 0; i < ids_.size(); ++i)
    out.recnos[at[rank[ids_[i]]]++] = std::uint32_t(i + 1);
  out.ends.assign(at.begin(), at.end() - 1);  // at[r] is now the end of key r
  ids_.clear();
  ids_.shrink_to_fit();
}

std::string build(const Keys& keys, const std::vector<std::uint32_t>& order,
                  std::string_view expression) {
  std::string file(kBlock, '\0');
  std::string header =
      build(keys, order, expression, [&](const char* block) { file.append(block, kBlock); });
  file.replace(0, kBlock, header);
  return file;
}

// ---- Index ----

Header readHeader(const std::filesystem::path& path, const std::string& name,
                  const std::filesystem::path& inside) {
  int fd;
  do fd = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw RuntimeError(errno == ENOENT ? kFileNotFound : kIoError, name);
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

std::unique_ptr<Index> Index::open(const std::filesystem::path& path, std::string name,
                                   std::uint32_t records, bool builtHere,
                                   const std::filesystem::path& inside) {
  std::unique_ptr<Index> x(new Index);
  x->name_ = std::move(name);
  do x->fd_ = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (x->fd_ < 0 && errno == EINTR);
  if (x->fd_ < 0) throw RuntimeError(errno == ENOENT ? kFileNotFound : kIoError, x->name_);
  if (!io::openedInside(x->fd_, path, inside)) throw RuntimeError(kOutsideDrive, x->name_);
  struct stat st {};
  if (sys::calls().fstat(x->fd_, &st) != 0 || !S_ISREG(st.st_mode))
    throw RuntimeError(kNotAnIndex, x->name_);
  std::string head(kBlock, '\0');
  if (io::readAt(x->fd_, head.data(), kBlock, 0, x->name_) != kBlock)
    throw RuntimeError(kNotAnIndex, x->name_);
  x->header_ = parseHeader(reinterpret_cast<const std::uint8_t*>(head.data()),
                           std::uint64_t(st.st_size), x->name_);
  if (builtHere)
    x->measure(records);
  else
    x->validate(records);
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
  if (ahead_.on || following || block - ahead_.first < ahead_.count) {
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
void Index::validate(std::uint32_t records) {
  std::vector<bool> seen(header_.blocks, false);
  std::vector<bool> recordSeen(std::size_t(records) + 1, false);
  std::string lastKey;
  bool haveLast = false;
  std::uint32_t leafDepth = 0;
  struct Walk {
    Index& x;
    std::vector<bool>& seen;
    std::vector<bool>& recordSeen;
    std::string& lastKey;
    bool& haveLast;
    std::uint32_t& leafDepth;
    std::uint32_t records;
    bool numeric;
    std::string lowBound{};
    bool haveLow = false;
    // Returns the largest key of the subtree (empty for an empty leaf).
    std::string visit(std::uint32_t block, std::uint32_t depth) {
      if (depth > kMaxDepth || block < 1 || block >= x.header_.blocks || seen[block]) x.damaged();
      seen[block] = true;
      std::string b;
      x.load(block, b);
      std::uint32_t n = x.entries(b);
      if (x.isLeaf(b)) {
        if (leafDepth == 0) leafDepth = depth;
        if (depth != leafDepth) x.damaged();
        if (n == 0 && !(depth == 1 && block == x.header_.root)) x.damaged();
        for (std::uint32_t i = 0; i < n; ++i) {
          std::string_view k = x.entryKey(b, i);
          if (numeric && std::isnan(keyNumber(k))) x.damaged();
          if (haveLast && x.compare(k, lastKey) < 0) x.damaged();
          if (haveLow && x.compare(k, lowBound) < 0) x.damaged();
          haveLow = false;
          std::uint32_t r = x.entryRecno(b, i);
          if (r < 1 || r > records || recordSeen[r]) x.damaged();
          recordSeen[r] = true;
          lastKey.assign(k);
          haveLast = true;
          ++x.keys_;
        }
        return n ? std::string(x.entryKey(b, n - 1)) : std::string();
      }
      std::string max;
      for (std::uint32_t i = 0; i <= n; ++i) {
        std::uint32_t c = x.child(b, i);
        // The first key of child i may not be below the separator before it.
        if (i > 0) lowBound.assign(x.entryKey(b, i - 1)), haveLow = true;
        std::string childMax = visit(c, depth + 1);
        if (childMax.empty()) x.damaged();
        if (i < n && x.compare(childMax, x.entryKey(b, i)) > 0) x.damaged();
        max = std::move(childMax);
      }
      return max;
    }
  } walk{*this,    seen,      recordSeen, lastKey,
         haveLast, leafDepth, records,    header_.keyType == KeyType::kNumeric};
  ahead_.on = true;
  struct AheadOff {
    ReadAhead& a;
    ~AheadOff() { a = ReadAhead{}; }
  } off{ahead_};
  walk.visit(header_.root, 1);
  depth_ = leafDepth;
  if (keys_ != records) damaged();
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

std::string_view Index::key() const {
  const Level& l = stack_.back();
  return entryKey(l.bytes, l.entry);
}

}  // namespace zx::ndx
