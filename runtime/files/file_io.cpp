#include "runtime/files/file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/core/errors.h"
#include "runtime/core/short_bytes.h"
#include "runtime/files/file_calls.h"

namespace zx::io {

namespace {

[[noreturn]] void fail(int number, const std::string& name) {
  throw RuntimeError(number, name);
}

// Temporary names carry the writer's process id: ".zxtmp<pid>.XXXXXX".
std::string tempPattern(const std::filesystem::path& target) {
  return (target.parent_path() / (".zxtmp" + std::to_string(::getpid()) + ".XXXXXX")).string();
}

// Removes the temporaries that programs killed while writing left in `dir` (their process is
// gone); those of running programs stay.
void removeLeftTemporaries(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(".zxtmp", 0) != 0) continue;
    const long pid = std::strtol(n.c_str() + 6, nullptr, 10);
    if (pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
      sys::calls().unlink(e.path().c_str());
  }
}

// Where a bus error during a copy out of a mapping returns to; null outside such a copy.
thread_local sigjmp_buf* mappedCopy = nullptr;
struct sigaction previousBusAction {};

void onBusError(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* jump = mappedCopy) siglongjmp(*jump, 1);
  // Not ours: what was there before handles it (by default the program ends).
  sigaction(SIGBUS, &previousBusAction, nullptr);
  if ((previousBusAction.sa_flags & SA_SIGINFO) && previousBusAction.sa_sigaction)
    previousBusAction.sa_sigaction(sig, info, context);
  else
    raise(sig);
}

void catchBusErrors() {
  static const bool installed = [] {
    struct sigaction sa {};
    sa.sa_sigaction = onBusError;
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;  // not blocked after the jump out
    sigemptyset(&sa.sa_mask);
    return sigaction(SIGBUS, &sa, &previousBusAction) == 0;
  }();
  (void)installed;
}

}  // namespace

bool copyFromMapping(void* to, const void* from, std::size_t size) {
  catchBusErrors();
  sigjmp_buf jump;
  if (sigsetjmp(jump, 0) != 0) {
    mappedCopy = nullptr;
    return false;
  }
  mappedCopy = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  mappedCopy = nullptr;
  return true;
}

std::size_t copyRunFromMapping(char* to, const char* const* from, std::size_t n, std::size_t size) {
  catchBusErrors();
  sigjmp_buf jump;
  volatile std::size_t done = 0;  // kept across the jump back
  if (sigsetjmp(jump, 0) != 0) {
    mappedCopy = nullptr;
    return done;
  }
  mappedCopy = &jump;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  for (std::size_t i = 0; i < n; ++i) {
    shortCopy(to + i * size, from[i], size);  // a record of a register: a few dozen bytes
    std::atomic_signal_fence(std::memory_order_seq_cst);
    done = i + 1;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  mappedCopy = nullptr;
  return n;
}

namespace {
// The bytes read; `failed` tells a read that went wrong from the end of the file.
std::size_t readWhole(int fd, void* buf, std::size_t size, std::uint64_t offset, bool& failed) {
  std::size_t done = 0;
  failed = false;
  while (done < size) {
    ssize_t n =
        sys::calls().pread(fd, static_cast<char*>(buf) + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    failed = n < 0;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  return done;
}
}  // namespace

std::size_t readAt(int fd, void* buf, std::size_t size, std::uint64_t offset) {
  bool failed = false;
  return readWhole(fd, buf, size, offset, failed);
}

std::size_t readAt(int fd, void* buf, std::size_t size, std::uint64_t offset,
                   const std::string& name) {
  bool failed = false;
  const std::size_t done = readWhole(fd, buf, size, offset, failed);
  if (failed) fail(kIoError, name);
  return done;
}

int writeErrorNumber(int err) {
  switch (err) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
    case EBADF:
      return kReadOnly;
    default:
      return kIoError;
  }
}

int openErrorNumber(int err) {
  switch (err) {
    case ENOENT:
      return kFileNotFound;
    case EACCES:
    case EPERM:
      return kPermissionDenied;
    default:
      return kIoError;
  }
}

void writeFully(int fd, const void* bytes, std::size_t size, std::uint64_t offset,
                const std::string& name) {
  const char* data = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = sys::calls().pwrite(fd, data + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(writeErrorNumber(errno), name);
    if (n == 0) fail(kDiskFull, name);
    done += std::size_t(n);
  }
}

void syncData(int fd, const std::string& name) {
  while (sys::calls().fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) return;  // a file system that cannot sync
    fail(writeErrorNumber(errno), name);
  }
}

void ignoreFileSizeSignal() {
  struct sigaction old {};
  if (sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGXFSZ, &ign, nullptr);
  }
}

