// Two copies of the program on one folder: a file another copy holds locked is never replaced
// or erased, and the register in use stays locked for as long as it is in use. The other copy
// is a second open file of the same folder, as another process would have it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "app/module_table.h"
#include "navigation/navigation.h"
#include "navigation/navigation.h"
#include "tests/support/harness.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Another copy's lock on a file, for the life of the object.
class OtherCopy {
 public:
  explicit OtherCopy(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~OtherCopy() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

const std::vector<Rec> kThree = {check(101, "GROCER", "12.50", "03/05/24", "F"),
                                 deposit("500.00", "03/07/24"),
                                 check(102, "PHONE CO", "40.00", "03/08/24", "T")};

struct Replacement {
  const char* what;
  const char* target;  // the file another copy holds
  std::function<void(Tables&)> run;
};

TEST(Lock, AFileAnotherCopyHoldsIsNeverReplacedOrErased) {
  const std::vector<Replacement> cases = {
      {"COPY TO over a register", "CHECKS.DBF", [](Tables& t) { t.copyTo("CHECKS"); }},
      {"ERASE", "CHECKS.DBF", [](Tables& t) { t.erase("CHECKS.DBF"); }},
      {"INDEX ON over an index", "NOS.NDX", [](Tables& t) { t.indexOn("NO", "NOS"); }},
      {"INDEX ON over a register", "CHECKS.DBF", [](Tables& t) { t.indexOn("NO", "CHECKS.DBF"); }},
  };
  for (const Replacement& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h;
    h.makeRegister("CHECKS.DBF", kThree);
    h.makeRegister("OTHER.DBF", {check(7, "OTHER", "1.00")});
    {
      Tables& t = h.rt->tables;
      t.use("OTHER");
      t.indexOn("NO", "NOS");
      t.use("OTHER");
    }
    const fs::path target = h.drive() / c.target;
    const std::string before = slurp(target);
    {
      OtherCopy other(target);
      ASSERT_TRUE(other.locked());
      try {
        c.run(h.rt->tables);
        ADD_FAILURE() << "the locked file was replaced or erased";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), kFileInUse);
        EXPECT_EQ(e.name(), c.target);
      }
      EXPECT_EQ(slurp(target), before);
    }
    // The other copy has ended: the same operation goes through.
    h.rt->tables.use("OTHER");
    EXPECT_NO_THROW(c.run(h.rt->tables));
  }
}

// Copy 1 works on CHECKS; copy 2, on another register, creates a new register named CHECKS and
// answers Y: the runtime's "in use" error, and copy 1's records stay.
TEST(Lock, NewRegisterOverTheRegisterOfAnotherCopyIsRefused) {
  Harness one;
  one.makeRegister("CHECKS.DBF", kThree);
  one.makeRegister("OTHER.DBF", {});
  one.rt->tables.use("CHECKS");
  one.rt->tables.keepLock();
  const std::string before = slurp(one.drive() / "CHECKS.DBF");

  Harness two;
  two.rt->drives = Drives({{'C', one.drive()}});
  two.type("CHECKS");
  two.enter();
  two.type("Y ");
  ASSERT_EQ(two.runModule(CRSHELL, "OTHER"), Harness::End::kError);
  EXPECT_EQ(two.error()->number(), kFileInUse);
  EXPECT_EQ(slurp(one.drive() / "CHECKS.DBF"), before);
  two.rt->tables.close();
  EXPECT_EQ(one.readRegister("CHECKS"), kThree);
}

// A whole session: at every moment after the register was opened at start-up (every screen
// the user waits at: the menu, new register creation over another file and over the register
// itself, check entry, correction, the restart), a second copy is refused the register.
TEST(Lock, TheRegisterInUseIsLockedAtEveryMoment) {
  Harness h;
  h.makeRegister("CHECKS.DBF", kThree);
  h.makeRegister("OLD.DBF", {});
  registerModules(h.rt->modules);
  Harness second;
  second.rt->drives = Drives({{'C', h.drive()}});

  bool inUse = false;
  int moments = 0;
  h.term.onWait = [&](const Screen& s) {
    if (!inUse) {
      for (int r = 0; r < Screen::kRows && !inUse; ++r)
        inUse = s.rowText(r).find("Disk drive containing command files") != std::string::npos;
      if (!inUse) return;
    }
    ++moments;
    try {
      second.rt->tables.use("CHECKS");
      second.rt->tables.close();
      ADD_FAILURE() << "a second copy opened the register in use at wait " << h.waits();
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kFileInUse);
    }
  };
  h.type(" ");
  for (const char* answer : {"CHECKS", ""}) {
    h.type(answer);
    h.enter();
  }
  h.type("C");  // a new register over another file
  h.type("OLD");
  h.enter();
  h.type("Y ");
  h.type("C");  // over the register in use itself
  h.type("CHECKS");
  h.enter();
  h.type("Y ");
  h.type("1");  // check entry: one check, then 0
  h.enter();
  h.press(key::kCtrlW);
  h.type("0");
  h.enter();
  h.type("8");  // correction of record 1, then 0
  h.enter();
  h.press(key::kCtrlW);
  h.type("0");
  h.enter();
  h.type("0");
  ASSERT_EQ(h.run([](Runtime& rt) { rt.DO("ZORBIX3"); }), Harness::End::kQuit);
  EXPECT_GE(moments, 10);
  h.term.onWait = {};
  ASSERT_EQ(h.readRegister("CHECKS").size(), 1u);
}

}  // namespace
}  // namespace zx::test
