// The rewrite journal beside a table: what a power cut leaves is put back or read as it was,
// and nothing planted beside the table (a link, a FIFO, a crafted journal, an old journal that
// stays) ever changes a record or a file outside.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <utility>

#include "runtime/core/bytes.h"
#include "runtime/core/errors.h"
#include "runtime/files/file_calls.h"
#include "runtime/files/rewrite_journal.h"
#include "tests/support/fixture.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kHead = 33 + 32 * 3, kLen = 1 + 3 * 254;

// A power cut in the middle of a record's rewrite: of the write to the table only the bytes up
// to the first sector boundary reach the file, and the program stops there. It can also keep
// the journal from being removed or created.
class Cuts : public sys::FileCalls {
 public:
  bool tear = false, keepJournal = false, noRoomForJournal = false;
  Cuts() { previous_ = sys::install(this); }
  ~Cuts() override { sys::install(previous_); }
  Cuts(const Cuts&) = delete;
  Cuts& operator=(const Cuts&) = delete;
  int open(const char* path, int flags, mode_t mode) override {
    if (noRoomForJournal && journal(path) && (flags & O_CREAT)) return errno = ENOSPC, -1;
    const int fd = FileCalls::open(path, flags, mode);
    if (fd >= 0 && fs::path(path).extension() == ".DBF") tables_.insert(fd);
    return fd;
  }
  int openat(int dir, const char* name, int flags, mode_t mode) override {
    if (noRoomForJournal && journal(name) && (flags & O_CREAT)) return errno = ENOSPC, -1;
    return FileCalls::openat(dir, name, flags, mode);
  }
  int unlinkat(int dir, const char* name, int flags) override {
    if (keepJournal && journal(name)) return errno = EACCES, -1;
    return FileCalls::unlinkat(dir, name, flags);
  }
  int close(int fd) override {
    tables_.erase(fd);
    return FileCalls::close(fd);
  }
  ssize_t pwrite(int fd, const void* data, size_t size, off_t at) override {
    if (!tear || !tables_.count(fd) || size != kLen) return FileCalls::pwrite(fd, data, size, at);
    const std::size_t part = 512 - std::size_t(at) % 512;
    FileCalls::pwrite(fd, data, part, at);
    return errno = EIO, -1;
  }
  int unlink(const char* path) override {
    if (keepJournal && journal(path)) return errno = EACCES, -1;
    return FileCalls::unlink(path);
  }

 private:
  static bool journal(const char* path) { return std::string(path).find(".zxj") != npos; }
  static constexpr std::size_t npos = std::string::npos;
  std::set<int> tables_;
  sys::FileCalls* previous_ = nullptr;
};

std::string rec(char c) {
  return " " + std::string(kLen - 1, c);
}

class JournalTest : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path table = dir.path / "T.DBF";
  void SetUp() override {
    dbf::Table::create(table, dbf::makeHeader({{"A", 'C', 254}, {"B", 'C', 254}, {"C", 'C', 254}}),
                       "T.DBF");
    auto t = open(true);
    for (char c : {'a', 'b', 'c'}) t->append(rec(c));
  }
  std::unique_ptr<dbf::Table> open(bool lock, const fs::path& path = {}) const {
    const fs::path p = path.empty() ? table : path;
    return dbf::Table::open(p, p.filename().string(), lock);
  }
  std::string record(std::uint32_t r) const {
    std::string out;
    open(false)->read(r, out);
    return out;
  }
  std::string onDisk(std::uint32_t r) const {
    return slurp(table).substr(kHead + (r - 1) * kLen, kLen);
  }
  // The journal's name now, and the name an older program gave it.
  fs::path journal() const {
    struct stat st {};
    ::stat(table.c_str(), &st);
    char name[64];
    std::snprintf(name, sizeof name, ".zxj-%016llx-%016llx", (unsigned long long)st.st_dev,
                  (unsigned long long)st.st_ino);
    return dir.path / name;
  }
  fs::path oldJournal() const { return dir.path / ".T.DBF.zxj"; }
  // Record 2 rewritten with 'z' and cut by a power cut: the journal stays, the record is torn.
  void tearRecordTwo() {
    Cuts cuts;
    cuts.tear = true;
    auto t = open(true);
    EXPECT_THROW(t->write(2, rec('z')), RuntimeError);
    ASSERT_NE(onDisk(2), rec('b'));
    ASSERT_NE(onDisk(2), rec('z'));
  }
};

