// The copies of a table file's records kept for reading, and the one rule that keeps them
// true. Three copies: a window of records read at once for moves in record order, a mapped
// window for moves in index order that sweep the file, and the last record read alone; besides
// them, the old bytes of a torn record, served in place of what the file holds. A record
// written or appended is put(): every copy that holds it gets the new bytes. A write that
// failed is dropped(): no copy of it stays. Knows records by number and length only, nothing of
// fields; every read goes through the file seam, errors are RuntimeErrors naming the file.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace zx::dbf {

class RecordCache {
 public:
  // The records of the file open as `fd`: `count` records of `recordLength` bytes from
  // `headerLength` on. `name` is the file's name in errors.
  RecordCache(int fd, std::uint32_t headerLength, std::uint32_t recordLength, std::uint32_t count,
              std::string name);
  RecordCache() = default;
  ~RecordCache();
  RecordCache(const RecordCache&) = delete;
  RecordCache& operator=(const RecordCache&) = delete;
  RecordCache(RecordCache&& other) noexcept;
  RecordCache& operator=(RecordCache&& other) noexcept;

  std::uint32_t count() const { return count_; }
  // The window's size: the records read at once for moves in record order.
  static constexpr std::size_t kWindowBytes = std::size_t{128} * 1024;

  // Record `recno` (1..count) is served as `bytes` (the record's length) whatever the file
  // holds, until it is put() or dropped(): the old record of a rewrite a power cut tore.
  void serveOld(std::uint32_t recno, std::string bytes);

  // The bytes of record `recno` (1..count), valid until the next call. `nearby`: the records
  // around it are likely next (moves in record order), so the window of them is read at once.
  // Otherwise (moves in index order) a record near the one asked for before comes through the
  // mapped window, or the window when the file cannot be mapped; a lone record is read alone.
  const char* record(std::uint32_t recno, bool nearby) {
    const std::uint32_t asked = lastAsked_;
    lastAsked_ = recno;
    if (recno - windowFirst_ < windowCount_)
      return window_.get() + std::size_t(recno - windowFirst_) * length_;
    if (stagedNext(recno)) return stagedAt(stagedNext_++);
    return missed(recno, asked, nearby);
  }
  // Records first, first+1, ... as they lie in the window: `n` receives how many (at least 1).
  const char* records(std::uint32_t first, std::uint32_t& n);
  // A hint that `recno` is asked for soon: its bytes are fetched into the processor's cache
  // when the mapped window holds them. Reads nothing, fails never.
  void prefetch(std::uint32_t recno) const {
    if (!inMapping(recno)) return;
    const char* p = mappedAt(recno);
    __builtin_prefetch(p);
    __builtin_prefetch(p + length_ - 1);
  }
  // The records a walk in index order asks for next, in that order: those of them the mapped
  // window holds, from the first on, are copied out now under one guard, and record() serves
  // each when it is asked for in turn. A copy cut short by the file's end stops the run there
  // (the record asked for then reports the damage). At most kMostStaged.
  static constexpr std::uint32_t kMostStaged = 16;
  void stage(const std::uint32_t* recnos, std::uint32_t n);
  // Whether `recno` is the staged record to be asked for next.
  bool stagedNext(std::uint32_t recno) const {
    return stagedNext_ < stagedCount_ && staged_[stagedNext_] == recno;
  }
  // Records first..first+n-1 read from the file into `into` in one read, as served.
  void readInto(char* into, std::uint32_t first, std::uint32_t n) const;

  // Record `recno` now holds `bytes` in the file: written (recno <= count) or appended
  // (recno == count + 1, which counts it). Every copy that holds it gets the new bytes; the
  // window takes an appended record that follows it within its span.
  void put(std::uint32_t recno, std::string_view bytes);
  // A write of `recno` failed: what the file holds there is not known, so no copy of it stays.
  void drop(std::uint32_t recno);

  // Whether every copy that holds `recno` holds `bytes` (what put() leaves), and the copies lie
  // within the counted records.
  bool holds(std::uint32_t recno, std::string_view bytes) const;