void syncFolder(int dir, const std::string& name) {
  int r;
  do r = sys::calls().fsync(dir);
  while (r != 0 && errno == EINTR);
  // The name change is not known to be on disk: the caller must not report it done.
  if (r != 0 && errno != EINVAL && errno != EROFS) fail(writeErrorNumber(errno), name);
}

void syncDirectory(const std::filesystem::path& file, const std::string& name) {
  int dir = sys::calls().open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) fail(kIoError, name);
  try {
    syncFolder(dir, name);
  } catch (...) {
    sys::calls().close(dir);
    throw;
  }
  sys::calls().close(dir);
}

namespace {
bool under(const std::filesystem::path& home, const std::filesystem::path& target) {
  auto [h, t] = std::mismatch(home.begin(), home.end(), target.begin(), target.end());
  return h == home.end() && t != target.end();
}
}  // namespace

bool openedInside(int fd, const std::filesystem::path& path, const std::filesystem::path& dir) {
  if (dir.empty()) return true;
  std::error_code ec;
  const std::filesystem::path home = std::filesystem::canonical(dir, ec);
  if (ec) return false;
  // The system's name of the open file.
  const std::filesystem::path self =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (!ec && self.is_absolute()) return under(home, self);
  // Without /proc: the name resolved now must lie inside and be the very file that is open.
  const std::filesystem::path target = std::filesystem::canonical(path, ec);
  return !ec && under(home, target) && sameFile(fd, target);
}

void checkOpenedInside(int fd, const std::filesystem::path& path, const std::filesystem::path& dir,
                       const std::string& name) {
  if (openedInside(fd, path, dir)) return;
  sys::calls().close(fd);
  fail(kOutsideDrive, name);
}

