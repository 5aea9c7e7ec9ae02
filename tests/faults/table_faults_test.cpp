// Faults under the table layer: a full disk, a file size limit, a read-only register or
// folder, a register removed or replaced while open, a second copy of the program on one
// register, a stale or half-written index. Each leaves the runtime's error (or a sound result)
// and the files on disk valid, holding every record whose write had completed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/files/dbf.h"
#include "tests/support/harness.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

const std::vector<Rec> kThree = {check(101, "GROCER", "12.50", "03/05/24", "F"),
                                 deposit("500.00", "03/07/24"),
                                 check(102, "PHONE CO", "40.00", "03/08/24", "T")};
// One register record on disk: the deletion flag and the fields.
constexpr std::uintmax_t kRecordBytes = 63;

Rec nth(int i) {
  return check(1000 + i, "PAYEE " + std::to_string(i), "1.25", "04/01/24", "X");
}

// One completed entry: the blank record and then its fields, as check entry writes them.
void appendRec(Tables& t, const Rec& r) {
  t.appendBlank();
  t.replace({{"NO", Decimal::integer(r.no, 6)},
             {"CTO", r.cto},
             {"AMT", *Decimal::parse(r.amt)},
             {"DATE", r.date},
             {"MEMO", r.memo},
             {"CAN", r.can}});
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The table opens and validates on its own (header, size, records), outside the runtime.
void expectValidTable(const fs::path& p) {
  EXPECT_NO_THROW((void)dbf::Table::open(p, p.filename().string(), false)) << p;
}

// Appends records until the runtime reports an error; returns how many completed.
int appendUntilError(Tables& t, int limit, std::optional<RuntimeError>& error) {
  for (int i = 0; i < limit; ++i) {
    try {
      appendRec(t, nth(i));
    } catch (const RuntimeError& e) {
      error = e;
      return i;
    }
  }
  return limit;
}

std::vector<Rec> expectedAfter(int completed) {
  std::vector<Rec> out = kThree;
  for (int i = 0; i < completed; ++i) out.push_back(nth(i));
  return out;
}

// Runs `child` in a forked process and returns its exit status (-1 when it was killed).
template <class F>
int inChild(F child) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int status = 100;
    try {
      status = child();
    } catch (...) {
    }
    ::_exit(status);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A small tmpfs mounted over a folder for the life of the object (root only).
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : at_(at) {
    ok_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool ok() const { return ok_; }

 private:
  fs::path at_;
  bool ok_ = false;
};

// A folder made read-only by a read-only bind mount of itself (root only).
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& at) : at_(at) {
    ok_ = ::mount(at.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (ok_ &&
        ::mount(nullptr, at.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      ::umount2(at.c_str(), MNT_DETACH);
      ok_ = false;
    }
  }
  ~ReadOnlyFolder() {
    if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool ok() const { return ok_; }

 private:
  fs::path at_;
  bool ok_ = false;
};

TEST(DiskFull, FileSizeLimitStopsAnAppendAndKeepsEveryCompletedRecord) {
  Harness h;
  h.makeRegister("CHECKS.DBF", kThree);
  const fs::path file = h.drive() / "CHECKS.DBF";
  const auto before = fs::file_size(file);
  // Room for five more records and a part of the sixth.
  const rlim_t limit = before + 5 * kRecordBytes + 20;
  int pipeFd[2];
  ASSERT_EQ(::pipe(pipeFd), 0);
  int status = inChild([&] {
    struct rlimit rl {
      limit, limit
    };
    ::setrlimit(RLIMIT_FSIZE, &rl);
    std::optional<RuntimeError> error;
    h.rt->tables.use("CHECKS");
    int done = appendUntilError(h.rt->tables, 50, error);
    int number = error ? error->number() : 0;
    (void)!::write(pipeFd[1], &number, sizeof number);
    return done;
  });
  int number = -1;
  ASSERT_EQ(::read(pipeFd[0], &number, sizeof number), ssize_t(sizeof number));
  ::close(pipeFd[0]);
  ::close(pipeFd[1]);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(number, kDiskFull);
  expectValidTable(file);
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), expectedAfter(5));
  EXPECT_EQ(fs::file_size(file), before + 5 * kRecordBytes);
}

