#include "runtime/files/record_cache.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "runtime/core/errors.h"
#include "runtime/files/file_calls.h"
#include "runtime/files/file_io.h"

namespace zx::dbf {

namespace {

constexpr std::size_t kMappedBytes = std::size_t{4} * 1024 * 1024;

}  // namespace

RecordCache::RecordCache(int fd, std::uint32_t headerLength, std::uint32_t recordLength,
                         std::uint32_t count, std::string name)
    : fd_(fd),
      headerLength_(headerLength),
      length_(std::max<std::uint32_t>(1, recordLength)),
      count_(count),
      name_(std::move(name)) {}

RecordCache::~RecordCache() {
  unmapWindow();
}

RecordCache::RecordCache(RecordCache&& other) noexcept {
  *this = std::move(other);
}

RecordCache& RecordCache::operator=(RecordCache&& other) noexcept {
  if (this == &other) return *this;
  unmapWindow();
  moves_ = std::max(moves_, other.moves_) + 1;
  ++other.moves_;
  fd_ = other.fd_;
  headerLength_ = other.headerLength_;
  length_ = other.length_;
  count_ = other.count_;
  name_ = std::move(other.name_);
  window_ = std::move(other.window_);
  windowFirst_ = std::exchange(other.windowFirst_, 0);
  windowCount_ = std::exchange(other.windowCount_, 0);
  mapped_ = std::exchange(other.mapped_, nullptr);
  mappedLength_ = other.mappedLength_;
  mappedOffset_ = other.mappedOffset_;
  mappedFirst_ = std::exchange(other.mappedFirst_, 0);
  mappedCount_ = std::exchange(other.mappedCount_, 0);
  staging_ = std::move(other.staging_);
  std::copy(std::begin(other.staged_), std::end(other.staged_), std::begin(staged_));
  stagedCount_ = std::exchange(other.stagedCount_, 0);
  stagedNext_ = std::exchange(other.stagedNext_, 0);
  stagedHalf_ = other.stagedHalf_;
  single_ = std::move(other.single_);
  singleRecno_ = std::exchange(other.singleRecno_, 0);
  lastAsked_ = other.lastAsked_;
  oldRecno_ = std::exchange(other.oldRecno_, 0);
  oldRecord_ = std::move(other.oldRecord_);
  return *this;
}

void RecordCache::serveOld(std::uint32_t recno, std::string bytes) {
  assert(recno >= 1 && recno <= count_ && bytes.size() == length_);
  oldRecno_ = recno;
  oldRecord_ = std::move(bytes);
  windowCount_ = 0;  // copies read before now hold what the file holds
  singleRecno_ = 0;
  unstage();
}

// The old bytes of the torn record into a run of records first..first+n-1 just read.
void RecordCache::patchOld(char* into, std::uint32_t first, std::uint32_t n) const {
  if (oldRecno_ && oldRecno_ - first < n)
    std::memcpy(into + std::size_t(oldRecno_ - first) * length_, oldRecord_.data(), length_);
}

void RecordCache::readInto(char* into, std::uint32_t first, std::uint32_t n) const {
  const std::size_t size = std::size_t(n) * length_;
  const std::uint64_t at = headerLength_ + std::uint64_t(first - 1) * length_;
  // Fewer bytes than the count promises: the file was cut short.
  if (io::readAt(fd_, into, size, at, name_) != size) throw RuntimeError(kTableDamaged, name_);
  patchOld(into, first, n);
}

std::uint32_t RecordCache::perWindow() const {
  return std::max<std::uint32_t>(1, std::uint32_t(kWindowBytes / length_));
}

// Aligned windows serve moves forward and backward alike.
void RecordCache::fillWindow(std::uint32_t recno) {
  unmapWindow();  // a pass in record order has no use for it; its pages need not stay counted
  ++moves_;
  const std::uint32_t per = perWindow();
  const std::uint32_t first = (recno - 1) / per * per + 1;
  const std::uint32_t n = std::min(per, count_ - first + 1);
  windowCount_ = 0;  // a read that fails leaves no window
  if (!window_) {
    // Aligned to a cache line: the kernel copies into a buffer that starts 16 bytes past one
    // (where a large allocation starts) at a fraction of its speed.
    const std::size_t bytes = (std::size_t(per) * length_ + 63) / 64 * 64;
    window_.reset(static_cast<char*>(std::aligned_alloc(64, bytes)));
    if (!window_) throw std::bad_alloc();
  }
  readInto(window_.get(), first, n);
  windowFirst_ = first;
  windowCount_ = n;
}

void RecordCache::stage(const std::uint32_t* recnos, std::uint32_t n) {
  unstage();
  const char* from[kMostStaged];
  std::uint32_t k = 0;
  for (; k < std::min(n, kMostStaged) && recnos[k] >= 1 && recnos[k] <= count_ &&
         inMapping(recnos[k]);
       ++k) {
    staged_[k] = recnos[k];
    from[k] = mappedAt(recnos[k]);
  }
  if (k == 0) return;
  staging_.resize(std::size_t(2) * kMostStaged * length_);
  stagedHalf_ ^= 1;
  k = std::uint32_t(io::copyRunFromMapping(stagedAt(0), from, k, length_));
  for (std::uint32_t i = 0; i < k; ++i)
    if (staged_[i] == oldRecno_) std::memcpy(stagedAt(i), oldRecord_.data(), length_);
  stagedCount_ = k;
}

void RecordCache::unmapWindow() {
  if (mapped_) {
    sys::calls().munmap(mapped_, mappedLength_);
    ++moves_;
  }
  mapped_ = nullptr;
  mappedCount_ = 0;
}

// Maps the aligned window of records around `recno`, its pages populated in one call; false
// when the system refuses (the caller then reads into the window instead).
bool RecordCache::mapWindow(std::uint32_t recno) {
  unmapWindow();
  const std::uint32_t per = std::max<std::uint32_t>(1, std::uint32_t(kMappedBytes / length_));
  const std::uint32_t first = (recno - 1) / per * per + 1;
  const std::uint32_t n = std::min(per, count_ - first + 1);
  const std::uint64_t start = headerLength_ + std::uint64_t(first - 1) * length_;
  const std::uint64_t end = start + std::uint64_t(n) * length_;
  static const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
  const std::uint64_t at = start / page * page;
  // A mapping past the file's end would fault on first touch: a file cut short (by a program
  // that ignores the lock) is read the ordinary way, which reports it as damage.
  struct stat st {};
  if (sys::calls().fstat(fd_, &st) != 0 || std::uint64_t(st.st_size) < end) return false;
  void* p = sys::calls().mmap(nullptr, std::size_t(end - at), PROT_READ, MAP_SHARED | MAP_POPULATE,
                              fd_, off_t(at));
  if (p == MAP_FAILED) return false;
  mapped_ = static_cast<char*>(p);
  mappedLength_ = std::size_t(end - at);
  mappedOffset_ = at;
  mappedFirst_ = first;
  mappedCount_ = n;
  return true;
}

// Copied out under a guard: a file cut short under the mapping is damage, never a crash.
const char* RecordCache::fromMapping(std::uint32_t recno) {
  if (recno == oldRecno_) return oldRecord_.data();
  singleRecno_ = 0;
  ++moves_;
  single_.resize(length_);
  if (!io::copyFromMapping(single_.data(), mappedAt(recno), length_)) {
    unmapWindow();
    throw RuntimeError(kTableDamaged, name_);
  }
  singleRecno_ = recno;
  return single_.data();
}

const char* RecordCache::alone(std::uint32_t recno) {
  if (singleRecno_ != recno) {
    singleRecno_ = 0;
    ++moves_;
    single_.resize(length_);
    readInto(single_.data(), recno, 1);
    singleRecno_ = recno;
  }
  return single_.data();
}

const char* RecordCache::missed(std::uint32_t recno, std::uint32_t asked, bool nearby) {
  assert(recno >= 1 && recno <= count_);
  if (!nearby && inMapping(recno)) return fromMapping(recno);
  const std::uint32_t distance = recno > asked ? recno - asked : asked - recno;
  const bool near = distance < perWindow();
  if (!nearby && near && mapWindow(recno)) return fromMapping(recno);
  if (!nearby && !near) return alone(recno);
  fillWindow(recno);
  return window_.get() + std::size_t(recno - windowFirst_) * length_;
}

const char* RecordCache::records(std::uint32_t first, std::uint32_t& n) {
  const char* p = record(first, true);
  n = windowFirst_ + windowCount_ - first;
  return p;
}

void RecordCache::put(std::uint32_t recno, std::string_view bytes) {
  assert(recno >= 1 && recno <= count_ + 1 && bytes.size() >= length_);
  if (recno == oldRecno_) oldRecno_ = 0;
  if (recno == count_ + 1) {
    ++count_;
    const std::uint32_t per = perWindow();
    if (windowCount_ && windowFirst_ + windowCount_ == recno && windowCount_ < per &&
        (windowFirst_ - 1) % per == 0)
      ++windowCount_;
  }
  if (inWindow(recno))
    std::memcpy(window_.get() + std::size_t(recno - windowFirst_) * length_, bytes.data(), length_);
  if (singleRecno_ == recno) single_.assign(bytes.data(), length_);
  for (std::uint32_t i = 0; i < stagedCount_; ++i)
    if (staged_[i] == recno) std::memcpy(stagedAt(i), bytes.data(), length_);
  // The mapping is the file's own pages: the write is there already.
  assert(holds(recno, bytes));
}

void RecordCache::drop(std::uint32_t recno) {
  if (recno == oldRecno_) oldRecno_ = 0;
  if (inWindow(recno)) windowCount_ = 0;
  if (singleRecno_ == recno) singleRecno_ = 0;
  unstage();
  ++moves_;
}

bool RecordCache::holds(std::uint32_t recno, std::string_view bytes) const {
  const std::string_view want = bytes.substr(0, length_);
  if (oldRecno_ == recno) return oldRecord_ == want;
  if (windowCount_ && windowFirst_ + windowCount_ - 1 > count_) return false;
  if (mappedCount_ && mappedFirst_ + mappedCount_ - 1 > count_) return false;
  if (inWindow(recno) &&
      std::string_view(window_.get() + std::size_t(recno - windowFirst_) * length_, length_) !=
          want)
    return false;
  if (inMapping(recno)) {
    std::string mapped(length_, '\0');
    if (!io::copyFromMapping(mapped.data(), mappedAt(recno), length_) || mapped != want)
      return false;
  }
  for (std::uint32_t i = 0; i < stagedCount_; ++i)
    if (staged_[i] == recno &&
        std::string_view(staging_.data() + (std::size_t(stagedHalf_) * kMostStaged + i) * length_,
                         length_) != want)
      return false;
  return singleRecno_ != recno || single_ == want;
}

}  // namespace zx::dbf