  // How many times a copy moved or took other records (the window read again, the mapping let
  // go, the lone record replaced, a copy dropped): bytes record() gave stay valid while this
  // stays the same. (Staged runs take turns in two halves, so a staged record stays valid
  // while the next run is staged.)
  std::uint64_t moves() const { return moves_; }

 private:
  const char* missed(std::uint32_t recno, std::uint32_t asked, bool nearby);
  const char* fromMapping(std::uint32_t recno);
  const char* alone(std::uint32_t recno);
  std::uint32_t perWindow() const;
  void fillWindow(std::uint32_t recno);
  bool mapWindow(std::uint32_t recno);
  void unmapWindow();
  const char* mappedAt(std::uint32_t recno) const {
    return mapped_ + (headerLength_ + std::uint64_t(recno - 1) * length_ - mappedOffset_);
  }
  void patchOld(char* into, std::uint32_t first, std::uint32_t n) const;
  bool inWindow(std::uint32_t recno) const { return recno - windowFirst_ < windowCount_; }
  bool inMapping(std::uint32_t recno) const { return recno - mappedFirst_ < mappedCount_; }

  int fd_ = -1;
  std::uint32_t headerLength_ = 0, length_ = 1, count_ = 0;
  std::uint64_t moves_ = 0;
  std::string name_;

  // The window read together, cache-line aligned and of one fixed size: memory stays flat.
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> window_;
  std::uint32_t windowFirst_ = 0, windowCount_ = 0;
  // Moves in index order over a few distinct keys sweep the file once per key; copying every
  // record of each sweep would cost the file's bytes many times over, so those moves read
  // through a small mapped window of the file instead, which touches only the records asked
  // for. Shared with the file, it sees every write at once; it covers counted records only.
  char* mapped_ = nullptr;
  std::size_t mappedLength_ = 0;
  std::uint64_t mappedOffset_ = 0;  // the file offset of mapped_
  std::uint32_t mappedFirst_ = 0, mappedCount_ = 0;
  // The records stage() copied, in the order they are to be asked for; the next at stagedNext_.
  // Two halves taken in turn, so the record served last from one stays as it was while the
  // next run is copied into the other.
  std::string staging_;
  std::uint32_t staged_[kMostStaged] = {};
  std::uint32_t stagedCount_ = 0, stagedNext_ = 0, stagedHalf_ = 0;
  void unstage() { stagedCount_ = stagedNext_ = 0; }
  char* stagedAt(std::uint32_t i) {
    return staging_.data() + (std::size_t(stagedHalf_) * kMostStaged + i) * length_;
  }
  // The last record read alone (or copied out of the mapping), and the record asked for before.
  std::string single_;
  std::uint32_t singleRecno_ = 0, lastAsked_ = 0;
  // The torn record's old bytes (0: none).
  std::uint32_t oldRecno_ = 0;
  std::string oldRecord_;
};

// A record's bytes as a RecordCache gave them, kept across calls (the work area's current
// record): a debug build checks at each use that the cache has not moved them since, so a use
// after the copies moved fails where it happens instead of reading another record's bytes.
// Bytes of the holder's own (not the cache's) are never checked.
class CachedRecord {
 public:
  CachedRecord() = default;
  CachedRecord(const char* own) : bytes_(own) {}  // NOLINT(google-explicit-constructor)
  CachedRecord(const char* bytes, const RecordCache& from)
      : bytes_(bytes), from_(&from), moves_(from.moves()) {}
  const char* get() const {
    assert(from_ == nullptr || from_->moves() == moves_);
    return bytes_;
  }
  operator const char*() const { return get(); }  // NOLINT(google-explicit-constructor)

 private:
  const char* bytes_ = nullptr;
  [[maybe_unused]] const RecordCache* from_ = nullptr;  // read by the assert only
  [[maybe_unused]] std::uint64_t moves_ = 0;
};

}  // namespace zx::dbf
