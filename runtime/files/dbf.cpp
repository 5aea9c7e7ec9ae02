#include "runtime/files/dbf.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "runtime/core/bytes.h"
#include "runtime/core/date.h"
#include "runtime/core/errors.h"
#include "runtime/files/file_calls.h"
#include "runtime/files/rewrite_journal.h"
#include "runtime/core/value.h"

namespace zx::dbf {

namespace {

constexpr std::uint8_t kTerminator = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr std::size_t kMaxFields = 1024;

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
  // Below 100 the writer may have kept the year's last two digits: the one century rule.
  h.year = yearByte >= 100 ? 1900 + yearByte : fullYear(yearByte, Date::today().year);
  h.month = month;
  h.day = day;
}

// Descriptors run from 32 until a slot starts with 0x0D (or NUL) or would reach past the
// header: headers may be longer than 33 + 32n.
// Fills `fields`; returns 0, or the number of the error that refuses the descriptors.
int descriptors(const std::uint8_t* bytes, std::uint32_t headerLength, std::uint32_t recordLength,
                std::vector<Field>& fields) {
  struct Raw {
    std::string name;
    char type;
    int len, dec;
  };
  std::vector<Raw> raw;
  for (std::size_t p = 32; p + 32 <= headerLength; p += 32) {
    if (bytes[p] == kTerminator || bytes[p] == 0) break;
    if (raw.size() == kMaxFields) return kTableDamaged;
    const char* n = reinterpret_cast<const char*>(bytes + p);
    raw.push_back(
        {std::string(n, strnlen(n, 11)), char(bytes[p + 11]), bytes[p + 16], bytes[p + 17]});
  }
  if (raw.empty()) return kNotATable;
  // Some writers keep a long C field's high length byte in the decimals: only believed when
  // the lengths then add up.
  std::uint64_t plain = 1, wide = 1;
  for (auto& r : raw) {
    plain += r.len;
    wide += r.len + (r.type == 'C' ? 256 * r.dec : 0);
  }
  bool useWide = plain != recordLength && wide == recordLength;
  if (!useWide && plain != recordLength) return kTableDamaged;
  int offset = 1;
  for (auto& r : raw) {
    Field f;
    f.name = upper(r.name);
    f.type = upperAscii(r.type);
    f.length = r.len + (useWide && f.type == 'C' ? 256 * r.dec : 0);
    f.decimals = (f.type == 'N' || f.type == 'F') ? r.dec : 0;
    if (f.length < 1 || f.name.empty()) return kTableDamaged;
    if ((f.type == 'N' || f.type == 'F') &&
        (f.length > 20 || f.decimals > 15 || (f.decimals > 0 && f.decimals >= f.length)))
      return kTableDamaged;
    f.offset = offset;
    offset += f.length;
    fields.push_back(std::move(f));
  }
  return 0;
}

}  // namespace

CheckedHeader checkHeader(const std::uint8_t* bytes, std::size_t size, std::uint64_t fileSize) {
  CheckedHeader c;
  Header& h = c.header;
  c.refusal = kNotATable;
  if (size < 32 || !readable(bytes[0])) return c;
  if (bytes[15] != 0) return c;  // encrypted records
  h.version = bytes[0];
  h.writable = writableVersion(h.version);
  lastUpdate(bytes, h);
  h.count = u32(bytes + 4);
  h.headerLength = u16(bytes + 8);
  h.recordLength = u16(bytes + 10);
  if (h.headerLength < 33 + 32 - 1 || h.recordLength < 2) return c;
  c.refusal = kTableDamaged;
  if (h.headerLength > fileSize || h.headerLength > size) return c;
  c.refusal = descriptors(bytes, h.headerLength, h.recordLength, h.fields);
  if (c.refusal) return c;
  c.refusal = kTableDamaged;
  // An append killed between its two writes leaves exactly one complete record and the end
  // marker past the count: the header count is the truth (the extra record was never
  // reported saved, and the next append overwrites it). Any other shortfall would hide
  // records that were saved, and a count larger than the records the file holds names bytes
  // that are not there: both are damage.
  std::uint64_t avail = (fileSize - h.headerLength) / h.recordLength;
  if (h.count > avail) return c;
  if (h.count < avail) {
    const std::uint64_t markerAt = h.headerLength + std::uint64_t(h.count + 1) * h.recordLength;
    if (h.count + 1 != avail || fileSize != markerAt + 1) return c;
    if (markerAt < size && bytes[markerAt] != std::uint8_t(kEndOfFile)) return c;
    h.uncountedRecord = true;
  }
  c.refusal = 0;
  return c;
}

