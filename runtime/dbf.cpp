#include "runtime/dbf.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <utility>

#include "runtime/bytes.h"
#include "runtime/errors.h"
#include "runtime/file_calls.h"
#include "runtime/value.h"

namespace zx::dbf {

namespace {

constexpr std::uint8_t kTerminator = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr std::size_t kMaxFields = 1024;
constexpr std::size_t kWindowBytes = 128 * 1024;

[[noreturn]] void fail(int number, const std::string& name) {
  throw RuntimeError(number, name);
}

// Version bytes we read; the foreign variants only for reading.
bool readable(std::uint8_t v) {
  switch (v) {
    case 0x03:
    case 0x83:
    case 0x8B:
    case 0xF5:
    case 0xFB:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0xCB:
      return true;
    default:
      return false;
  }
}
bool writableVersion(std::uint8_t v) {
  return v == 0x03 || v == 0x83;
}

void lastUpdate(const std::uint8_t* p, Header& h) {
  int yearByte = p[1], month = p[2], day = p[3];
  if (month < 1 || month > 12 || day < 1 || day > 31) return;  // no date, not a failure
  h.year = yearByte >= 100 ? 1900 + yearByte : (yearByte < 80 ? 2000 + yearByte : 1900 + yearByte);
  h.month = month;
  h.day = day;
}

// Descriptors run from 32 until a slot starts with 0x0D (or NUL) or would reach past the
// header: headers may be longer than 33 + 32n.
std::vector<Field> descriptors(const std::uint8_t* bytes, std::uint32_t headerLength,
                               std::uint32_t recordLength, const std::string& name) {
  struct Raw {
    std::string name;
    char type;
    int len, dec;
  };
  std::vector<Raw> raw;
  for (std::size_t p = 32; p + 32 <= headerLength; p += 32) {
    if (bytes[p] == kTerminator || bytes[p] == 0) break;
    if (raw.size() == kMaxFields) fail(kTableDamaged, name);
    const char* n = reinterpret_cast<const char*>(bytes + p);
    raw.push_back(
        {std::string(n, strnlen(n, 11)), char(bytes[p + 11]), bytes[p + 16], bytes[p + 17]});
  }
  if (raw.empty()) fail(kNotATable, name);
  // Some writers keep a long C field's high length byte in the decimals: only believed when
  // the lengths then add up.
  std::uint64_t plain = 1, wide = 1;
  for (auto& r : raw) {
    plain += r.len;
    wide += r.len + (r.type == 'C' ? 256 * r.dec : 0);
  }
  bool useWide = plain != recordLength && wide == recordLength;
  if (!useWide && plain != recordLength) fail(kTableDamaged, name);
  std::vector<Field> fields;
  int offset = 1;
  for (auto& r : raw) {
    Field f;
    f.name = upper(r.name);
    f.type = upperAscii(r.type);
    f.length = r.len + (useWide && f.type == 'C' ? 256 * r.dec : 0);
    f.decimals = (f.type == 'N' || f.type == 'F') ? r.dec : 0;
    if (f.length < 1 || f.name.empty()) fail(kTableDamaged, name);
    if ((f.type == 'N' || f.type == 'F') &&
        (f.length > 20 || f.decimals > 15 || (f.decimals > 0 && f.decimals >= f.length)))
      fail(kTableDamaged, name);
    f.offset = offset;
    offset += f.length;
    fields.push_back(std::move(f));
  }
  return fields;
}

void blockEndingSignals(sigset_t& old) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, &old);
}

}  // namespace

Header parseHeader(const std::uint8_t* bytes, std::size_t size, std::uint64_t fileSize,
                   const std::string& name) {
  if (size < 32 || !readable(bytes[0])) fail(kNotATable, name);
  if (bytes[15] != 0) fail(kNotATable, name);  // encrypted records
  Header h;
  h.version = bytes[0];
  h.writable = writableVersion(h.version);
  lastUpdate(bytes, h);
  h.count = u32(bytes + 4);
  h.headerLength = u16(bytes + 8);
  h.recordLength = u16(bytes + 10);
  if (h.headerLength < 33 + 32 - 1 || h.recordLength < 2) fail(kNotATable, name);
  if (h.headerLength > fileSize || h.headerLength > size) fail(kTableDamaged, name);
  h.fields = descriptors(bytes, h.headerLength, h.recordLength, name);
  // An append killed between its two writes leaves exactly one complete record and the end
  // marker past the count: the header count is the truth (the extra record was never
  // reported saved, and the next append overwrites it). Any other shortfall would hide
  // records that were saved, and a count larger than the records the file holds names bytes
  // that are not there: both are damage.
  std::uint64_t avail = (fileSize - h.headerLength) / h.recordLength;
  if (h.count > avail) fail(kTableDamaged, name);
  if (h.count < avail) {
    const std::uint64_t markerAt = h.headerLength + std::uint64_t(h.count + 1) * h.recordLength;
    if (h.count + 1 != avail || fileSize != markerAt + 1) fail(kTableDamaged, name);
    if (markerAt < size && bytes[markerAt] != std::uint8_t(kEndOfFile)) fail(kTableDamaged, name);
    h.uncountedRecord = true;
  }
  return h;
}