TEST_F(JournalTest, TornRecordIsPutBackByTheNextOpenForWriting) {
  tearRecordTwo();
  EXPECT_TRUE(fs::exists(journal()));
  EXPECT_EQ(open(true)->notice(), "");
  EXPECT_EQ(onDisk(2), rec('b'));
  EXPECT_FALSE(fs::exists(journal()));
}

// A layer under the files whose reads of the journal fail.
class JournalReadsFail : public sys::FileCalls {
 public:
  JournalReadsFail() { previous_ = sys::install(this); }
  ~JournalReadsFail() override { sys::install(previous_); }
  JournalReadsFail(const JournalReadsFail&) = delete;
  JournalReadsFail& operator=(const JournalReadsFail&) = delete;
  int open(const char* path, int flags, mode_t mode) override {
    const int fd = FileCalls::open(path, flags, mode);
    if (fd >= 0 && std::string(path).find(".zxj") != std::string::npos) journals_.insert(fd);
    return fd;
  }
  int close(int fd) override {
    journals_.erase(fd);
    return FileCalls::close(fd);
  }
  ssize_t pread(int fd, void* data, size_t size, off_t at) override {
    if (journals_.count(fd)) return errno = EIO, -1;
    return FileCalls::pread(fd, data, size, at);
  }

 private:
  std::set<int> journals_;
  sys::FileCalls* previous_ = nullptr;
};

// A journal that cannot be read is not taken for one cut short: the open fails with the I/O
// error, and the journal and the torn record stay as they are for an open that can read it.
TEST_F(JournalTest, AJournalWhoseReadFailsIsNeitherAppliedNorRemoved) {
  tearRecordTwo();
  const std::string torn = onDisk(2);
  for (bool lock : {true, false}) {
    SCOPED_TRACE(lock ? "for writing" : "for reading");
    JournalReadsFail fail;
    try {
      open(lock);
      ADD_FAILURE() << "the open went on without the journal";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kIoError);
      EXPECT_EQ(e.name(), "T.DBF");
    }
    EXPECT_TRUE(fs::exists(journal()));
    EXPECT_EQ(onDisk(2), torn);
  }
  EXPECT_EQ(open(true)->notice(), "");  // readable again: put back
  EXPECT_EQ(onDisk(2), rec('b'));
}

TEST_F(JournalTest, AnOpenThatCannotRepairReadsTheOldRecordAndSaysSo) {
  tearRecordTwo();
  auto reader = open(false);
  std::string got;
  reader->read(2, got);
  EXPECT_EQ(got, rec('b'));
  std::string many;
  reader->readMany(1, 3, many);
  EXPECT_EQ(many, rec('a') + rec('b') + rec('c'));
  std::uint32_t n = 0;
  EXPECT_EQ(std::string(reader->records(1, n) + kLen, kLen), rec('b'));
  EXPECT_NE(reader->notice().find("record 2 was cut short"), std::string::npos);
  EXPECT_NE(onDisk(2), rec('b'));  // nothing written
  EXPECT_TRUE(fs::exists(journal()));
}

