// A writer killed at random instants during appends leaves a table that opens and holds every
// record it reported saved, nothing garbled. ZX_LONG=1 runs many more trials.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "tests/support/fixture.h"

namespace zx::test {
namespace {

struct Expected {
  Decimal no, amt;
  std::string cto, memo;
  bool can;
};
Expected expectedFor(std::int64_t r) {
  return {Decimal::fromUnits(r % 100000, {.width = 6, .decimals = 0}),
          Decimal::fromUnits(r * 101, {.width = 10, .decimals = 2}), "PAYEE " + std::to_string(r),
          "M" + std::to_string(r), r % 2 == 1};
}

// The child: appends records until killed, telling the parent each completed record number.
[[noreturn]] void appendForever(const std::filesystem::path& dir, int out) {
  Drives drives({{'C', dir}});
  Tables t(drives);
  t.use("KILL");
  for (std::int64_t r = t.reccount() + 1;; ++r) {
    Expected e = expectedFor(r);
    t.appendBlank();
    t.replace({{"NO", e.no}, {"CTO", e.cto}, {"AMT", e.amt}, {"MEMO", e.memo}, {"CAN", e.can}});
    std::int64_t done = t.recno();
    if (::write(out, &done, sizeof done) != sizeof done) ::_exit(3);
  }
}

using Kill = TablesTest;

TEST_F(Kill, KilledAppenderLeavesEveryReportedRecord) {
  const char* longRun = std::getenv("ZX_LONG");
  const int trials = longRun && std::string(longRun) == "1" ? 1000 : 50;
  create("KILL.DBF", registerFields());
  std::mt19937 random(12345);
  std::int64_t reported = 0;
  std::set<std::int64_t> unfilled;
  int between = 0;
  for (int trial = 0; trial < trials; ++trial) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      try {
        appendForever(dir.path, fds[1]);
      } catch (...) {
        ::_exit(2);
      }
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    std::int64_t done;
    while (::read(fds[0], &done, sizeof done) == sizeof done) reported = std::max(reported, done);
    ::close(fds[0]);

    // How often a kill fell between an append's two writes (reported, not asserted).
    std::uintmax_t size = std::filesystem::file_size(at("KILL.DBF"));
    t.use("KILL");
    if (size > 225 + std::uintmax_t(t.reccount()) * 63 + 1) ++between;
    ASSERT_GE(t.reccount(), reported) << "trial " << trial;
    ASSERT_LE(t.reccount(), reported + 1) << "trial " << trial;
    for (t.goTop(); !t.eof(); t.skip()) {
      Expected e = expectedFor(t.recno());
      bool blank = t.text("CTO") == std::string(25, ' ') && t.number("NO").isZero();
      // Appended but killed before it was filled: never reported, and blank for good.
      if (blank && (t.recno() > reported || unfilled.count(t.recno()))) {
        unfilled.insert(t.recno());
        continue;
      }
      ASSERT_EQ(t.number("NO"), e.no) << "record " << t.recno() << " trial " << trial;
      ASSERT_EQ(t.number("AMT"), e.amt) << "record " << t.recno();
      ASSERT_EQ(trimRight(t.text("CTO")), e.cto) << "record " << t.recno();
      ASSERT_EQ(trimRight(t.text("MEMO")), e.memo) << "record " << t.recno();
      ASSERT_EQ(t.logical("CAN"), e.can) << "record " << t.recno();
    }
    if (t.reccount() > reported) {
      // A record filled but killed before it was reported is still whole; count it.
      reported = t.reccount();
    }
    t.close();
  }
  EXPECT_GT(reported, 0);
  RecordProperty("killed_between_writes", between);
  RecordProperty("records", int(reported));
}

}  // namespace
}  // namespace zx::test
