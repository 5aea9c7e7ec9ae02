// An open index: its blocks read and the cursor that walks and seeks its keys.

#include "runtime/files/ndx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "runtime/core/bytes.h"
#include "runtime/core/errors.h"
#include "runtime/files/file_calls.h"
#include "runtime/files/file_io.h"
#include "runtime/files/ndx_shared.h"

namespace zx::ndx {

// Loads a tree of fixed-size blocks from a file and keeps a cursor in it as a stack of levels,
// root at the bottom and current leaf on top. An opened index gets its header parsed first, then
// its depth, because descents check the stack's height against depth_. The moves and seeks all
// fetch blocks through load(), which bounds-checks them and serves them from two read-ahead
// windows. An empty stack means no current entry: a move that runs off either end, or a seek that
// finds nothing, leaves it so.
Header readHeader(const std::filesystem::path& path, const std::string& name,
                  const std::filesystem::path& inside) {
  int fd;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the S_ISREG test below
  // then turns such a file down.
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
    // No object owns this descriptor, so a read that throws has to close it here before the error
    // goes on.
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
  // The Index holds the descriptor from here on, so each throw below closes it through the
  // destructor as x unwinds.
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
  // The key count is taken from the caller, not counted, so `records` has to equal the number of
  // entries in the tree.
  keys_ = records;
}

Index::~Index() {
  if (fd_ >= 0) sys::calls().close(fd_);
}

void Index::damaged() const {
  throw RuntimeError(kIndexDamaged, name_);
}

void Index::load(std::uint32_t block, std::string& out) const {
  // Block 0 is the header, so it is never a tree block; this also lets a zero child mark a leaf.
  if (block < 1 || block >= header_.blocks) damaged();
  // A walk through the keys in order reads the leaves one after another, as a bulk build
  // lays them out: a block that follows the one read before comes through the window too.
  // The interior blocks it meets on the way (a bulk build puts them after the leaves, level
  // by level) come through a smaller window of their own.
  constexpr std::uint32_t kAheadBlocks = 128, kAsideBlocks = 16;
  // Compared before lastLoaded_ is overwritten on the next line; swapped, the test could never be
  // true.
  const bool following = block == lastLoaded_ + 1;
  lastLoaded_ = block;
  // The subtraction is unsigned: a block below ahead_.first wraps to a huge number and fails the
  // test, so one comparison covers both ends of the window.
  if (following || block - ahead_.first < ahead_.count)
    loadThrough(ahead_, kAheadBlocks, block, out);
  else
    loadThrough(aside_, kAsideBlocks, block, out);
  std::uint32_t n = u32(out, 0);
  bool leaf = isLeaf(out);
  // An interior block with n keys has n + 1 children, and the last child number takes 4 more
  // bytes. With 16-byte groups and n = 2 that is 4 + 32 + 4 = 40 bytes. Past this check, entry
  // offsets below n stay inside the block.
  if (n > header_.maxKeys || 4 + std::uint64_t(n) * header_.group + (leaf ? 0 : 4) > kBlock)
    damaged();
}

void Index::loadThrough(ReadAhead& window, std::uint32_t blocks, std::uint32_t block,
                        std::string& out) const {
  if (block < window.first || block >= window.first + window.count) {
    window.first = block;
    // The window stops at the last block the header counts: with 20 blocks, a miss on block 15 in
    // a 16-block window reads 5.
    window.count = std::min(blocks, header_.blocks - block);
    // The window keeps its size from read to read: only what a short read left is zeroed.
    window.bytes.resize(std::size_t(window.count) * kBlock);
    const std::size_t got = io::readAt(fd_, window.bytes.data(), window.bytes.size(),
                                       std::uint64_t(block) * kBlock, name_);
    std::fill(window.bytes.begin() + std::ptrdiff_t(got), window.bytes.end(),
              '\0');  // short: zeros
  }
  out.assign(window.bytes, std::size_t(block - window.first) * kBlock, kBlock);
}

std::uint32_t Index::entries(const std::string& b) const {
  return u32(b, 0);
}
bool Index::isLeaf(const std::string& b) const {
  return u32(b, 4) == 0;
}
// Group i starts at 4 + i * group: child number, then record number at + 4, key at + 8. In an
// interior block i may equal entries(b), which gives the last child.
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

// Text is compared over the search key's length only, so a short key matches by prefix: "AB"
// equals a stored "ABC", and an empty key equals every entry. Numeric keys are compared as
// doubles, not as bytes.
int Index::compare(std::string_view stored, std::string_view search) const {
  if (header_.keyType == KeyType::kNumeric) {
    double a = keyNumber(stored), b = keyNumber(search);
    return a < b ? -1 : a > b ? 1 : 0;
  }
  std::size_t n = std::min<std::size_t>(search.size(), header_.keyLength);
  return std::memcmp(stored.data(), search.data(), n);
}

void Index::descend(std::uint32_t block, bool leftmost) {
  while (true) {
    if (stack_.size() >= depth_) damaged();
    Level l{block, 0, {}};
    load(block, l.bytes);
    bool leaf = isLeaf(l.bytes);
    std::uint32_t n = entries(l.bytes);
    // Every leaf must lie at exactly depth_. A leaf met too early or an interior block at the
    // bottom is damage, and child numbers that form a loop end here too.
    if (leaf != (stack_.size() + 1 == depth_)) damaged();
    // Going right, an interior block takes child n, one past its last key, while a leaf takes
    // entry n - 1, or 0 when it is empty.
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

// Drops the current leaf, climbs to the nearest level with a child further right, then goes down
// that child's left edge. An empty leaf is accepted only by first() and last(), as an index
// without keys; reached from a neighbour it is damage.
bool Index::nextLeaf() {
  if (stack_.empty()) return false;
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

// `key` must not be a view obtained from this cursor's key(): clearing the stack frees the bytes
// it points to.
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
    // Stopping at the first key not less than the search picks the leftmost of equal keys. In an
    // interior block, key i is the largest under child i, so that child is the one to enter; if
    // all are smaller, i = n enters the last child.
    std::uint32_t i = 0;
    while (i < n && compare(entryKey(l.bytes, i), key) < 0) ++i;
    if (leaf) {
      if (n == 0) return stack_.clear(), false;
      // In a leaf of 10, 20, 30, a search for 25 stops at i = 2. One for 35 gives i = 3, so the
      // cursor is put on 30 and next() steps on from there.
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
  // Equal keys are walked one by one until the record number matches, so the cost grows with the
  // number of duplicates.
  while (compare(this->key(), key) == 0) {
    if (this->recno() == recno) return true;
    if (!next()) break;
  }
  stack_.clear();
  return false;
}

// Looks within the current leaf only: 0 means the leaf ends before k entries ahead, not that the
// index does.
std::uint32_t Index::recnoAhead(std::uint32_t k) const {
  if (stack_.empty()) return 0;
  const Level& l = stack_.back();
  return l.entry + k < entries(l.bytes) ? entryRecno(l.bytes, l.entry + k) : 0;
}

std::uint32_t Index::recnosAhead(std::uint32_t* out, std::uint32_t most) const {
  if (stack_.empty()) return 0;
  const Level& l = stack_.back();
  // The inner min keeps the unsigned subtraction from wrapping. At entry 7 of 10 with `most` 8,
  // three numbers are written, the current entry's first.
  const std::uint32_t n = std::min(most, entries(l.bytes) - std::min(l.entry, entries(l.bytes)));
  const char* at = l.bytes.data() + 4 + std::size_t(l.entry) * header_.group + 4;
  for (std::uint32_t i = 0; i < n; ++i) out[i] = u32(at + std::size_t(i) * header_.group);
  return n;
}

// Needs a cursor on an entry. The view points into the stack's own block, so it lasts only until
// the cursor leaves that leaf.
std::string_view Index::key() const {
  const Level& l = stack_.back();
  return entryKey(l.bytes, l.entry);
}

}  // namespace zx::ndx