bool sameFile(int fd, int other) {
  struct stat a {
  }, b{};
  return sys::calls().fstat(fd, &a) == 0 && sys::calls().fstat(other, &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameFile(int fd, const std::filesystem::path& other) {
  struct stat a {
  }, b{};
  return sys::calls().fstat(fd, &a) == 0 && sys::calls().stat(other.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void removeFile(const std::filesystem::path& path, const std::string& name) {
  if (sys::calls().unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return;
    fail(errno == EACCES || errno == EPERM || errno == EROFS ? kReadOnly : kIoError, name);
  }
  syncDirectory(path, name);
}

TempFile::TempFile(const std::filesystem::path& target, std::string name)
    : target_(target), name_(std::move(name)) {
  ignoreFileSizeSignal();
  removeLeftTemporaries(target.parent_path());
  // An unnamed file where the system has them: a kill while it is written leaves nothing
  // behind in the user's folder (a named one would stay there for ever).
  fd_ = sys::calls().open(target.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
  if (fd_ >= 0) return;
  std::string pattern = tempPattern(target);
  fd_ = sys::calls().mkstemp(pattern.data());
  if (fd_ < 0) fail(errno == EROFS || errno == EACCES ? kReadOnly : kCannotCreate, name_);
  temp_ = pattern;
  sys::calls().fchmod(fd_, 0644);
}

TempFile::~TempFile() {
  if (fd_ >= 0) sys::calls().close(fd_);
  if (!temp_.empty()) sys::calls().unlink(temp_.c_str());
}

void TempFile::flush() {
  writeFully(fd_, buffer_.data(), buffer_.size(), size_, name_);
  size_ += buffer_.size();
  buffer_.clear();
}

void TempFile::write(const void* data, std::size_t size) {
  if (size >= (1u << 20)) {  // large: straight to the file, not copied
    flush();
    writeFully(fd_, static_cast<const char*>(data), size, size_, name_);
    startWriteback(size_, size);
    size_ += size;
    return;
  }
  buffer_.append(static_cast<const char*>(data), size);
  if (buffer_.size() >= (1u << 20)) {
    const std::uint64_t start = size_;
    const std::size_t length = buffer_.size();
    flush();
    startWriteback(start, length);
  }
}

// The disk write of a large piece is started as soon as it is written, so that it runs while
// the rest is made and the sync at the commit has little left to wait for. Advice only: a
// failure is the sync's to report.
void TempFile::startWriteback(std::uint64_t offset, std::size_t size) {
  sys::calls().sync_file_range(fd_, off_t(offset), off_t(size), SYNC_FILE_RANGE_WRITE);
}

void TempFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  flush();
  writeFully(fd_, static_cast<const char*>(data), size, offset, name_);
}

FileLock TempFile::lockNew() {
  if (sys::calls().flock(fd_, LOCK_EX | LOCK_NB) != 0)
    return {};  // nobody else knows this file yet
  return FileLock::share(fd_);
}

void TempFile::commit() {
  flush();
  syncData(fd_, name_);
  if (temp_.empty()) {
    // Unnamed: a new file is linked in under its own name at once; one that replaces a file
    // gets a temporary name only for the moment before the rename.
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (sys::calls().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) ==
        0) {
      sys::calls().close(fd_);
      fd_ = -1;
      syncDirectory(target_, name_);
      return;
    }
    if (errno != EEXIST) fail(writeErrorNumber(errno), name_);
    std::string pattern = tempPattern(target_);
    int probe = sys::calls().mkstemp(pattern.data());
    if (probe < 0) fail(errno == EROFS || errno == EACCES ? kReadOnly : kCannotCreate, name_);
    sys::calls().close(probe);
    sys::calls().unlink(pattern.c_str());
    if (sys::calls().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, pattern.c_str(), AT_SYMLINK_FOLLOW) !=
        0)
      fail(writeErrorNumber(errno), name_);
    temp_ = pattern;
  }
  sys::calls().close(fd_);
  fd_ = -1;
  if (sys::calls().rename(temp_.c_str(), target_.c_str()) != 0)
    fail(errno == EROFS || errno == EACCES || errno == EPERM ? kReadOnly : kCannotCreate, name_);
  temp_.clear();
  syncDirectory(target_, name_);
}

FileLock::~FileLock() {
  if (fd_ >= 0) sys::calls().close(fd_);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) sys::calls().close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock FileLock::take(const std::filesystem::path& path, const std::string& name,
                        const std::filesystem::path& inside) {
  int fd;
  do fd = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return {};  // no file there (or none this program could open, nor hold)
  checkOpenedInside(fd, path, inside, name);
  if (sys::calls().flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    sys::calls().close(fd);
    if (err == EWOULDBLOCK) fail(kFileInUse, name);
    return {};  // a file system without locks
  }
  return FileLock(fd);
}

FileLock FileLock::share(int fd) {
  return FileLock(sys::calls().fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

bool FileLock::coversFd(int fd) const {
  return fd_ >= 0 && sameFile(fd_, fd);
}

bool FileLock::covers(const std::filesystem::path& path) const {
  return fd_ >= 0 && sameFile(fd_, path);
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

EndingSignalsHeld::~EndingSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace zx::io