Header parseHeader(const std::uint8_t* bytes, std::size_t size, std::uint64_t fileSize,
                   const std::string& name) {
  CheckedHeader c = checkHeader(bytes, size, fileSize);
  if (c.refusal) fail(c.refusal, name);
  return std::move(c.header);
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
  h.headerLength = 33 + 32 * static_cast<std::uint32_t>(h.fields.size());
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

// ---- Table ----

// Locks the table's file. Another copy may replace the file under its name between our open
// and our lock (it holds the old file's lock until its new file is in place): a lock on a file
// that no longer bears the name would guard nothing, so the name is opened again.
bool Table::lockFile(const std::filesystem::path& path, const io::FileLock* held) {
  if (held && held->coversFd(fd_)) return true;  // this program's own lock
  if (sys::calls().flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) fail(kFileInUse, name_);
    return true;  // a file system without locks
  }
  locked_ = true;
  return io::sameFile(fd_, path);
}

std::unique_ptr<Table> Table::open(const std::filesystem::path& path, std::string name, bool lock,
                                   const io::FileLock* held, const std::filesystem::path& inside) {
  io::ignoreFileSizeSignal();
  std::unique_ptr<Table> t(new Table);
  t->name_ = std::move(name);
  t->path_ = path;
  struct stat st {};
  for (int attempt = 0;; ++attempt) {
    if (t->fd_ >= 0) sys::calls().close(t->fd_);
    t->readOnly_ = t->locked_ = false;
    do t->fd_ = sys::calls().open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    while (t->fd_ < 0 && errno == EINTR);
    if (t->fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      t->readOnly_ = true;
      t->fd_ = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
    if (t->fd_ < 0) fail(io::openErrorNumber(errno), t->name_);
    if (!io::openedInside(t->fd_, path, inside)) fail(kOutsideDrive, t->name_);
    if (sys::calls().fstat(t->fd_, &st) != 0) fail(kIoError, t->name_);
    if (!S_ISREG(st.st_mode)) fail(kNotATable, t->name_);
    if (!lock || t->lockFile(path, held)) break;
    if (attempt == 3) fail(kFileInUse, t->name_);
  }
  std::string head(65536 + 32, '\0');
  std::size_t got = io::readAt(t->fd_, head.data(), head.size(), 0, t->name_);
  t->header_ = parseHeader(reinterpret_cast<const std::uint8_t*>(head.data()), got,
                           std::uint64_t(st.st_size), t->name_);
  if (t->header_.uncountedRecord && !t->endMarkerFollowsUncounted()) fail(kTableDamaged, t->name_);
  if (!t->header_.writable) t->readOnly_ = true;
  t->cache_ = RecordCache(t->fd_, t->header_.headerLength, t->header_.recordLength,
                          t->header_.count, t->name_);
  t->readJournal(
      std::string_view(head).substr(0, std::min<std::size_t>(got, t->header_.headerLength)),
      lock && !t->readOnly_);
  return t;
}

// Every open reads the journal. One with the lock on a writable file puts a torn record back
// and removes the journal; any other serves the torn record's old bytes and says so. A journal
// of this table that cannot be removed makes the table read-only for the session: a later
// change could leave the record looking torn against it, and it must never be applied again.
void Table::readJournal(std::string_view header, bool repair) {
  journal_ = io::journalPath(fd_, path_);
  const io::JournaledTable table{header, header_.headerLength, header_.recordLength, header_.count};
  io::JournalFinding found = io::readRewriteJournal(fd_, journal_, table, name_);
  const std::string journal = journal_.filename().string();
  auto remove = [&] {
    try {
      io::removeRewriteJournal(fd_, journal_, name_);
    } catch (const RuntimeError&) {
      journalKept_ = true;
      notice_ = "the journal " + journal + " cannot be removed: the file is read-only";
    }
  };
  switch (found.kind) {
    case io::JournalFinding::kNone:
      return;
    case io::JournalFinding::kIncomplete:  // never applied; one that stays is replaced later
      if (repair) {
        try {
          io::removeRewriteJournal(fd_, journal_, name_);
        } catch (const RuntimeError&) {
        }
      }
      return;
    case io::JournalFinding::kUnreadable:
      if (!repair) {
        unsure_ = true;
        notice_ = "a record is being rewritten and its journal " + journal +
                  " cannot be read: a record may be part old, part new";
        return;
      }
      [[fallthrough]];
    case io::JournalFinding::kForeign:  // never applied; the next journaled rewrite replaces it
      notice_ = "the journal " + journal + " is kept and not applied: " + found.why;
      return;
    case io::JournalFinding::kTorn:
      if (!repair) {
        cache_.serveOld(found.recno, std::move(found.before));
        notice_ = "record " + std::to_string(found.recno) +
                  " was cut short in a rewrite and is read as it was before; the journal " +
                  journal + " puts it back at the next open for writing";
        return;
      }
      writeAll(found.before.data(), found.before.size(), found.at);
      sync();
      remove();
      return;
    case io::JournalFinding::kSpent:
      if (repair) remove();
      return;
  }
}

bool Table::endMarkerFollowsUncounted() const {
  char marker = 0;
  std::uint64_t at = header_.headerLength + std::uint64_t(header_.count + 1) * header_.recordLength;
  return io::readAt(fd_, &marker, 1, at, name_) == 1 && marker == kEndOfFile;
}

Table::~Table() {
  if (fd_ >= 0) sys::calls().close(fd_);  // also drops the lock
}

io::FileLock Table::shareLock() const {
  return locked_ ? io::FileLock::share(fd_) : io::FileLock();
}

bool Table::sameFile(const std::filesystem::path& other) const {
  return io::sameFile(fd_, other);
}

void Table::readMany(std::uint32_t first, std::uint32_t n, std::string& out) const {
  out.resize(std::size_t(n) * header_.recordLength);
  cache_.readInto(out.data(), first, n);
}

void Table::read(std::uint32_t recno, std::string& out, bool nearby) const {
  out.assign(record(recno, nearby), header_.recordLength);
}

void Table::checkWritable() const {
  if (readOnly_) fail(kReadOnly, name_);
  if (journalKept_) fail(kReadOnly, journal_.filename().string());
  struct stat st {};
  if (sys::calls().fstat(fd_, &st) != 0 || st.st_nlink == 0) fail(kFileRemoved, name_);
}

void Table::writeAll(const char* data, std::size_t size, std::uint64_t offset) {
  io::writeFully(fd_, data, size, offset, name_);
}

void Table::sync() {
  io::syncData(fd_, name_);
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

// Before any other change, the record of a journaled rewrite that failed gets its old bytes back
// (synced) and only then does its journal go: a later journal would replace it, and a change of
// the count would make it name another header, leaving a torn record with no copy of its past.
void Table::settleFailedRewrite() {
  if (!failedRewrite_) return;
  const FailedRewrite& f = *failedRewrite_;
  cache_.drop(f.recno);
  std::string now(f.before.size(), '\0');
  if (io::readAt(fd_, now.data(), now.size(), f.at, name_) != now.size() || now != f.before)
    writeAll(f.before.data(), f.before.size(), f.at);
  sync();
  io::removeRewriteJournal(fd_, journal_, name_);
  failedRewrite_.reset();
}

void Table::write(std::uint32_t recno, std::string_view record) {
  checkWritable();
  settleFailedRewrite();
  std::uint64_t at = header_.headerLength + std::uint64_t(recno - 1) * header_.recordLength;
  const std::string_view after = record.substr(0, header_.recordLength);
  std::string before(header_.recordLength, '\0');
  // A power cut can tear one write between disk sectors: when the change spans two, the old
  // bytes are journaled first so that the next open puts a half-written record back.
  const bool journaled =
      io::readAt(fd_, before.data(), before.size(), at, name_) == before.size() &&
      io::changesTwoSectors(before, after, at);
  if (journaled) {
    // No room or no right for the journal (a full disk, a read-only folder): the rewrite is
    // refused rather than made without the power-cut guard.
    std::string head(header_.headerLength, '\0');
    if (io::readAt(fd_, head.data(), head.size(), 0, name_) != head.size())
      fail(kTableDamaged, name_);
    const io::JournaledTable table{head, header_.headerLength, header_.recordLength, header_.count};
    io::writeRewriteJournal(fd_, journal_, table, at, before, after, name_);
  }
  try {
    writeAll(record.data(), header_.recordLength, at);
    cache_.put(recno, record);
    writeHeaderDate(false);
    sync();
  } catch (...) {
    cache_.drop(recno);
    if (journaled) failedRewrite_ = FailedRewrite{recno, at, before};
    throw;
  }
  // Its removal synced before the change is reported: a journal back after a cut would undo it.
  if (!journaled) return;
  try {
    io::removeRewriteJournal(fd_, journal_, name_);
  } catch (const RuntimeError&) {
    journalKept_ = true;  // the record is whole; the journal must never be applied later
    throw;
  }
}

void Table::append(std::string_view record) {
  checkWritable();
  settleFailedRewrite();
  std::string bytes(record.substr(0, header_.recordLength));
  bytes.push_back(kEndOfFile);
  std::uint64_t at = header_.headerLength + std::uint64_t(header_.count) * header_.recordLength;
  // SIGKILL cannot be held off; for it the open rule (header count wins) keeps the table
  // valid. The signals a user can send are kept from landing between the two writes.
  {
    const io::EndingSignalsHeld held;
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
  }
  cache_.put(header_.count, bytes);
  assert(cache_.count() == header_.count);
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