// Every name of the file finds its journal, and a name too long for "." + name + ".zxj" is
// journaled all the same.
TEST_F(JournalTest, AnyNameOfTheFileFindsItsJournal) {
  const fs::path second = dir.path / "SECOND.DBF";
  fs::create_hard_link(table, second);
  tearRecordTwo();
  open(true, second);
  EXPECT_EQ(onDisk(2), rec('b'));

  const fs::path longName = dir.path / (std::string(247, 'L') + ".DBF");
  fs::rename(table, longName);
  table = longName;
  tearRecordTwo();
  open(true);
  EXPECT_EQ(onDisk(2), rec('b'));
}

TEST_F(JournalTest, RewriteThatCannotBeJournaledIsRefused) {
  Cuts cuts;
  cuts.noRoomForJournal = true;
  auto t = open(true);
  try {
    t->write(2, rec('z'));
    ADD_FAILURE() << "an unjournaled rewrite was made";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kDiskFull);
  }
  EXPECT_EQ(onDisk(2), rec('b'));
  t->write(2, std::string(rec('b')).replace(1, 1, "y"));  // one sector: needs no journal
  EXPECT_EQ(onDisk(2)[1], 'y');
}

TEST_F(JournalTest, LinkPlantedAsTheJournalIsNeverFollowed) {
  const fs::path victim = dir.path / "outside";
  spit(victim, "keep me");
  fs::create_symlink(victim, journal());
  fs::create_symlink(victim, oldJournal());
  auto t = open(true);
  EXPECT_NE(t->notice().find("kept and not applied: it is a link"), std::string::npos);
  t->write(2, rec('z'));
  EXPECT_EQ(slurp(victim), "keep me");
  EXPECT_EQ(onDisk(2), rec('z'));
  EXPECT_FALSE(fs::exists(fs::symlink_status(journal())));
}

// Runs `swap` before the first open of a folder or of the journal: another program replacing
// the table's folder with a link once the journal's path was found.
class SwapFolder : public sys::FileCalls {
 public:
  explicit SwapFolder(std::function<void()> swap) : swap_(std::move(swap)) {
    previous_ = sys::install(this);
  }
  ~SwapFolder() override { sys::install(previous_); }
  SwapFolder(const SwapFolder&) = delete;
  SwapFolder& operator=(const SwapFolder&) = delete;
  int open(const char* path, int flags, mode_t mode) override {
    const bool journal = std::string(path).find(".zxj") != std::string::npos;
    if (((flags & O_DIRECTORY) || journal) && swap_) std::exchange(swap_, nullptr)();
    return FileCalls::open(path, flags, mode);
  }

 private:
  std::function<void()> swap_;
  sys::FileCalls* previous_ = nullptr;
};

TEST_F(JournalTest, FolderSwappedForALinkIsNeverWrittenIn) {
  const fs::path sub = dir.path / "SUB";
  fs::create_directory(sub);
  fs::rename(table, sub / "T.DBF");
  table = sub / "T.DBF";
  TempDir outside;
  auto t = open(true);
  {
    const SwapFolder swap([&] {
      fs::rename(sub, dir.path / "OLD");
      fs::create_directory_symlink(outside.path, sub);
    });
    EXPECT_THROW(t->write(2, rec('z')), RuntimeError);
  }
  EXPECT_TRUE(fs::is_empty(outside.path));
  EXPECT_EQ(slurp(dir.path / "OLD" / "T.DBF").substr(kHead + kLen, kLen), rec('b'));
}

