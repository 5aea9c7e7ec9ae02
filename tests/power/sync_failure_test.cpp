// A sync that fails (the disk reports an error) is the runtime's error: no operation reports a
// change done whose bytes or names the system could not promise on disk. Each sync of each
// operation is failed in turn, the folder syncs included.
#include <cerrno>
#include <functional>

#include "runtime/files/file_calls.h"
#include "tests/tables/fixture.h"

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

}  // namespace
}  // namespace zx::test
