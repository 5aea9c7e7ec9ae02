// The writes of --apply: a write that fails, and a kill between the writes.
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

#include "bank/apply.h"
#include <gtest/gtest.h>

#include "register/register.h"
#include "runtime/files/dbf.h"
#include "tests/bank/command_support.h"

namespace zx::test {
namespace {

using StatementMatchTest = CommandTest;

// The record write the process is killed before (0: the first).
long killBefore = -1;
void killAt(long writesDone) {
  if (writesDone == killBefore) std::raise(SIGKILL);
}

TEST_F(StatementMatchTest, AWriteThatFailsIsTroubleAndSaysHowFarItCame) {
  std::vector<Rec> recs;
  recs.reserve(1000);
  for (int i = 0; i < 1000; ++i)
    recs.push_back(check(100 + i, "PAID", "1.00", "10/01/24", "X", true));
  make(recs);
  file("s.ofx", ofx({{"F1", "20241130", "-3.00", "", "Service charge"}}));
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = rlim_t(std::filesystem::file_size(reg()) + 10);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Ran r = run({"statement", "CHECKS.DBF", "s.ofx", "--apply", "--add", "--number-from", "9000"});
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(has(r.err, "0 of 0 records were marked and 0 added before it")) << r.err;
  EXPECT_EQ(h.readRegister("CHECKS").size(), 1000u);
}

// ---- a kill between the writes ----

TEST_F(StatementMatchTest, AKillDuringApplyNeverClearsTwiceNorKeepsAnItemItDidNotClear) {
  for (long killAfter : {0, 1}) {
    SCOPED_TRACE(killAfter);
    make({check(9001, "ATM", "60.00", "11/05/24"), check(9002, "ATM", "60.00", "11/07/24"),
          check(9003, "ATM", "60.00", "11/20/24")});
    std::filesystem::remove(dir() / "CHECKS.ZXS");
    file("s.ofx",
         ofx({{"A", "20241105", "-60.00", "", "ATM"}, {"B", "20241107", "-60.00", "", "ATM"}}));
    Ran killed = dispatchedInChild(dir(), {"statement", "CHECKS.DBF", "s.ofx", "--apply"}, [&] {
      killBefore = killAfter;
      bank::setBeforeRecordWrite(killAt);
    });
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    const bool firstWritten = killAfter == 1;
    EXPECT_EQ(canceledFlags(h), (std::vector<bool>{firstWritten, false, false}));

    Ran next = run({"statement", "CHECKS.DBF", "s.ofx", "--apply"});
    ASSERT_EQ(next.status, 0) << next.err;
    // Only the items whose records were not canceled are matched again, to the same records.
    EXPECT_TRUE(has(next.out, firstWritten ? "Matched (1):" : "Matched (2):")) << next.out;
    EXPECT_EQ(has(next.out, "already cleared (record 1)"), firstWritten) << next.out;
    EXPECT_EQ(canceledFlags(h), (std::vector<bool>{true, true, false}));
    // The claim whose record was canceled is settled; the other was freed and claimed anew.
    const std::string rows =
        query(dir() / "CHECKS.ZXS", "SELECT item, record, state FROM used ORDER BY item");
    EXPECT_EQ(rows, firstWritten ? "A|1|cleared\nB|2|claimed\n" : "A|1|claimed\nB|2|claimed\n");
    Ran after = run({"statement", "CHECKS.DBF", "s.ofx"});
    EXPECT_TRUE(has(after.out, "Matched (0):")) << after.out;
    EXPECT_TRUE(has(after.out, "already cleared (record 1)")) << after.out;
    EXPECT_TRUE(has(after.out, "already cleared (record 2)")) << after.out;
  }
}

}  // namespace
}  // namespace zx::test