std::string dateAndCount(int year, int month, int day, std::uint32_t count) {
  std::string s(7, '\0');
  s[0] = char(std::clamp(year - 1900, 0, 255));
  s[1] = char(month);
  s[2] = char(day);
  put32(s, 3, count);
  return s;
}

std::string headerBytes(const Header& h) {
  std::string s(32 + 32 * h.fields.size() + 1, '\0');
  s[0] = char(h.version);
  s.replace(1, 7, dateAndCount(h.year, h.month, h.day, h.count));
  put16(s, 8, std::uint32_t(s.size()));
  put16(s, 10, h.recordLength);
  s[29] = 0x01;  // code page 437
  for (std::size_t i = 0; i < h.fields.size(); ++i) {
    const Field& f = h.fields[i];
    std::size_t p = 32 + 32 * i;
    std::memcpy(&s[p], f.name.data(), std::min<std::size_t>(f.name.size(), 10));
    s[p + 11] = f.type;
    s[p + 16] = char(f.length & 0xFF);
    s[p + 17] = char(f.type == 'C' ? (f.length >> 8) : f.decimals);
  }
  s.back() = char(kTerminator);
  return s;
}

Header makeHeader(const std::vector<FieldSpec>& specs) {
  const std::string bad = "STRUCTURE";
  if (specs.empty() || specs.size() > 128) fail(kNotATable, bad);
  Header h;
  Date today = Date::today();
  h.year = today.year;
  h.month = today.month;
  h.day = today.day;
  int offset = 1;
  for (const auto& s : specs) {
    Field f{upper(s.name), s.type, s.length, s.decimals, offset};
    bool number = f.type == 'N';
    if (f.name.empty() || f.name.size() > 10 || f.length < 1 || f.length > 254 ||
        (number && (f.length > 19 || f.decimals > 15 || (f.decimals && f.decimals >= f.length))) ||
        (!number && f.decimals != 0) || std::string_view("CNLD").find(f.type) == std::string::npos)
      fail(kNotATable, bad);
    if ((f.type == 'L' && f.length != 1) || (f.type == 'D' && f.length != 8)) fail(kNotATable, bad);
    offset += f.length;
    h.fields.push_back(std::move(f));
  }
  if (offset > 4000) fail(kNotATable, bad);
  h.recordLength = offset;
  h.headerLength = 33 + 32 * h.fields.size();
  return h;
}

std::string blankRecord(const Header& h) {
  return std::string(h.recordLength, ' ');
}

