// FILE(), ERASE, SET DEFAULT and the links that would lead a name out of the drive.
#include <functional>

#include "runtime/files/file_calls.h"
#include "tests/support/fixture.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Files = TablesTest;

TEST_F(Files, FileEraseAndDefaultDrive) {
  TempDir b;
  Drives two({{'C', dir.path}, {'B', b.path}});
  Tables tb(two);
  spit(b.path / "Memondx.Ndx", "x");
  EXPECT_FALSE(tb.file("MEMONDX.NDX"));  // on C
  EXPECT_TRUE(tb.file("b:memondx.ndx"));
  for (const char* d : {"b", "B", "b:", "b:anything"}) {
    tb.setDefault("C");
    tb.setDefault(d);
    EXPECT_EQ(two.defaultDrive(), 'B') << d;
  }
  EXPECT_TRUE(tb.file("MEMONDX.NDX"));
  EXPECT_FALSE(tb.file("MEMONDX"));  // exactly that name
  tb.erase("memondx.ndx");
  EXPECT_FALSE(fs::exists(b.path / "Memondx.Ndx"));
  EXPECT_RUNTIME_ERROR(tb.erase("MEMONDX.NDX"), kFileNotFound);
  tb.setDefault("x");
  EXPECT_RUNTIME_ERROR(tb.file("A"), kDriveNotReady);
  EXPECT_RUNTIME_ERROR(tb.use("A"), kDriveNotReady);
}

TEST_F(Files, ErasingTheControllingIndexDropsIt) {
  makeNumbers({2, 1});
  t.indexOn("NO", "MEMONDX");
  t.erase("MEMONDX.NDX");
  EXPECT_FALSE(fs::exists(at("MEMONDX.NDX")));
  EXPECT_EQ(order(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_RUNTIME_ERROR(t.erase("CHECKS.DBF"), kFileInUse);
}

// Runs `swap` at the `nth` open of `name`, before (or just after) the system's open: another
// program changing a link between the check by name and the open, at a chosen instant.
class SwapAtOpen : public sys::FileCalls {
 public:
  SwapAtOpen(std::string name, int nth, bool after, std::function<void()> swap)
      : name_(std::move(name)), nth_(nth), after_(after), swap_(std::move(swap)) {
    previous_ = sys::install(this);
  }
  ~SwapAtOpen() override { sys::install(previous_); }
  SwapAtOpen(const SwapAtOpen&) = delete;
  SwapAtOpen& operator=(const SwapAtOpen&) = delete;
  int open(const char* path, int flags, mode_t mode) override {
    const bool now = fs::path(path).filename() == name_ && ++seen_ == nth_;
    if (now && !after_) swap_();
    const int fd = FileCalls::open(path, flags, mode);
    if (now && after_) swap_();
    return fd;
  }

 private:
  std::string name_;
  int nth_, seen_ = 0;
  bool after_;
  std::function<void()> swap_;
  sys::FileCalls* previous_ = nullptr;
};

// The file that was opened is checked, not the name: a link inside the drive turned to a file
// outside between the check and the open (or between the open and the lock, so that the lock
// loop opens the name again) is refused, and the file outside stays as it was.
TEST_F(Files, LinkSwappedBeforeTheOpenNeverLeadsOut) {
  makeNumbers({1, 2});
  t.indexOn("NO", "CHECKS");
  t.close();
  TempDir outside;
  fs::copy_file(at("CHECKS.DBF"), outside.path / "CHECKS.DBF");
  fs::copy_file(at("CHECKS.NDX"), outside.path / "CHECKS.NDX");
  const std::string outsideBytes = slurp(outside.path / "CHECKS.DBF");
  fs::rename(at("CHECKS.DBF"), at("REAL.DBF"));
  fs::rename(at("CHECKS.NDX"), at("REAL.NDX"));
  auto link = [&](const std::string& name, const fs::path& to) {
    fs::remove(at(name));
    fs::create_symlink(to, at(name));
  };
  struct Case {
    const char* what;
    const char* file;
    int nth;
    bool after;
  };
  for (const Case& c : {Case{"table, before the open", "CHECKS.DBF", 1, false},
                        Case{"table, in the lock loop", "CHECKS.DBF", 1, true},
                        Case{"index header", "CHECKS.NDX", 1, false},
                        Case{"index, after its header", "CHECKS.NDX", 2, false}}) {
    SCOPED_TRACE(c.what);
    link("CHECKS.DBF", at("REAL.DBF"));
    link("CHECKS.NDX", at("REAL.NDX"));
    const SwapAtOpen swap(c.file, c.nth, c.after, [&] { link(c.file, outside.path / c.file); });
    try {
      t.use("CHECKS");
      t.setIndex("CHECKS");
      t.append({{"NO", num(3, 0, 6)}});
      ADD_FAILURE() << "opened outside the drive";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kOutsideDrive) << e.what();
    }
    t.close();
    EXPECT_EQ(slurp(outside.path / "CHECKS.DBF"), outsideBytes);
  }
}

// A name whose link leads out of the drive's folder is refused for reading and for writing,
// and the file outside stays as it was; links that stay inside work as plain files.
TEST_F(Files, LinksOutOfTheDriveAreRefused) {
  makeNumbers({1, 2});
  t.close();
  TempDir outside;
  fs::copy_file(at("CHECKS.DBF"), outside.path / "REAL.DBF");
  spit(outside.path / "REAL.NDX", "index bytes");
  const std::string realBytes = slurp(outside.path / "REAL.DBF");
  fs::create_symlink(outside.path / "REAL.DBF", at("LINKED.DBF"));
  fs::create_symlink(outside.path / "REAL.NDX", at("LINKED.NDX"));
  fs::create_symlink(at("CHECKS.DBF"), at("INSIDE.DBF"));

  EXPECT_RUNTIME_ERROR(t.use("LINKED"), kOutsideDrive);
  EXPECT_RUNTIME_ERROR((void)t.file("linked.dbf"), kOutsideDrive);
  t.use("INSIDE");
  EXPECT_EQ(t.reccount(), 2);
  EXPECT_RUNTIME_ERROR(t.copyTo("LINKED"), kOutsideDrive);
  EXPECT_RUNTIME_ERROR(t.indexOn("NO", "LINKED"), kOutsideDrive);
  EXPECT_RUNTIME_ERROR(t.setIndex("LINKED"), kOutsideDrive);
  EXPECT_RUNTIME_ERROR(t.erase("LINKED.DBF"), kOutsideDrive);
  t.close();
  EXPECT_EQ(slurp(outside.path / "REAL.DBF"), realBytes);
  EXPECT_EQ(slurp(outside.path / "REAL.NDX"), "index bytes");
}

}  // namespace
}  // namespace zx::test
