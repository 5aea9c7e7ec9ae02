// Journal layout: "ZXJ2", the file's device (8 bytes) and inode (8), its header length (4) and
// header bytes from offset 4 on (the count and the layout; the date changes with every write),
// the record's offset (8) and length (4), the bytes before, the bytes after, then a checksum
// (8) of all that, integers little-endian. It lives beside the file under a hidden name only
// while a rewrite is under way.
#include "runtime/files/rewrite_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "runtime/core/bytes.h"
#include "runtime/core/errors.h"
#include "runtime/core/fnv1a.h"
#include "runtime/files/file_calls.h"
#include "runtime/files/file_io.h"

namespace zx::io {

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::size_t kIdentity = 4 + 8 + 8 + 4;  // magic, device, inode, header length
constexpr std::size_t kMaxHeader = 65536 + 32;
constexpr std::size_t kMaxRecord = 65536;
constexpr std::size_t kMaxJournal = kIdentity + kMaxHeader + 12 + 2 * kMaxRecord + 8;

void append64(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
void append32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// Part old, part new as a power cut leaves a write: each disk sector of the record (from
// offset `at` of the file) holds its old bytes or its new bytes, and the whole is neither.
bool torn(std::string_view now, std::string_view before, std::string_view after, std::uint64_t at) {
  if (now == before || now == after) return false;
  for (std::size_t lo = 0; lo < now.size();) {
    const std::size_t hi = std::min<std::size_t>(now.size(), lo + kSector - (at + lo) % kSector);
    const std::string_view piece = now.substr(lo, hi - lo);
    if (piece != before.substr(lo, hi - lo) && piece != after.substr(lo, hi - lo)) return false;
    lo = hi;
  }
  return true;
}

JournalFinding foreign(std::string why) {
  JournalFinding f;
  f.kind = JournalFinding::kForeign;
  f.why = std::move(why);
  return f;
}

bool identity(int fd, std::uint64_t& device, std::uint64_t& inode) {
  struct stat st {};
  if (sys::calls().fstat(fd, &st) != 0) return false;
  device = std::uint64_t(st.st_dev);
  inode = std::uint64_t(st.st_ino);
  return true;
}

int removalError(int err) {
  return err == EACCES || err == EPERM || err == EROFS ? kReadOnly : kIoError;
}

// The folder of `journal`, open, and checked to hold the table open as `fd` under the name the
// system gives it: a folder swapped for a link once the journal's path was found is never
// written in. RuntimeError with `name` when it cannot be had.
int openFolderHolding(int fd, const std::filesystem::path& journal, const std::string& name) {
  const std::filesystem::path folder = journal.parent_path();
  int dir = sys::calls().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) throw RuntimeError(removalError(errno), name);
  std::error_code ec;
  const std::filesystem::path self =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec || !self.is_absolute()) return dir;  // without /proc: the folder by its name
  struct stat held {
  }, st{};
  if (self.parent_path() == folder &&
      sys::calls().fstatat(dir, self.filename().c_str(), &held, AT_SYMLINK_NOFOLLOW) == 0 &&
      sys::calls().fstat(fd, &st) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino)
    return dir;
  sys::calls().close(dir);
  throw RuntimeError(kIoError, name);
}

// Closes the folder when it goes.
struct Folder {
  explicit Folder(int f) : fd(f) {}
  int fd;
  ~Folder() { sys::calls().close(fd); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
};

}  // namespace

// FNV-1a from the journal's own start value (a digit short of the published basis), which
// every journal written so far is checked with.
std::uint64_t journalChecksum(std::string_view s) {
  return fnv1a(s, 1469598103934665603ULL);
}

bool changesTwoSectors(std::string_view before, std::string_view after, std::uint64_t at) {
  std::size_t first = 0, last = before.size();
  while (first < before.size() && before[first] == after[first]) ++first;
  if (first == before.size()) return false;
  while (last > first && before[last - 1] == after[last - 1]) --last;
  return (at + first) / kSector != (at + last - 1) / kSector;
}

