// The file calls under the formats. Every read, mapping and lock of a table or an index goes
// through the seam, so that a failed read, a short one, a file cut short under a mapping and a
// lock another program holds become the runtime's errors or unchanged results; and a file
// written through a temporary leaves nothing behind when its writer is killed.
#include "runtime/files/file_io.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "register/register.h"
#include "runtime/core/errors.h"
#include "runtime/files/dbf.h"
#include "runtime/files/file_calls.h"
#include "runtime/files/ndx.h"
#include "tests/support/harness.h"
#include "tests/support/error_of.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

struct Dir {
  fs::path path;
  Dir() {
    std::string t = (fs::temp_directory_path() / "zxio-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~Dir() { fs::remove_all(path); }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
};

void spit(const fs::path& p, const std::string& b) {
  std::ofstream(p, std::ios::binary) << b;
}

// A layer under the files that breaks the calls on one file, on cue; the others pass through.
class Faults : public sys::FileCalls {
 public:
  explicit Faults(fs::path file) : file_(std::move(file)) { previous_ = sys::install(this); }
  ~Faults() override { sys::install(previous_); }
  Faults(const Faults&) = delete;
  Faults& operator=(const Faults&) = delete;

  int failReadsFrom = 0;  // the read of this number (1: the first) and every later one: EIO
  std::size_t mostPerRead = std::numeric_limits<std::size_t>::max();
  std::uint64_t cutAtMap = 0;  // a mapping made: the file cut to this size at once
  bool othersHoldLocks = false;
  int reads = 0, maps = 0, unmaps = 0, writebacks = 0;

  int open(const char* path, int flags, mode_t mode) override {
    const int fd = FileCalls::open(path, flags, mode);
    if (fd >= 0 && fs::path(path) == file_) mine_.insert(fd);
    return fd;
  }
  int close(int fd) override {
    mine_.erase(fd);
    return FileCalls::close(fd);
  }
  ssize_t pread(int fd, void* data, size_t size, off_t offset) override {
    if (!mine_.count(fd)) return FileCalls::pread(fd, data, size, offset);
    if (++reads >= failReadsFrom && failReadsFrom > 0) return errno = EIO, -1;
    return FileCalls::pread(fd, data, std::min(size, mostPerRead), offset);
  }
  void* mmap(void* at, size_t length, int protection, int flags, int fd, off_t offset) override {
    void* p = FileCalls::mmap(at, length, protection, flags, fd, offset);
    if (p != MAP_FAILED && mine_.count(fd)) {
      ++maps;
      if (cutAtMap) fs::resize_file(file_, cutAtMap);
    }
    return p;
  }
  int munmap(void* at, size_t length) override {
    ++unmaps;
    return FileCalls::munmap(at, length);
  }
  int sync_file_range(int fd, off_t offset, off_t size, unsigned int flags) override {
    ++writebacks;
    return FileCalls::sync_file_range(fd, offset, size, flags);
  }
  int flock(int fd, int operation) override {
    if (othersHoldLocks && mine_.count(fd)) return errno = EWOULDBLOCK, -1;
    return FileCalls::flock(fd, operation);
  }

 private:
  fs::path file_;
  std::set<int> mine_;
  sys::FileCalls* previous_ = nullptr;
};

// A register of `count` records, each with its number as the payee.
struct Register {
  Dir dir;
  fs::path path = dir.path / "CHECKS.DBF";
  dbf::Header header = dbf::makeHeader(reg::fieldSpecs());
  std::string bytes;

  explicit Register(std::uint32_t count) {
    header.count = count;
    bytes = dbf::headerBytes(header);
    const dbf::Field& payee = header.fields[1];
    for (std::uint32_t r = 1; r <= count; ++r) {
      std::string rec = dbf::blankRecord(header);
      const std::string name = "PAYEE " + std::to_string(r);
      rec.replace(std::size_t(payee.offset), name.size(), name);
      bytes += rec;
    }
    bytes += '\x1A';
    spit(path, bytes);
  }
  std::uint64_t recordsEnd(std::uint32_t records) const {
    return header.headerLength + std::uint64_t(records) * header.recordLength;
  }
};

// Every record of the table in a pass in record order, as a report or a sum reads them.
std::vector<std::string> pass(const dbf::Table& t) {
  std::vector<std::string> out;
  for (std::uint32_t r = 1, n = 0; r <= t.count(); r += n) {
    const char* run = t.records(r, n);
    for (std::uint32_t i = 0; i < n; ++i)
      out.emplace_back(run + std::size_t(i) * t.header().recordLength, t.header().recordLength);
  }
  return out;
}

// Every record of the table in index order over a few distinct keys: each key's records in
// record order, one sweep of the file per key, through the mapped window.
std::vector<std::string> sweeps(const dbf::Table& t, std::uint32_t keys) {
  std::vector<std::string> out;
  for (std::uint32_t k = 0; k < keys; ++k)
    for (std::uint32_t r = 1 + k; r <= t.count(); r += keys)
      out.emplace_back(t.record(r), t.header().recordLength);
  return out;
}

TEST(FileSeam, AReadThatFailsIsTheIoErrorNeverDataOrSuccess) {
  Register reg(6000);  // three windows of records
  Faults faults(reg.path);
  auto t = dbf::Table::open(reg.path, "CHECKS.DBF", false);
  faults.failReadsFrom = faults.reads + 2;  // the pass's second window
  std::size_t got = 0;
  try {
    for (std::uint32_t r = 1, n = 0; r <= t->count(); r += n, got += n) t->records(r, n);
    ADD_FAILURE() << "the pass ended without an error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kIoError);
    EXPECT_EQ(e.name(), "CHECKS.DBF");
  }
  EXPECT_GT(got, 0u);  // it failed mid-pass, not at the start
  // A record read alone and one of a rewrite's reads fail the same way.
  EXPECT_EQ(errorOf([&] { t->record(5000); }), kIoError);
  EXPECT_EQ(errorOf([&] { t->write(1, dbf::blankRecord(t->header())); }), kIoError);
  faults.failReadsFrom = 1;
  EXPECT_EQ(errorOf([&] { dbf::Table::open(reg.path, "CHECKS.DBF", false); }), kIoError);
}

// An index of 20,000 number keys over 1000 values at `path`, a tree of several levels.
void writeNumberIndex(const fs::path& path) {
  ndx::Keys keys;
  for (std::uint32_t i = 0; i < 20000; ++i) {
    keys.bytes += ndx::numericKey(double((i * 7) % 1000));
    keys.recnos.push_back(i + 1);
  }
  spit(path, ndx::build(keys, ndx::sortedOrder(keys), "NO"));
}

TEST(FileSeam, AnIndexReadThatFailsIsTheIoError) {
  Dir d;
  const fs::path path = d.path / "NO.NDX";
  writeNumberIndex(path);
  struct Case {
    const char* what;
    bool builtHere;     // opened without the whole check, so the walk reads the blocks
    int failReadsFrom;  // counted from the open
  };
  for (const Case& c : {Case{"the header", false, 1}, Case{"the check at the open", false, 2},
                        Case{"a walk", true, 0}}) {
    SCOPED_TRACE(c.what);
    Faults faults(path);
    faults.failReadsFrom = c.failReadsFrom;
    const int error = errorOf([&] {
      auto x = ndx::Index::open(path, "NO.NDX", 20000, c.builtHere);
      faults.failReadsFrom = faults.reads + 1;
      for (bool more = x->first(); more; more = x->next()) {
      }
    });
    EXPECT_EQ(error, kIoError);
  }
}

TEST(FileSeam, ShortReadsChangeNoResult) {
  Register reg(6000);
  Dir d;
  const fs::path index = d.path / "NO.NDX";
  writeNumberIndex(index);
  auto walk = [&] {
    std::vector<std::uint32_t> order;
    auto x = ndx::Index::open(index, "NO.NDX", 20000);
    for (bool more = x->first(); more; more = x->next()) order.push_back(x->recno());
    return order;
  };
  auto read = [&](const fs::path& file) {
    auto t = dbf::Table::open(file, "CHECKS.DBF", false);
    std::vector<std::string> all = pass(*t);
    std::vector<std::string> some = sweeps(*t, 3);
    all.insert(all.end(), some.begin(), some.end());
    all.emplace_back(t->record(4321), t->header().recordLength);  // alone
    return all;
  };
  const std::vector<std::string> whole = read(reg.path);
  const std::vector<std::uint32_t> order = walk();
  ASSERT_EQ(order.size(), 20000u);
  for (const fs::path& file : {reg.path, index}) {
    Faults faults(file);
    faults.mostPerRead = 7;  // a record is 64 bytes, an index block 512
    if (file == reg.path)
      EXPECT_EQ(read(file), whole);
    else
      EXPECT_EQ(walk(), order);
    EXPECT_GT(faults.reads, 100) << file;  // the reads came through the layer, shortened
  }
}

// The disk write started early for a large file written whole (an index build) is asked of
// the seam, as every other call on the file.
TEST(FileSeam, TheEarlyWritebackOfALargeFileGoesThroughTheSeam) {
  Dir d;
  Faults faults(d.path / "BIG.NDX");
  io::TempFile file(d.path / "BIG.NDX", "BIG.NDX");
  const std::string block(1u << 20, 'x');
  file.write(block.data(), block.size());
  file.write(block.data(), 100);
  file.commit();
  EXPECT_GT(faults.writebacks, 0);
  EXPECT_EQ(fs::file_size(d.path / "BIG.NDX"), block.size() + 100);
}

// Another program cuts the file short right after it is mapped: the copy out of the mapping
// faults, which is the damaged-table error, never the end of the program.
TEST(FileSeam, AFileCutShortUnderTheMappingIsTheDamagedTableError) {
  Register reg(6000);
  Faults faults(reg.path);
  auto t = dbf::Table::open(reg.path, "CHECKS.DBF", false);
  faults.cutAtMap = reg.recordsEnd(100);
  try {
    sweeps(*t, 3);
    ADD_FAILURE() << "the records past the cut were read";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kTableDamaged);
    EXPECT_EQ(e.name(), "CHECKS.DBF");
  }
  EXPECT_EQ(faults.maps, 1);
  EXPECT_EQ(faults.unmaps, 1);  // the faulting mapping is let go at once
}

TEST(FileSeam, ALockAnotherProgramHoldsIsFileInUse) {
  Register reg(3);
  Faults faults(reg.path);
  faults.othersHoldLocks = true;
  EXPECT_EQ(errorOf([&] { dbf::Table::open(reg.path, "CHECKS.DBF", true); }), kFileInUse);
  EXPECT_EQ(errorOf([&] { io::FileLock::take(reg.path, "CHECKS.DBF"); }), kFileInUse);
  // Without the lock the table opens for reading.
  EXPECT_EQ(dbf::Table::open(reg.path, "CHECKS.DBF", false)->count(), 3u);
}

}  // namespace
}  // namespace zx