TEST_F(JournalTest, FifoAsTheJournalNeverBlocksAnOpen) {
  ASSERT_EQ(::mkfifo(journal().c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(oldJournal().c_str(), 0600), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(60);  // a blocked open would otherwise hang the test run
    try {
      auto t = open(true);
      t->write(2, rec('z'));
      _exit(t->notice().find("not a regular file") != std::string::npos ? 0 : 2);
    } catch (...) {
      _exit(3);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(onDisk(2), rec('z'));
}

// A journal of this file that cannot be removed after recovery makes the table read-only for
// the session: a later change would otherwise be undone by it at the next open.
TEST_F(JournalTest, JournalThatCannotBeRemovedIsNeverAppliedAgain) {
  tearRecordTwo();
  std::string last = rec('b');
  {
    Cuts cuts;
    cuts.keepJournal = true;
    auto t = open(true);
    EXPECT_EQ(onDisk(2), rec('b'));
    EXPECT_NE(t->notice().find("cannot be removed"), std::string::npos);
    // Part of the torn write again, in one sector: it needs no journal.
    std::string changed = rec('b');
    for (std::size_t i = 1; i < 100; ++i) changed[i] = 'z';
    try {
      t->write(2, changed);
      last = changed;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number(), kReadOnly);
      EXPECT_EQ(e.name(), journal().filename().string());
    }
  }
  open(true);
  EXPECT_EQ(onDisk(2), last);
}

// A journal with a right checksum that names anything but one whole counted record of this
// very file is kept, reported and never applied.
TEST_F(JournalTest, CraftedJournalIsNeverApplied) {
  const std::string head = slurp(table).substr(0, kHead);
  struct stat st {};
  ::stat(table.c_str(), &st);
  auto le = [](std::uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
  };
  auto fnv = [&le](const std::string& s) { return le(io::journalChecksum(s), 8); };
  struct Case {
    const char* what;
    std::uint64_t at, inode;
    std::uint32_t len;
    std::string header;
  };
  const std::string other = std::string(head).replace(12, 1, "\x07");
  const std::uint64_t ino = st.st_ino;
  const Case cases[] = {
      {"the header", 0, ino, kHead, head},
      {"another file", kHead + kLen, ino + 1, kLen, head},
      {"another header", kHead + kLen, ino, kLen, other},
      {"half a record", kHead + kLen + 7, ino, kLen, head},
      {"a record past the count", kHead + 3 * kLen, ino, kLen, head},
      {"less than a record", kHead + kLen, ino, kLen - 1, head},
  };
  const std::string file = slurp(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spit(table, file);
    // Old bytes the attacker wants; new bytes one byte off, so the file reads as torn between.
    std::string now = (file + std::string(kLen, ' ')).substr(c.at, c.len);
    std::string want = now, after = now;
    want[c.len / 2] = '9';
    after[c.len - 1] = char(after[c.len - 1] ^ 1);
    std::string j = "ZXJ2";
    for (const std::string& part : {le(st.st_dev, 8), le(c.inode, 8), le(kHead, 4),
                                    c.header.substr(4), le(c.at, 8), le(c.len, 4), want, after})
      j += part;
    spit(journal(), j + fnv(j));
    // The same for the journal's former name and layout.
    std::string old = "ZXJ1";
    for (const std::string& part : {le(c.at, 8), le(c.len, 4), want, after}) old += part;
    spit(oldJournal(), old + fnv(old));
    auto t = open(true);
    EXPECT_NE(t->notice().find("kept and not applied"), std::string::npos) << t->notice();
    t.reset();
    EXPECT_EQ(slurp(table), file);
    EXPECT_TRUE(fs::exists(journal()));
  }
}

// A journal that names a record of this file rightly, but that another user wrote (one who may
// write in the folder, not in the register), or one that others may write, is never applied.
TEST_F(JournalTest, JournalOfAnotherUserIsNeverApplied) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  tearRecordTwo();
  const std::string torn = slurp(table);
  struct Case {
    const char* what;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"another user's", [&] { ASSERT_EQ(::chown(journal().c_str(), 4242, 4242), 0); }},
      {"writable by others", [&] { ASSERT_EQ(::chmod(journal().c_str(), 0666), 0); }},
  };
  const std::string j = slurp(journal());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spit(table, torn);
    fs::remove(journal());
    spit(journal(), j);
    ::chmod(journal().c_str(), 0600);
    c.plant();
    auto t = open(true);
    EXPECT_NE(t->notice().find("not written by this user"), std::string::npos) << t->notice();
    t.reset();
    EXPECT_EQ(slurp(table), torn);
  }
}

}  // namespace
}  // namespace zx::test