std::filesystem::path journalPath(int fd, const std::filesystem::path& path) {
  // The folder that holds the file itself, whatever name (or link) it was opened by.
  std::filesystem::path folder = path.parent_path();
  std::error_code ec;
  std::filesystem::path self =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (!ec && self.is_absolute()) folder = self.parent_path();
  std::uint64_t device = 0, inode = 0;
  identity(fd, device, inode);
  char name[64];
  std::snprintf(name, sizeof name, ".zxj-%016llx-%016llx", static_cast<unsigned long long>(device),
                static_cast<unsigned long long>(inode));
  return folder / name;
}

void writeRewriteJournal(int fd, const std::filesystem::path& journal, const JournaledTable& table,
                         std::uint64_t at, std::string_view before, std::string_view after,
                         const std::string& name) {
  std::uint64_t device = 0, inode = 0;
  if (!identity(fd, device, inode) || table.header.size() != table.headerLength ||
      table.headerLength < 4 || before.size() != after.size())
    throw RuntimeError(kIoError, name);
  std::string j = "ZXJ2";
  append64(j, device);
  append64(j, inode);
  append32(j, table.headerLength);
  j.append(table.header.substr(4));
  append64(j, at);
  append32(j, std::uint32_t(before.size()));
  j.append(before);
  j.append(after);
  append64(j, journalChecksum(j));
  // Relative to the table's own folder. Whatever bears the name goes first; the new file is
  // then made exclusively, so a link or another file planted there is never followed or
  // overwritten.
  const Folder dir{openFolderHolding(fd, journal, name)};
  const std::string leaf = journal.filename().string();
  if (sys::calls().unlinkat(dir.fd, leaf.c_str(), 0) != 0 && errno != ENOENT)
    throw RuntimeError(removalError(errno), name);
  // Readable by whoever may read the table: it holds the table's own bytes, and a reader that
  // cannot read it cannot tell which record may be torn.
  struct stat table_st {};
  const mode_t readers = sys::calls().fstat(fd, &table_st) == 0
                             ? mode_t(table_st.st_mode & (S_IRGRP | S_IROTH))
                             : mode_t(0);
  int jfd = sys::calls().openat(dir.fd, leaf.c_str(),
                                O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC,
                                S_IRUSR | S_IWUSR | readers);
  if (jfd < 0) throw RuntimeError(errno == EEXIST ? kCannotCreate : writeErrorNumber(errno), name);
  try {
    // The read bits exactly, whatever the umask.
    if (readers && sys::calls().fchmod(jfd, S_IRUSR | S_IWUSR | readers) != 0)
      throw RuntimeError(writeErrorNumber(errno), name);
    writeFully(jfd, j.data(), j.size(), 0, name);
    syncData(jfd, name);
    sys::calls().close(jfd);
    jfd = -1;
    syncFolder(dir.fd, name);  // its name on disk before the file changes, or a cut loses it
  } catch (...) {
    if (jfd >= 0) sys::calls().close(jfd);
    sys::calls().unlinkat(dir.fd, leaf.c_str(), 0);
    throw;
  }
}

void removeRewriteJournal(int fd, const std::filesystem::path& journal, const std::string& name) {
  const Folder dir{openFolderHolding(fd, journal, name)};
  if (sys::calls().unlinkat(dir.fd, journal.filename().c_str(), 0) != 0) {
    if (errno == ENOENT) return;
    throw RuntimeError(removalError(errno), name);
  }
  syncFolder(dir.fd, name);
}