std::optional<NumberText> parseNumber(std::string_view s, int decimals) {
  if (std::int64_t units; parseStoredNumber(s, decimals, units)) return NumberText{units, decimals};
  std::size_t b = 0, e = s.size();
  auto blank = [](char c) { return c == ' ' || c == '\0'; };
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  if (s.empty()) return NumberText{0, decimals};
  bool negative = false;
  if (s[0] == '-' || s[0] == '+') negative = s[0] == '-', s.remove_prefix(1);
  std::int64_t units = 0;
  int digits = 0, fraction = -1;  // fraction: digits after the point, -1 before it
  bool roundUp = false;
  for (char c : s) {
    if (c == '.' && fraction < 0) {
      fraction = 0;
    } else if (c >= '0' && c <= '9') {
      ++digits;
      if (fraction >= 0 && fraction >= decimals) {
        // More decimals than declared: rounded half away from zero.
        if (fraction == decimals) roundUp = c >= '5';
        ++fraction;
        continue;
      }
      if (units > (INT64_MAX - 9) / 10) return std::nullopt;
      units = units * 10 + (c - '0');
      if (fraction >= 0) ++fraction;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  for (int f = std::max(fraction, 0); f < decimals; ++f) {
    if (units > INT64_MAX / 10) return std::nullopt;
    units *= 10;
  }
  if (roundUp) ++units;
  return NumberText{negative ? -units : units, decimals};
}

bool parseLogical(std::string_view s) {
  return !s.empty() && std::string_view("TtYy").find(s[0]) != std::string_view::npos;
}

// ---- io ----

namespace io {

std::size_t readAt(int fd, void* buf, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, static_cast<char*>(buf) + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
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

static void writeFully(int fd, const char* data, std::size_t size, std::uint64_t offset,
                       const std::string& name) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = sys::calls().pwrite(fd, data + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(writeErrorNumber(errno), name);
    if (n == 0) fail(kDiskFull, name);
    done += std::size_t(n);
  }
}

static void syncFd(int fd, const std::string& name) {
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

// A new name (link or rename) reaches the disk only with its directory.
static void syncDirectory(const std::filesystem::path& file) {
  int dir = sys::calls().open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    sys::calls().fsync(dir);
    sys::calls().close(dir);
  }
}

void removeFile(const std::filesystem::path& path, const std::string& name) {
  if (sys::calls().unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return;
    fail(errno == EACCES || errno == EPERM || errno == EROFS ? kReadOnly : kIoError, name);
  }
  syncDirectory(path);
}

// Temporary names carry the writer's process id: ".zxtmp<pid>.XXXXXX".
static std::string tempPattern(const std::filesystem::path& target) {
  return (target.parent_path() / (".zxtmp" + std::to_string(::getpid()) + ".XXXXXX")).string();
}

// Removes the temporaries that programs killed while writing left in `dir` (their process is
// gone); those of running programs stay.
static void removeLeftTemporaries(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(".zxtmp", 0) != 0) continue;
    const long pid = std::strtol(n.c_str() + 6, nullptr, 10);
    if (pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
      sys::calls().unlink(e.path().c_str());
  }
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
  ::fchmod(fd_, 0644);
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
    size_ += size;
    return;
  }
  buffer_.append(static_cast<const char*>(data), size);
  if (buffer_.size() >= (1u << 20)) flush();
}

void TempFile::writeAt(std::uint64_t offset, const void* data, std::size_t size) {
  flush();
  writeFully(fd_, static_cast<const char*>(data), size, offset, name_);
}

FileLock TempFile::lockNew() {
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return {};  // nobody else knows this file yet
  return FileLock::share(fd_);
}

void TempFile::commit() {
  flush();
  syncFd(fd_, name_);
  if (temp_.empty()) {
    // Unnamed: a new file is linked in under its own name at once; one that replaces a file
    // gets a temporary name only for the moment before the rename.
    std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (sys::calls().linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) ==
        0) {
      sys::calls().close(fd_);
      fd_ = -1;
      syncDirectory(target_);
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
  syncDirectory(target_);
}

// ---- locks ----

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock FileLock::take(const std::filesystem::path& path, const std::string& name) {
  int fd;
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return {};  // no file there (or none this program could open, nor hold)
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) fail(kFileInUse, name);
    return {};  // a file system without locks
  }
  return FileLock(fd);
}

