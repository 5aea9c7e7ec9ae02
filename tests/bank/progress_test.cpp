// The progress of --apply on standard error: only on a terminal, only after a second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "bank/progress.h"

namespace zx::bank {
namespace {

using namespace std::chrono_literals;

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe2(fds_, O_NONBLOCK), 0); }
  void TearDown() override { ::close(fds_[0]), ::close(fds_[1]); }

  std::string written() {
    char buf[4096];
    ssize_t n = ::read(fds_[0], buf, sizeof buf);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
  }
  Progress::Clock clock() {
    return [this] { return std::chrono::steady_clock::time_point(now_); };
  }

  int fds_[2] = {-1, -1};
  std::chrono::steady_clock::duration now_{};
};

TEST_F(ProgressTest, ShownOnATerminalOnceTheWorkTakesMoreThanASecond) {
  {
    Progress p("writing", 40000, fds_[1], true, clock());
    now_ = 900ms;
    p.step(100);
    EXPECT_EQ(written(), "");
    now_ = 1100ms;
    p.step(200);
    EXPECT_EQ(written(), "\rwriting: 200 of 40000");
    now_ = 1200ms;
    p.step(300);  // not again within a quarter of a second
    EXPECT_EQ(written(), "");
    now_ = 1400ms;
    p.step(400);
    EXPECT_EQ(written(), "\rwriting: 400 of 40000");
  }
  EXPECT_EQ(written(), "\r\033[K");  // the line cleared at the end

  Progress quick("writing", 10, fds_[1], true, clock());
  quick.step(5);
  quick.finish();
  EXPECT_EQ(written(), "");  // a short run says nothing
  Progress file("writing", 40000, fds_[1], false, clock());
  now_ += 10s;
  file.step(100);
  file.finish();
  EXPECT_EQ(written(), "");  // not a terminal
}

}  // namespace
}  // namespace zx::bank