JournalFinding parseRewriteJournal(std::string_view j, std::uint64_t device, std::uint64_t inode,
                                   const JournaledTable& table, const ReadCurrent& current) {
  JournalFinding f;
  f.kind = JournalFinding::kIncomplete;
  // A journal cut short (or never fully written) was never followed by a write to the file.
  if (j.size() < kIdentity + 12 + 8 || j.substr(0, 4) != "ZXJ2") return f;
  if (u64(&j[j.size() - 8]) != journalChecksum(j.substr(0, j.size() - 8))) return f;
  const std::uint32_t headerLength = u32(&j[20]);
  if (headerLength < 4 || headerLength > kMaxHeader || j.size() < kIdentity + headerLength + 16)
    return foreign("its layout is not one this program writes");
  const std::size_t rest = kIdentity + headerLength - 4;
  const std::uint64_t at = u64(&j[rest]);
  const std::uint32_t len = u32(&j[rest + 8]);
  if (j.size() != rest + 12 + 2 * std::uint64_t(len) + 8)
    return foreign("its layout is not one this program writes");
  if (u64(&j[4]) != device || u64(&j[12]) != inode) return foreign("it names another file");
  if (headerLength != table.headerLength || table.header.size() != headerLength ||
      j.substr(kIdentity, headerLength - 4) != table.header.substr(4))
    return foreign("it names another header");
  // One whole counted record, never the header or anything past the records.
  const std::uint64_t rl = table.recordLength;
  if (rl == 0 || len != rl || at < headerLength || (at - headerLength) % rl != 0 ||
      (at - headerLength) / rl >= table.count)
    return foreign("it names no whole record of the file");
  const std::string_view before = j.substr(rest + 12, len), after = j.substr(rest + 12 + len, len);
  // This program journals only a change that a cut could tear between two sectors.
  if (!changesTwoSectors(before, after, at))
    return foreign("the change it names lies in one sector");
  std::string now;
  if (!current(at, now) || now.size() != len) return foreign("the file is shorter than it names");
  f.recno = std::uint32_t((at - headerLength) / rl + 1);
  f.at = at;
  // Part old, part new: the rewrite was cut by a power cut and never reported done.
  f.kind = torn(now, before, after, at) ? JournalFinding::kTorn : JournalFinding::kSpent;
  if (f.kind == JournalFinding::kTorn) f.before.assign(before);
  return f;
}

JournalFinding readRewriteJournal(int fd, const std::filesystem::path& journal,
                                  const JournaledTable& table, const std::string& name) {
  int jfd;
  do jfd = sys::calls().open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  while (jfd < 0 && errno == EINTR);
  if (jfd < 0) {
    if (errno == ENOENT) return {};
    if (errno == EACCES) {  // a rewrite under way whose record this user cannot learn
      JournalFinding f = foreign("it cannot be read");
      f.kind = JournalFinding::kUnreadable;
      return f;
    }
    return foreign(errno == ELOOP ? "it is a link" : "it cannot be read");
  }
  struct stat st {};
  std::string j;
  const bool regular = sys::calls().fstat(jfd, &st) == 0 && S_ISREG(st.st_mode);
  const bool large = regular && std::uint64_t(st.st_size) > kMaxJournal;
  if (regular && !large) {
    j.resize(std::size_t(st.st_size) + 1);
    try {
      // A failed read is no journal cut short: taken for one, it would be removed unapplied.
      j.resize(readAt(jfd, j.data(), j.size(), 0, name));
    } catch (...) {
      sys::calls().close(jfd);
      throw;
    }
  }
  sys::calls().close(jfd);
  if (!regular) return foreign("it is not a regular file");
  if (large || j.size() > kMaxJournal) return foreign("it is larger than any journal");
  // Only this user or the file's owner writes journals, with one name and writable by none
  // else: a journal another user planted in a folder they may write in is never applied, even
  // one that names a record of this file rightly.
  struct stat file {};
  if (sys::calls().fstat(fd, &file) != 0) return foreign("the file cannot be examined");
  if ((st.st_uid != ::geteuid() && st.st_uid != file.st_uid) || st.st_nlink != 1 ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return foreign("it was not written by this user");
  std::uint64_t device = 0, inode = 0;
  if (!identity(fd, device, inode)) return foreign("the file cannot be examined");
  return parseRewriteJournal(j, device, inode, table, [&](std::uint64_t at, std::string& out) {
    out.assign(table.recordLength, '\0');
    return readAt(fd, out.data(), out.size(), at, name) == out.size();
  });
}

}  // namespace zx::io