// Files written whole through a temporary: what a program killed while writing leaves.
namespace zx::test {
namespace {

namespace fs = std::filesystem;

const std::vector<Rec> kThree = {check(101, "GROCER", "12.50", "03/05/24", "F"),
                                 deposit("500.00", "03/07/24"),
                                 check(102, "PHONE CO", "40.00", "03/08/24", "T")};

// The table opens and validates on its own (header, size, records), outside the runtime.
void expectValidTable(const fs::path& p) {
  EXPECT_NO_THROW((void)dbf::Table::open(p, p.filename().string(), false)) << p;
}

// Killed while COPY TO writes the new table: the target is the old file or the whole new one,
// and no half-written temporary is left in the user's folder.
TEST(Killed, CopyKilledMidWayLeavesNoTemporaryFile) {
  Harness h;
  h.makeRegister("BIG.DBF", {});
  {
    // 200 000 records, written directly: enough for the copy to take a while.
    auto t = dbf::Table::open(h.drive() / "BIG.DBF", "BIG.DBF", false);
    std::string rec = dbf::blankRecord(t->header());
    std::string all;
    for (int i = 0; i < 200000; ++i) all += rec;
    all.push_back(0x1A);
    std::string head = dbf::headerBytes([&] {
      dbf::Header hd = t->header();
      hd.count = 200000;
      return hd;
    }());
    std::ofstream(h.drive() / "BIG.DBF", std::ios::binary | std::ios::trunc) << head << all;
  }
  std::mt19937 rng(7);
  for (int trial = 0; trial < 8; ++trial) {
    // A new file is linked in under its own name at once, so a kill leaves nothing else. (A
    // copy over an existing file has a temporary name for the moment before its rename: that
    // case is the next test's.)
    fs::remove(h.drive() / "COPY.DBF");
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      try {
        h.rt->tables.use("BIG");
        h.rt->tables.copyTo("COPY");
      } catch (...) {
      }
      ::_exit(0);
    }
    ::usleep(useconds_t(rng() % 30000));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    for (const auto& e : fs::directory_iterator(h.drive())) {
      std::string name = e.path().filename();
      EXPECT_TRUE(name == "BIG.DBF" || name == "COPY.DBF" || name == "CHKSHELL.DBF" ||
                  name == "CCHRPORT.FRM")
          << "left behind: " << name;
      if (name == "COPY.DBF") expectValidTable(e.path());
    }
  }
}

// The one moment a replacing write has a name of its own (between its link and its rename):
// a program killed there leaves a temporary file, which the next write into that folder
// removes. One of a program still running is left alone.
TEST(Killed, TemporaryOfAKilledProgramIsRemovedByTheNextWrite) {
  Harness h;
  h.makeRegister("CHECKS.DBF", kThree);
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const fs::path left = h.drive() / (".zxtmp" + std::to_string(dead) + ".AbC123");
  const fs::path alive = h.drive() / (".zxtmp" + std::to_string(::getpid()) + ".XyZ789");
  std::ofstream(left) << "half";
  std::ofstream(alive) << "busy";
  h.rt->tables.use("CHECKS");
  h.rt->tables.indexOn("NO", "CHECKS");
  h.rt->tables.close();
  EXPECT_FALSE(fs::exists(left));
  EXPECT_TRUE(fs::exists(alive));
}

}  // namespace
}  // namespace zx::test