namespace zx::test {
namespace {

// A journaled rewrite torn by a failed write keeps its journal until its record is whole
// again: the next change puts the old bytes back first. The files are then as a power cut
// right after that change would leave them, and the record is never left torn without a copy.
TEST_F(JournalTest, AFailedRewriteKeepsItsJournalUntilItsRecordIsWhole) {
  struct Case {
    const char* what;
    std::function<void(dbf::Table&)> next;
  };
  const Case cases[] = {
      {"another record rewritten", [](dbf::Table& t) { t.write(1, rec('y')); }},
      {"a record appended", [](dbf::Table& t) { t.append(rec('d')); }},
  };
  const std::string file = slurp(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spit(table, file);
    std::unique_ptr<dbf::Table> t;
    {
      Cuts cuts;
      cuts.tear = true;
      t = open(true);
      EXPECT_THROW(t->write(2, rec('z')), RuntimeError);
    }
    ASSERT_NE(onDisk(2), rec('b'));
    c.next(*t);
    t.reset();
    open(true);
    EXPECT_EQ(onDisk(2), rec('b'));
    EXPECT_FALSE(fs::exists(journal()));
  }
}

// A journal naming a change inside one sector describes no write a power cut could tear:
// however rightly it names the file and the record, it is never applied.
TEST_F(JournalTest, JournalOfAChangeInsideOneSectorIsNeverApplied) {
  const std::string file = slurp(table);
  struct stat st {};
  ::stat(table.c_str(), &st);
  auto le = [](std::uint64_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
  };
  const std::uint64_t at = kHead + kLen;  // record 2; its bytes 200.. lie in sector 2
  std::string before = file.substr(at, kLen), after = before;
  before.replace(200, 7, "9999.99");
  after[210] = char(after[210] ^ 1);
  std::string j = "ZXJ2";
  for (const std::string& part : {le(st.st_dev, 8), le(st.st_ino, 8), le(kHead, 4),
                                  file.substr(4, kHead - 4), le(at, 8), le(kLen, 4), before, after})
    j += part;
  spit(journal(), j + le(io::journalChecksum(j), 8));
  auto t = open(true);
  EXPECT_NE(t->notice().find("kept and not applied"), std::string::npos) << t->notice();
  t.reset();
  EXPECT_EQ(slurp(table), file);
}

// Runs `body` as another user (uid and gid 4242) in a child; its exit status.
int asAnotherUser(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(4242) != 0 || ::setuid(4242) != 0) ::_exit(99);
    try {
      ::_exit(body());
    } catch (...) {
      ::_exit(98);
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A user who may read the table reads a record torn in a rewrite as it was before, from its
// journal; one who may not read the journal is told no figure is sure, never served the torn
// bytes as good ones.
TEST_F(JournalTest, AnotherUserNeverReadsATornRecordAsGood) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  ASSERT_EQ(::chmod(dir.path.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(table.c_str(), 0644), 0);
  tearRecordTwo();
  EXPECT_EQ(asAnotherUser([&] {
              auto t = open(false);
              std::string got;
              t->read(2, got);
              if (got != rec('b')) return 1;
              return t->notice().find("record 2 was cut short") != std::string::npos ? 0 : 2;
            }),
            0);
  ASSERT_EQ(::chmod(journal().c_str(), 0600), 0);
  EXPECT_EQ(asAnotherUser([&] {
              auto t = open(false);
              if (!t->unsure() || t->notice().find("cannot be read") == std::string::npos) return 1;
              Drives drives({{'C', dir.path}});
              Tables tables(drives);
              try {
                tables.use("T");  // the console program's open
              } catch (const RuntimeError& e) {
                return e.number() == kTableDamaged ? 0 : 2;
              }
              return 3;
            }),
            0);
}

}  // namespace
}  // namespace zx::test