FileLock FileLock::share(int fd) {
  return FileLock(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

bool FileLock::coversFd(int fd) const {
  struct stat a {
  }, b{};
  return fd_ >= 0 && ::fstat(fd_, &a) == 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool FileLock::covers(const std::filesystem::path& path) const {
  struct stat a {
  }, b{};
  return fd_ >= 0 && ::fstat(fd_, &a) == 0 && ::stat(path.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace io

// ---- Table ----

// Locks the table's file. Another copy may replace the file under its name between our open
// and our lock (it holds the old file's lock until its new file is in place): a lock on a file
// that no longer bears the name would guard nothing, so the name is opened again.
bool Table::lockFile(const std::filesystem::path& path, const io::FileLock* held) {
  if (held && held->coversFd(fd_)) return true;  // this program's own lock
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) fail(kFileInUse, name_);
    return true;  // a file system without locks
  }
  locked_ = true;
  struct stat a {
  }, b{};
  return ::fstat(fd_, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

std::unique_ptr<Table> Table::open(const std::filesystem::path& path, std::string name, bool lock,
                                   const io::FileLock* held) {
  io::ignoreFileSizeSignal();
  std::unique_ptr<Table> t(new Table);
  t->name_ = std::move(name);
  t->path_ = path;
  struct stat st {};
  for (int attempt = 0;; ++attempt) {
    if (t->fd_ >= 0) sys::calls().close(t->fd_);
    t->readOnly_ = t->locked_ = false;
    do t->fd_ = sys::calls().open(path.c_str(), O_RDWR | O_CLOEXEC);
    while (t->fd_ < 0 && errno == EINTR);
    if (t->fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      t->readOnly_ = true;
      t->fd_ = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (t->fd_ < 0) fail(errno == ENOENT ? kFileNotFound : kIoError, t->name_);
    if (::fstat(t->fd_, &st) != 0) fail(kIoError, t->name_);
    if (!S_ISREG(st.st_mode)) fail(kNotATable, t->name_);
    if (!lock || t->lockFile(path, held)) break;
    if (attempt == 3) fail(kFileInUse, t->name_);
  }
  std::string head(65536 + 32, '\0');
  std::size_t got = io::readAt(t->fd_, head.data(), head.size(), 0);
  t->header_ = parseHeader(reinterpret_cast<const std::uint8_t*>(head.data()), got,
                           std::uint64_t(st.st_size), t->name_);
  if (t->header_.uncountedRecord && !t->endMarkerFollowsUncounted()) fail(kTableDamaged, t->name_);
  if (!t->header_.writable) t->readOnly_ = true;
  if (lock && !t->readOnly_) t->recover();
  return t;
}

bool Table::endMarkerFollowsUncounted() const {
  char marker = 0;
  std::uint64_t at = header_.headerLength + std::uint64_t(header_.count + 1) * header_.recordLength;
  return io::readAt(fd_, &marker, 1, at) == 1 && marker == kEndOfFile;
}

Table::~Table() {
  if (fd_ >= 0) sys::calls().close(fd_);  // also drops the lock
}

io::FileLock Table::shareLock() const {
  return locked_ ? io::FileLock::share(fd_) : io::FileLock();
}

bool Table::sameFile(const std::filesystem::path& other) const {
  struct stat a {
  }, b{};
  return ::fstat(fd_, &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

void Table::readMany(std::uint32_t first, std::uint32_t n, std::string& out) const {
  std::size_t size = std::size_t(n) * header_.recordLength;
  out.resize(size);
  std::uint64_t at = header_.headerLength + std::uint64_t(first - 1) * header_.recordLength;
  if (io::readAt(fd_, out.data(), size, at) != size) fail(kTableDamaged, name_);
}

std::uint32_t Table::perWindow() const {
  return std::max<std::uint32_t>(1, std::uint32_t(kWindowBytes / header_.recordLength));
}

// Aligned windows serve moves forward and backward alike.
void Table::fillWindow(std::uint32_t recno) const {
  const std::uint32_t per = perWindow();
  std::uint32_t first = (recno - 1) / per * per + 1;
  std::uint32_t n = std::min(per, header_.count - first + 1);
  windowCount_ = 0;
  if (!window_) {
    // Aligned to a cache line: the kernel copies into a buffer that starts 16 bytes past one
    // (where a large allocation starts) at a fraction of its speed.
    std::size_t bytes = (std::size_t(per) * header_.recordLength + 63) / 64 * 64;
    window_.reset(static_cast<char*>(std::aligned_alloc(64, bytes)));
    if (!window_) throw std::bad_alloc();
  }
  std::size_t size = std::size_t(n) * header_.recordLength;
  std::uint64_t at = header_.headerLength + std::uint64_t(first - 1) * header_.recordLength;
  if (io::readAt(fd_, window_.get(), size, at) != size) fail(kTableDamaged, name_);
  windowFirst_ = first;
  windowCount_ = n;
}

const char* Table::record(std::uint32_t recno, bool nearby) const {
  const std::uint32_t len = header_.recordLength;
  const std::uint32_t asked = lastAsked_;
  lastAsked_ = recno;
  if (recno - windowFirst_ < windowCount_)
    return window_.get() + std::size_t(recno - windowFirst_) * len;
  const std::uint32_t distance = recno > asked ? recno - asked : asked - recno;
  if (nearby || distance < perWindow()) {
    fillWindow(recno);
    return window_.get() + std::size_t(recno - windowFirst_) * len;
  }
  if (singleRecno_ != recno) {
    singleRecno_ = 0;
    single_.resize(len);
    std::uint64_t at = header_.headerLength + std::uint64_t(recno - 1) * len;
    if (io::readAt(fd_, single_.data(), len, at) != len) fail(kTableDamaged, name_);
    singleRecno_ = recno;
  }
  return single_.data();
}

const char* Table::records(std::uint32_t first, std::uint32_t& n) const {
  const char* p = record(first, true);
  n = windowFirst_ + windowCount_ - first;
  return p;
}

void Table::read(std::uint32_t recno, std::string& out, bool nearby) const {
  out.assign(record(recno, nearby), header_.recordLength);
}

void Table::checkWritable() const {
  if (readOnly_) fail(kReadOnly, name_);
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || st.st_nlink == 0) fail(kFileRemoved, name_);
}

void Table::writeAll(const char* data, std::size_t size, std::uint64_t offset) {
  io::writeFully(fd_, data, size, offset, name_);
}

void Table::sync() {
  io::syncFd(fd_, name_);
}

void Table::writeHeaderDate(bool withCount) {
  Date today = Date::today();
  if (!withCount && today.year == header_.year && today.month == header_.month &&
      today.day == header_.day)
    return;  // already current
  std::string bytes = dateAndCount(today.year, today.month, today.day, header_.count);
  writeAll(bytes.data(), bytes.size(), 1);
  header_.year = today.year;
  header_.month = today.month;
  header_.day = today.day;
}

// ---- journal of a rewrite in place ----
// "ZXJ1", offset (8 bytes), length (4), the bytes before, the bytes after, then a checksum (8)
// of all that. It lives beside the table under a hidden name only while a rewrite is under way.

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::size_t kJournalHead = 16;

std::filesystem::path journalPath(const std::filesystem::path& table) {
  return table.parent_path() / ("." + table.filename().string() + ".zxj");
}

std::uint64_t checksum(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::uint64_t u64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | std::uint8_t(p[i]);
  return v;
}
void append64(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// True when the bytes that differ lie in more than one disk sector, so that a power cut could
// leave some of them written and others not.
bool changesTwoSectors(std::string_view before, std::string_view after, std::uint64_t at) {
  std::size_t first = 0, last = before.size();
  while (first < before.size() && before[first] == after[first]) ++first;
  if (first == before.size()) return false;
  while (last > first && before[last - 1] == after[last - 1]) --last;
  return (at + first) / kSector != (at + last - 1) / kSector;
}

}  // namespace

void Table::writeJournal(std::uint64_t at, std::string_view before, std::string_view after) {
  std::string j = "ZXJ1";
  append64(j, at);
  for (int i = 0; i < 4; ++i) j.push_back(char((before.size() >> (8 * i)) & 0xFF));
  j.append(before);
  j.append(after);
  append64(j, checksum(j));
  const std::filesystem::path path = journalPath(path_);
  int fd = sys::calls().open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) fail(io::writeErrorNumber(errno), name_);
  try {
    io::writeFully(fd, j.data(), j.size(), 0, name_);
    io::syncFd(fd, name_);
  } catch (...) {
    sys::calls().close(fd);
    sys::calls().unlink(path.c_str());
    throw;
  }
  sys::calls().close(fd);
  io::syncDirectory(path);  // its name on disk before the table changes, or a cut loses it
}

void Table::recover() {
  const std::filesystem::path path = journalPath(path_);
  int fd = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string j(kJournalHead + 2 * std::size_t(65536) + 8, '\0');
  j.resize(io::readAt(fd, j.data(), j.size(), 0));
  sys::calls().close(fd);
  // A journal cut short was never followed by a write to the table: nothing to put back.
  if (j.size() >= kJournalHead + 8 && j.compare(0, 4, "ZXJ1") == 0) {
    const std::uint64_t at = u64(&j[4]);
    const std::size_t len = u32(reinterpret_cast<const std::uint8_t*>(&j[12]));
    if (j.size() == kJournalHead + 2 * len + 8 &&
        u64(&j[j.size() - 8]) == checksum(std::string_view(j).substr(0, j.size() - 8))) {
      std::string_view before = std::string_view(j).substr(kJournalHead, len);
      std::string_view after = std::string_view(j).substr(kJournalHead + len, len);
      std::string now(len, '\0');
      bool mixed = io::readAt(fd_, now.data(), len, at) == len && now != before && now != after;
      for (std::size_t i = 0; mixed && i < len; ++i)
        mixed = now[i] == before[i] || now[i] == after[i];
      // Part old, part new: the rewrite was cut by a power cut and never reported done.
      if (mixed) {
        writeAll(before.data(), len, at);
        sync();
      }
    }
  }
  try {
    io::removeFile(path, name_);
  } catch (const RuntimeError&) {
    // A folder that became read-only keeps it; the record it names is whole now, so it is
    // harmless, and refusing the table for it would be worse.
  }
}

void Table::write(std::uint32_t recno, std::string_view record) {
  checkWritable();
  std::uint64_t at = header_.headerLength + std::uint64_t(recno - 1) * header_.recordLength;
  const std::string_view after = record.substr(0, header_.recordLength);
  std::string before(header_.recordLength, '\0');
  // A power cut can tear one write between disk sectors: when the change spans two, the old
  // bytes are journaled first so that the next open puts a half-written record back.
  bool journaled = io::readAt(fd_, before.data(), before.size(), at) == before.size() &&
                   changesTwoSectors(before, after, at);
  try {
    if (journaled) writeJournal(at, before, after);
  } catch (const RuntimeError&) {
    // No room or no right for the journal (a full disk, a read-only folder): the record is
    // still written in place, which a kill cannot tear; only the power-cut guard is lost.
    journaled = false;
  }
  writeAll(record.data(), header_.recordLength, at);
  if (windowCount_ && recno >= windowFirst_ && recno < windowFirst_ + windowCount_)
    std::memcpy(window_.get() + std::size_t(recno - windowFirst_) * header_.recordLength,
                record.data(), header_.recordLength);
  if (singleRecno_ == recno) single_.assign(record.data(), header_.recordLength);
  writeHeaderDate(false);
  sync();
  // Its removal synced before the change is reported: a journal back after a cut would undo it.
  if (journaled) io::removeFile(journalPath(path_), name_);
}

void Table::append(std::string_view record) {
  checkWritable();
  std::string bytes(record.substr(0, header_.recordLength));
  bytes.push_back(kEndOfFile);
  std::uint64_t at = header_.headerLength + std::uint64_t(header_.count) * header_.recordLength;
  // SIGKILL cannot be held off; for it the open rule (header count wins) keeps the table
  // valid. The signals a user can send are kept from landing between the two writes.
  sigset_t old;
  blockEndingSignals(old);
  try {
    try {
      writeAll(bytes.data(), bytes.size(), at);
    } catch (...) {
      // A full disk may have taken part of the record: the file goes back to what it was.
      char eof = kEndOfFile;
      if (sys::calls().ftruncate(fd_, off_t(at)) == 0) sys::calls().pwrite(fd_, &eof, 1, off_t(at));
      throw;
    }
    // Synced before the count names it, so no crash can leave a count covering unwritten bytes.
    sync();
    ++header_.count;
    try {
      writeHeaderDate(true);
      sync();
    } catch (...) {
      --header_.count;
      throw;
    }
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  // The window stays right for the records it holds; the new one joins it when adjacent.
  const std::uint32_t per = perWindow();
  if (windowCount_ && windowFirst_ + windowCount_ == header_.count && windowCount_ < per &&
      (windowFirst_ - 1) % per == 0) {
    std::memcpy(window_.get() + std::size_t(windowCount_) * header_.recordLength, bytes.data(),
                header_.recordLength);
    ++windowCount_;
  }
}

void Table::create(const std::filesystem::path& path, const Header& header, const std::string& name,
                   const Table* source, io::FileLock* newLock) {
  Header h = header;
  h.version = 0x03;
  h.count = source ? source->count() : 0;
  Date today = Date::today();
  h.year = today.year;
  h.month = today.month;
  h.day = today.day;
  io::TempFile out(path, name);
  std::string head = headerBytes(h);
  out.write(head.data(), head.size());
  if (source) {
    for (std::uint32_t r = 1, n = 0; r <= h.count; r += n) {
      const char* run = source->records(r, n);
      out.write(run, std::size_t(n) * h.recordLength);
    }
  }
  char eof = kEndOfFile;
  out.write(&eof, 1);
  if (newLock) *newLock = out.lockNew();
  out.commit();
}

}  // namespace zx::dbf
