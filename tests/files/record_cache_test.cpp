// The record cache: whatever the order of reads, writes and appends, it serves what the file
// holds (or a torn record's old bytes), through its window, its mapping and its single copy.
#include "runtime/files/record_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/errors.h"

namespace zx::dbf {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kHeader = 97;  // odd on purpose: records do not start on a page
constexpr std::uint32_t kLength = 50;

// A file of `count` records, each its number spelled out, and the model of what it holds.
struct File {
  fs::path dir, path;
  int fd = -1;
  std::vector<std::string> records;  // records[r - 1]

  explicit File(std::uint32_t count) {
    std::string t = (fs::temp_directory_path() / "zxcache-XXXXXX").string();
    dir = ::mkdtemp(t.data());
    path = dir / "T.DBF";
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    std::string bytes(kHeader, 'H');
    for (std::uint32_t r = 1; r <= count; ++r) records.push_back(text(r, 0));
    for (const auto& r : records) bytes += r;
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  }
  ~File() {
    ::close(fd);
    fs::remove_all(dir);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static std::string text(std::uint32_t recno, int version) {
    std::string s = "record " + std::to_string(recno) + " version " + std::to_string(version);
    s.resize(kLength, '.');
    return s;
  }
  RecordCache cache() const {
    return RecordCache(fd, kHeader, kLength, std::uint32_t(records.size()), "T.DBF");
  }
  // What a table's write does to the file: the bytes in place (recno <= count) or after the
  // last record.
  void store(std::uint32_t recno, const std::string& bytes) {
    const off_t at = off_t(kHeader + std::uint64_t(recno - 1) * kLength);
    ASSERT_EQ(::pwrite(fd, bytes.data(), kLength, at), ssize_t(kLength));
    if (recno > records.size())
      records.push_back(bytes);
    else
      records[recno - 1] = bytes;
  }
};

std::string at(const char* p) {
  return {p, kLength};
}

// Passes in record order, moves in index order near and far, rewrites and appends, in a
// random mix: every record read is what the file holds, and every copy agrees after a put.
TEST(RecordCache, ServesWhatTheFileHoldsThroughEveryMixOfReadsAndWrites) {
  File f(9000);  // the window holds 2621 records, the mapping all of them
  RecordCache cache = f.cache();
  std::mt19937 engine(21);
  auto random = [&] { return std::uint32_t(engine()); };
  std::uint32_t current = 1;
  for (int step = 0; step < 20000; ++step) {
    const auto count = std::uint32_t(f.records.size());
    const unsigned kind = random() % 100;
    if (kind < 8) {  // a rewrite, often of the record just read
      const std::uint32_t r = kind < 4 ? current : 1 + random() % count;
      f.store(r, File::text(r, step));
      cache.put(r, f.records[r - 1]);
      ASSERT_TRUE(cache.holds(r, f.records[r - 1])) << "step " << step;
      continue;
    }
    if (kind < 10) {  // an append
      f.store(count + 1, File::text(count + 1, step));
      cache.put(count + 1, f.records.back());
      ASSERT_EQ(cache.count(), count + 1);
      ASSERT_TRUE(cache.holds(count + 1, f.records.back())) << "step " << step;
      current = count + 1;
      continue;
    }
    if (kind < 50)
      current = current % count + 1;  // the next record
    else if (kind < 60)
      current = current > 1 ? current - 1 : count;  // the one before
    else if (kind < 85)
      current = std::min(count, current + random() % 300);  // near, as an index of few keys
    else
      current = 1 + random() % count;  // anywhere
    const bool nearby = kind < 60;
    ASSERT_EQ(at(cache.record(current, nearby)), f.records[current - 1])
        << "step " << step << " record " << current << (nearby ? " nearby" : "");
    if (kind < 15) {
      std::uint32_t n = 0;
      const char* run = cache.records(current, n);
      ASSERT_GE(n, 1u);
      ASSERT_LE(current + n - 1, f.records.size());
      for (std::uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(at(run + std::size_t(i) * kLength), f.records[current + i - 1]);
    }
  }
}

// Runs staged in index order, with writes, failed writes and torn records among the reads:
// each record read is what the file holds (or the torn record's old bytes), staged or not.
TEST(RecordCache, StagedRunsServeWhatTheFileHoldsThroughWrites) {
  File f(9000);
  RecordCache cache = f.cache();
  std::mt19937 engine(5);
  auto random = [&] { return std::uint32_t(engine()); };
  std::uint32_t oldRecno = 0;
  const std::string old(kLength, 'o');
  auto expected = [&](std::uint32_t r) { return r == oldRecno ? old : f.records[r - 1]; };
  for (int step = 0; step < 3000; ++step) {
    std::uint32_t run[RecordCache::kMostStaged];
    const std::uint32_t n = 1 + random() % RecordCache::kMostStaged;
    for (std::uint32_t& r : run) r = 1 + random() % 9000;
    if (step % 7 == 0) run[0] = 0;  // an entry past the table's records ends the run there
    cache.stage(run, n);
    for (std::uint32_t i = 0; i < n && run[i] != 0; ++i) {
      const unsigned kind = random() % 100;
      const std::uint32_t other = run[random() % n];
      if (kind < 10 && other != 0) {  // a rewrite of a record of the run
        f.store(other, File::text(other, step));
        cache.put(other, f.records[other - 1]);
        if (other == oldRecno) oldRecno = 0;
      } else if (kind < 12 && other != 0) {
        f.store(other, File::text(other, -step));
        cache.drop(other);
        if (other == oldRecno) oldRecno = 0;
      } else if (kind < 14) {
        oldRecno = run[i];
        cache.serveOld(oldRecno, old);
      }
      ASSERT_EQ(at(cache.record(run[i], false)), expected(run[i]))
          << "step " << step << " entry " << i;
    }
  }
}

// The file is cut short under the mapping in the middle of a run: the records copied before
// the cut are served, the first past it is the damaged-table error, never the end.
TEST(RecordCache, AFileCutInTheMiddleOfAStagedRunIsDamage) {
  File f(9000);
  RecordCache cache = f.cache();
  std::uint32_t run[RecordCache::kMostStaged];
  for (std::uint32_t i = 0; i < RecordCache::kMostStaged; ++i) run[i] = 1000 + 200 * i;
  ASSERT_EQ(at(cache.record(run[0], false)), f.records[run[0] - 1]);  // maps the window
  // Record 2000 (the run's sixth) is the last whole one; the next lies pages past the end.
  ASSERT_EQ(::ftruncate(f.fd, off_t(kHeader + std::uint64_t(2000) * kLength)), 0);
  cache.stage(run, RecordCache::kMostStaged);
  for (std::uint32_t i = 0; i < 6; ++i)
    ASSERT_EQ(at(cache.record(run[i], false)), f.records[run[i] - 1]);
  try {
    cache.record(run[6], false);
    ADD_FAILURE() << "read past the cut";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kTableDamaged);
    EXPECT_EQ(e.name(), "T.DBF");
  }
}

// A torn record's old bytes are served on every path, until the record is written.
TEST(RecordCache, TornRecordsOldBytesAreServedOnEveryPathUntilWritten) {
  const std::string old(kLength, 'o');
  struct Path {
    const char* what;
    std::uint32_t before;  // the record asked for first
    bool nearby;
  };
  for (const Path& p :
       {Path{"window", 4999, true}, Path{"mapping", 4990, false}, Path{"alone", 1, false}}) {
    SCOPED_TRACE(p.what);
    File f(6000);
    RecordCache cache = f.cache();
    cache.serveOld(5000, old);
    cache.record(p.before, p.nearby);
    EXPECT_EQ(at(cache.record(5000, p.nearby)), old);
    std::string run(std::size_t{3} * kLength, '\0');
    cache.readInto(run.data(), 4999, 3);
    EXPECT_EQ(run.substr(kLength, kLength), old);
    EXPECT_EQ(run.substr(0, kLength), f.records[4998]);
    f.store(5000, File::text(5000, 1));
    cache.put(5000, f.records[4999]);
    EXPECT_EQ(at(cache.record(5000, p.nearby)), f.records[4999]);
  }
}

// A write that failed leaves no copy of its record: the next read takes what the file holds.
TEST(RecordCache, AFailedWriteLeavesNoCopyOfItsRecord) {
  for (const bool nearby : {true, false}) {
    File f(3000);
    RecordCache cache = f.cache();
    cache.record(nearby ? 10 : 2900, nearby);
    cache.record(20, nearby);  // nearby: the window; far: read alone
    // Part of the record reached the file before the write failed.
    const std::string part = f.records[19].substr(0, 10) + std::string(kLength - 10, '#');
    f.store(20, part);
    cache.drop(20);
    EXPECT_EQ(at(cache.record(20, nearby)), part) << (nearby ? "window" : "alone");
  }
}

// A file shorter than its count: the damaged-table error on every path, naming the file.
TEST(RecordCache, AFileShorterThanItsCountIsDamage) {
  for (const bool nearby : {true, false}) {
    File f(3000);
    ASSERT_EQ(::ftruncate(f.fd, off_t(kHeader + 100 * kLength)), 0);
    RecordCache cache = f.cache();
    try {
      cache.record(2999, nearby);
      ADD_FAILURE() << "read past the end";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kTableDamaged);
      EXPECT_EQ(e.name(), "T.DBF");
    }
  }
}

// Bytes the cache gave are valid until a copy moves: reads the copies already hold move
// nothing, a read that refills the window does, and a CachedRecord kept from before it fails at
// its next use in a build with asserts.
TEST(RecordCache, AKeptRecordIsCheckedAgainstTheCopiesMoving) {
  const File file(3 * (RecordCache::kWindowBytes / kLength));
  RecordCache cache = file.cache();
  const CachedRecord kept(cache.record(1, true), cache);
  const std::uint64_t moves = cache.moves();
  EXPECT_EQ(std::string(cache.record(2, true), kLength), File::text(2, 0));
  EXPECT_EQ(cache.moves(), moves);
  EXPECT_EQ(std::string(kept.get(), kLength), File::text(1, 0));
  const std::uint32_t far = 2 * (RecordCache::kWindowBytes / kLength) + 1;
  EXPECT_EQ(std::string(cache.record(far, true), kLength), File::text(far, 0));
  EXPECT_GT(cache.moves(), moves);
#ifdef NDEBUG
  GTEST_SKIP() << "asserts are off in this build";
#else
  EXPECT_DEATH((void)kept.get(), "moves");
#endif
}

}  // namespace
}  // namespace zx::dbf
