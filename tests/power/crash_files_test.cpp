// The power-cut layer itself: what a cut keeps of synced and unsynced writes and names.
#include <fcntl.h>

#include <set>

#include "tests/power/crash_files.h"
#include "tests/support/fixture.h"

namespace zx::test {
namespace {

using Survival = CrashFiles::Survival;

TEST(CrashFiles, KeepsWhatWasSyncedAndTearsTheRestBySector) {
  TempDir dir;
  CrashFiles files(dir.path);
  sys::FileCalls& io = sys::calls();
  const std::string file = (dir.path / "A").string();
  int fd = io.open(file.c_str(), O_CREAT | O_RDWR, 0644);
  ASSERT_GE(fd, 0);
  const std::string old(1000, 'x'), now(1000, 'y');
  ASSERT_EQ(io.pwrite(fd, old.data(), old.size(), 0), 1000);
  ASSERT_EQ(io.fdatasync(fd), 0);
  const std::size_t dataSynced = files.events();
  int d = io.open(dir.path.c_str(), O_RDONLY | O_DIRECTORY, 0);
  ASSERT_EQ(io.fsync(d), 0);
  io.close(d);
  ASSERT_EQ(io.pwrite(fd, now.data(), now.size(), 0), 1000);
  io.close(fd);
  files.stop();

  std::mt19937 random(1);
  struct Case {
    std::size_t cut;
    Survival how;
    bool named;
    std::string contents;
  } cases[] = {
      {dataSynced, Survival::kSyncedOnly, false, ""},  // the name was not synced yet
      {dataSynced, Survival::kEverything, true, old},
      {files.events(), Survival::kSyncedOnly, true, old},
      {files.events(), Survival::kNamesNotData, true, old},
      {files.events(), Survival::kEverything, true, now},
  };
  for (const Case& c : cases) {
    auto image = files.image(c.cut, c.how, random);
    ASSERT_EQ(image.count("A"), c.named ? 1u : 0u) << c.cut;
    if (c.named) {
      EXPECT_EQ(image["A"], c.contents) << c.cut;
    }
  }
  // A torn write: each 512-byte sector is wholly old or wholly new, and both kinds occur.
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    std::string a = files.image(files.events(), Survival::kSomeSectors, random)["A"];
    ASSERT_EQ(a.size(), 1000u);
    EXPECT_TRUE(a == old || a == now || a == now.substr(0, 512) + old.substr(512) ||
                a == old.substr(0, 512) + now.substr(512))
        << a;
    seen.insert(a);
  }
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace zx::test
