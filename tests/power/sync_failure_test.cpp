// A sync that fails (the disk reports an error) is the runtime's error: no operation reports a
// change done whose bytes or names the system could not promise on disk. Each sync of each
// operation is failed in turn, the folder syncs included.
#include <cerrno>
#include <functional>
#include <set>

#include "app/commands/commands.h"
#include "runtime/files/file_calls.h"
#include "tests/support/harness.h"
#include "tests/support/fixture.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

// Fails the `failAt`th sync (fsync or fdatasync, of a file or a folder) with EIO; counts them.
class FailingSyncs : public sys::FileCalls {
 public:
  explicit FailingSyncs(int failAt) : failAt_(failAt) { previous_ = sys::install(this); }
  ~FailingSyncs() override { sys::install(previous_); }
  FailingSyncs(const FailingSyncs&) = delete;
  FailingSyncs& operator=(const FailingSyncs&) = delete;
  int fsync(int fd) override {
    return ++syncs_ == failAt_ ? (errno = EIO, -1) : FileCalls::fsync(fd);
  }
  int fdatasync(int fd) override {
    return ++syncs_ == failAt_ ? (errno = EIO, -1) : FileCalls::fdatasync(fd);
  }
  int syncs() const { return syncs_; }

 private:
  int failAt_, syncs_ = 0;
  sys::FileCalls* previous_ = nullptr;
};

struct Operation {
  const char* what;
  std::function<void(Tables&)> run;
};

class SyncFailure : public TablesTest {
 protected:
  void SetUp() override {
    makeNumbers({1, 2, 3});
    t.indexOn("NO", "CHECKS");
    t.copyTo("SPARE");
    t.close();
  }
};

TEST_F(SyncFailure, EveryFailedSyncIsTheRuntimesError) {
  const Operation operations[] = {
      {"append",
       [](Tables& tables) {
         tables.append({{"NO", num(9, 0, 6)}, {"CTO", std::string("X")}});
       }},
      {"journaled correction",
       [](Tables& tables) {
         tables.go(2);
         tables.replace({{"NO", num(8, 0, 6)}, {"CAN", true}});
       }},
      {"COPY TO", [](Tables& tables) { tables.copyTo("BACKUP"); }},
      {"INDEX ON", [](Tables& tables) { tables.indexOn("NO", "OTHER"); }},
      {"ERASE", [](Tables& tables) { tables.erase("SPARE.DBF"); }},
  };
  TempDir saved;
  for (const auto& e : fs::directory_iterator(dir.path))
    fs::copy_file(e.path(), saved.path / e.path().filename());
  auto restore = [&] {
    for (const auto& e : fs::directory_iterator(dir.path)) fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(saved.path))
      fs::copy_file(e.path(), dir.path / e.path().filename());
  };
  for (const Operation& op : operations) {
    SCOPED_TRACE(op.what);
    int syncs = 0;
    {
      restore();
      t.use("CHECKS", "CHECKS");
      const FailingSyncs count(0);
      op.run(t);
      syncs = count.syncs();
      t.close();
    }
    EXPECT_GT(syncs, 0);
    for (int k = 1; k <= syncs; ++k) {
      restore();
      t.use("CHECKS", "CHECKS");
      {
        const FailingSyncs failing(k);
        EXPECT_THROW(op.run(t), RuntimeError) << "sync " << k << " of " << syncs << " failed";
      }
      t.close();
    }
  }
}

// Fails the `failAt`th sync of the statement database or its journal with EIO; counts them.
class FailingDatabaseSyncs : public sys::FileCalls {
 public:
  explicit FailingDatabaseSyncs(int failAt) : failAt_(failAt) { previous_ = sys::install(this); }
  ~FailingDatabaseSyncs() override { sys::install(previous_); }
  FailingDatabaseSyncs(const FailingDatabaseSyncs&) = delete;
  FailingDatabaseSyncs& operator=(const FailingDatabaseSyncs&) = delete;
  int open(const char* path, int flags, mode_t mode) override {
    const int fd = FileCalls::open(path, flags, mode);
    if (fd >= 0 && std::string(path).find(".ZXS") != std::string::npos) db_.insert(fd);
    return fd;
  }
  int close(int fd) override {
    db_.erase(fd);
    return FileCalls::close(fd);
  }
  int fsync(int fd) override { return fail(fd) ? (errno = EIO, -1) : FileCalls::fsync(fd); }
  int fdatasync(int fd) override { return fail(fd) ? (errno = EIO, -1) : FileCalls::fdatasync(fd); }
  int syncs() const { return syncs_; }

 private:
  bool fail(int fd) { return db_.count(fd) && ++syncs_ == failAt_; }
  int failAt_, syncs_ = 0;
  std::set<int> db_;
  sys::FileCalls* previous_ = nullptr;
};

// The statement database's syncs come through the seam as well: each one failed in turn,
// `statement --apply` reports trouble and clears no record, and the next run, on a sound disk,
// clears it once.
TEST(DatabaseSyncFailure, ClearsNothing) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {check(101, "GROCER", "12.50", "03/05/24", "F")});
  TempDir outside;
  spit(outside.path / "s.csv", "Date,Amount,Check\n2024-03-06,-12.50,101\n");
  const std::vector<std::string> apply = {(h.drive() / "CHECKS.DBF").string(),
                                          (outside.path / "s.csv").string(), "--apply"};
  const std::string fresh = slurp(h.drive() / "CHECKS.DBF");
  auto run = [&] {  // its status; a failure it reports as an exception
    try {
      return cmd::statement(apply);
    } catch (const std::exception&) {
      return 2;
    }
  };
  int syncs = 0;
  {
    const FailingDatabaseSyncs count(0);
    EXPECT_EQ(run(), 0);
    syncs = count.syncs();
  }
  ASSERT_GE(syncs, 2);  // the journal's and the database's
  int refused = 0;
  for (int k = 1; k <= syncs; ++k) {
    SCOPED_TRACE("sync " + std::to_string(k));
    spit(h.drive() / "CHECKS.DBF", fresh);
    for (const char* db : {"CHECKS.ZXS", "CHECKS.ZXS-journal"}) fs::remove(h.drive() / db);
    int rc = 0;
    {
      const FailingDatabaseSyncs failing(k);
      rc = run();
    }
    if (rc == 0) continue;  // a sync after the work was done and reported
    ++refused;
    EXPECT_FALSE(h.readRegister("CHECKS.DBF")[0].can);
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(h.readRegister("CHECKS.DBF")[0].can);
  }
  EXPECT_EQ(refused, syncs);
}

}  // namespace
}  // namespace zx::test