TEST(DiskFull, NoSpaceLeftIsTheDiskFullErrorAndTheTableStaysValid) {
  Harness h("D");
  SmallDisk disk(h.drive('D'));
  if (!disk.ok()) GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
  h.makeRegister("D:CHECKS.DBF", kThree);
  h.rt->tables.use("D:CHECKS");
  std::optional<RuntimeError> error;
  int done = appendUntilError(h.rt->tables, 100000, error);
  ASSERT_TRUE(error.has_value()) << "64k cannot hold 100000 records";
  EXPECT_EQ(error->number(), kDiskFull);
  h.rt->tables.close();
  expectValidTable(h.drive('D') / "CHECKS.DBF");
  // The fill of the last blank record needs its journal, which finds no room: it is refused,
  // and the blank record stays as the only trace of the entry that failed.
  std::vector<Rec> got = h.readRegister("D:CHECKS.DBF");
  if (got.size() == expectedAfter(done).size() + 1 && got.back() == Rec{}) got.pop_back();
  EXPECT_EQ(got, expectedAfter(done));

  // Copying onto the full disk fails the same way and leaves no half file or temporary behind.
  h.rt->tables.use("D:CHECKS");
  try {
    h.rt->tables.copyTo("D:COPY");
    ADD_FAILURE() << "COPY TO a full disk succeeded";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kDiskFull);
  }
  h.rt->tables.close();
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(h.drive('D'))) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"CHECKS.DBF"});
}

TEST(ReadOnly, ReadOnlyRegisterRefusesWritesAndIsUnchanged) {
  Harness h("D");
  h.makeRegister("D:CHECKS.DBF", kThree);
  const fs::path file = h.drive('D') / "CHECKS.DBF";
  const std::string bytes = slurp(file);
  ReadOnlyFolder ro(h.drive('D'));
  if (!ro.ok()) GTEST_SKIP() << "cannot make a read-only bind mount here (needs root)";
  Tables& t = h.rt->tables;
  t.use("D:CHECKS");  // reading works
  EXPECT_EQ(t.reccount(), 3);
  struct Write {
    const char* what;
    std::function<void()> run;
  };
  const std::vector<Write> writes = {
      {"APPEND BLANK", [&] { t.appendBlank(); }},
      {"REPLACE",
       [&] {
         t.go(2), t.replace({{"CAN", true}});
       }},
      {"INDEX ON", [&] { t.indexOn("NO", "D:CHECKS"); }},
      {"COPY TO", [&] { t.copyTo("D:NEW"); }},
  };
  for (const Write& w : writes) {
    try {
      w.run();
      ADD_FAILURE() << w.what << " on a read-only drive succeeded";
    } catch (const RuntimeError& e) {
      EXPECT_TRUE(e.number() == kReadOnly || e.number() == kCannotCreate)
          << w.what << ": error " << e.number();
    }
    if (!t.isOpen()) t.use("D:CHECKS");
  }
  t.close();
  EXPECT_EQ(slurp(file), bytes);
}

TEST(ReadOnly, ImmutableRegisterOpensForReadingAndRefusesWrites) {
  Harness h;
  h.makeRegister("CHECKS.DBF", kThree);
  const fs::path file = h.drive() / "CHECKS.DBF";
  const std::string bytes = slurp(file);
  std::string cmd = "chattr +i '" + file.string() + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "chattr +i is not available here";
  Tables& t = h.rt->tables;
  std::optional<RuntimeError> error;
  try {
    t.use("CHECKS");
    t.appendBlank();
  } catch (const RuntimeError& e) {
    error = e;
  }
  t.close();
  std::system(("chattr -i '" + file.string() + "'").c_str());
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->number(), kReadOnly);
  EXPECT_EQ(slurp(file), bytes);
}

// The register goes away under the program: unlinked, or another table renamed over it.
TEST(Removed, WritesToARegisterRemovedOrReplacedWhileOpenNeverTouchTheOtherFile) {
  for (bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    Harness h;
    h.makeRegister("CHECKS.DBF", kThree);
    h.makeRegister("OTHER.DBF", {check(7, "OTHER", "1.00")});
    const fs::path file = h.drive() / "CHECKS.DBF";
    const fs::path other = h.drive() / "OTHER.DBF";
    const std::string otherBytes = slurp(other);
    Tables& t = h.rt->tables;
    t.use("CHECKS");
    if (replaced)
      fs::rename(other, file);
    else
      fs::remove(file);
    for (auto write : {+[](Tables& tables) {
                         tables.go(1), tables.replace({{"CAN", true}});
                       },
                       +[](Tables& tables) { tables.appendBlank(); }}) {
      try {
        write(t);
        ADD_FAILURE() << "a write to a removed register succeeded";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), kFileRemoved);
      }
    }
    t.close();
    if (replaced) {
      EXPECT_EQ(slurp(file), otherBytes);
      expectValidTable(file);
    } else {
      EXPECT_FALSE(fs::exists(file));
      EXPECT_FALSE(t.file("CHECKS.DBF"));
    }
  }
}

TEST(Lock, SecondCopyOnOneRegisterIsToldItIsInUse) {
  Harness h;
  h.makeRegister("CHECKS.DBF", kThree);
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    // The first copy: holds the register open until told to end.
    try {
      h.rt->tables.use("CHECKS");
    } catch (...) {
      ::_exit(2);
    }
    char c = 1;
    (void)!::write(ready[1], &c, 1);
    (void)!::read(done[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  Tables& t = h.rt->tables;
  try {
    t.use("checks.dbf");
    ADD_FAILURE() << "the second USE succeeded";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kFileInUse);
  }
  EXPECT_FALSE(t.isOpen());
  (void)!::write(done[1], &c, 1);
  int st = 0;
  ::waitpid(pid, &st, 0);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
  // The first copy ended: its lock went with it.
  ASSERT_NO_THROW(t.use("CHECKS"));
  appendRec(t, nth(0));
  t.close();
  EXPECT_EQ(h.readRegister("CHECKS.DBF"), expectedAfter(1));
}

// In one process too: a second runtime on the same folder is refused the register until the
// first moves on to another table (USE closes the one before, and its lock with it).
TEST(Lock, ReleasedWhenTheHolderUsesAnotherTable) {
  Harness h;
  h.makeRegister("CHECKS.DBF", kThree);
  h.makeRegister("OTHER.DBF", {});
  Harness second;
  second.rt->drives = Drives({{'C', h.drive()}});
  h.rt->tables.use("CHECKS");
  EXPECT_THROW(second.rt->tables.use("CHECKS"), RuntimeError);
  h.rt->tables.use("OTHER");
  EXPECT_NO_THROW(second.rt->tables.use("CHECKS"));
  EXPECT_THROW(h.rt->tables.use("CHECKS"), RuntimeError);
  second.rt->tables.close();
}

// An index that no longer describes its table is refused, never trusted.
TEST(StaleIndex, IndexBuiltBeforeAppendsOrCutShortIsRefused) {
  Harness h;
  h.makeRegister("CHECKS.DBF", kThree);
  Tables& t = h.rt->tables;
  t.use("CHECKS");
  t.indexOn("NO", "CHECKS");
  t.close();
  const fs::path ndx = h.drive() / "CHECKS.NDX";
  const std::string whole = slurp(ndx);

  t.use("CHECKS");
  appendRec(t, nth(0));  // the index is not open: it is now stale
  t.close();
  try {
    t.use("CHECKS", "CHECKS");
    ADD_FAILURE() << "a stale index was accepted";
  } catch (const RuntimeError& e) {
    EXPECT_TRUE(e.number() == kIndexDamaged || e.number() == kNotAnIndex) << e.number();
  }
  // Rebuilding it makes it right again.
  t.use("CHECKS");
  t.indexOn("NO", "CHECKS");
  EXPECT_TRUE(t.seek(Decimal::integer(1000, 6)));
  EXPECT_EQ(t.recno(), 4);
  t.close();

  // A half-written index (cut at any block) is refused too.
  for (std::size_t cut : {std::size_t(0), std::size_t(100), std::size_t(512), whole.size() - 1}) {
    SCOPED_TRACE(cut);
    { std::ofstream(ndx, std::ios::binary | std::ios::trunc) << whole.substr(0, cut); }
    t.use("CHECKS");
    appendRec(t, nth(1));  // so the counts agree only if the index were whole and fresh
    t.close();
    EXPECT_THROW(t.use("CHECKS", "CHECKS"), RuntimeError);
    EXPECT_FALSE(t.isOpen());
  }
}

}  // namespace
}  // namespace zx::test
