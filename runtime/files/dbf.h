// The dBASE III table file (.DBF): header, field descriptors, records read and written in
// place. Knows nothing of screens or drives; errors are RuntimeErrors that name the file as
// the caller gave it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/file_io.h"
#include "runtime/files/record_cache.h"

namespace zx::dbf {

struct Field {
  std::string name;  // upper case as stored
  char type = 'C';   // C N L D M (F and others read as stored text)
  int length = 0;
  int decimals = 0;
  int offset = 0;  // inside the record; the deletion mark is at 0
};

// What a new table is made of.
struct FieldSpec {
  std::string name;
  char type;
  int length;
  int decimals = 0;
};

struct Header {
  std::uint8_t version = 0x03;
  int year = 0, month = 0, day = 0;  // last update; 0 when the file holds no valid date
  std::uint32_t count = 0;
  std::uint32_t headerLength = 0;
  std::uint32_t recordLength = 0;
  std::vector<Field> fields;
  bool writable = true;  // false for the foreign variants we read only
  // One complete record past the count, then the end marker: an append cut off between its
  // two writes. The record is not part of the table.
  bool uncountedRecord = false;
};

// The header read from the file's first bytes (at least the header length when the file has
// them), checked against the file's size; `refusal` is 0, or kNotATable for a file that is not
// a table, kTableDamaged for one that disagrees with itself or with its size.
struct CheckedHeader {
  Header header;
  int refusal = 0;
};
CheckedHeader checkHeader(const std::uint8_t* bytes, std::size_t size, std::uint64_t fileSize);
// checkHeader, its refusal thrown as the runtime's error naming `name`.
Header parseHeader(const std::uint8_t* bytes, std::size_t size, std::uint64_t fileSize,
                   const std::string& name);

// The header bytes our writer produces (header length 33 + 32n, one 0x0D).
std::string headerBytes(const Header& header);
// A header for the given fields, dated today, no records. Throws RuntimeError(kNotATable)
// for a structure that cannot be stored.
Header makeHeader(const std::vector<FieldSpec>& fields);

// Bytes 1..7 of the header: last update date and record count.
std::string dateAndCount(int year, int month, int day, std::uint32_t count);

// A blank record: active mark and blanks in every field.
std::string blankRecord(const Header& header);

// Field text codecs. `stored` is the field's bytes in a record.
// Numbers: nullopt when the text is not a number (asterisks, letters).
struct NumberText {
  std::int64_t units;
  int decimals;
};
std::optional<NumberText> parseNumber(std::string_view stored, int decimals);
// The form our writer and most others store, read at the cost of its digits: blanks, an
// optional sign, digits and exactly `decimals` decimals, filling the field. False for anything
// else (trailing blanks, other decimals, more digits than 64 bits surely hold): parseNumber
// then reads it. Where both read a text they agree (see fixed_number.h for the other readers
// and the test that holds them together).
inline bool parseStoredNumber(std::string_view s, int decimals, std::int64_t& out) {
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end && *p == ' ') ++p;
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* const point = decimals ? end - decimals - 1 : end;
  if (point < p || end - p > 18) return false;
  if (!decimals && (point == p || unsigned(std::uint8_t(point[-1])) - '0' > 9)) return false;
  std::int64_t units = 0;
  for (; p < point; ++p) {
    const unsigned d = unsigned(std::uint8_t(*p)) - '0';
    if (d > 9) return false;
    units = units * 10 + d;
  }
  if (decimals) {
    if (*p++ != '.') return false;
    for (; p < end; ++p) {
      const unsigned d = unsigned(std::uint8_t(*p)) - '0';
      if (d > 9) return false;
      units = units * 10 + d;
    }
  }
  out = negative ? -units : units;
  return true;
}
// Any number text in units of `decimals`: the stored form read inline, any other by
// parseNumber; false when the text is not a number. Passes call it for every record, so the
// value comes back through `out`, not an optional.
inline bool readNumber(std::string_view s, int decimals, std::int64_t& out) {
  if (parseStoredNumber(s, decimals, out)) return true;
  auto n = parseNumber(s, decimals);
  if (n) out = n->units;
  return bool(n);
}
bool parseLogical(std::string_view stored);

// The table file, open for reading and (when the file allows it) writing. Records are read
// and written in place; what is kept of them is the small record cache of record_cache.h.
class Table {
 public:
  // Opens and validates. `lock`: take an exclusive advisory lock (another holder:
  // RuntimeError(kFileInUse)), unless `held` already locks that very file for this program.
  // A file that is not writable opens read-only. With the lock, a rewrite that a power cut
  // tore is put back first (see write()).
  // `inside`: the folder the file must lie in, checked on the file opened at every attempt
  // (RuntimeError(kOutsideDrive) otherwise).
  static std::unique_ptr<Table> open(const std::filesystem::path& path, std::string name, bool lock,
                                     const io::FileLock* held = nullptr,
                                     const std::filesystem::path& inside = {});
  // Writes a new table at `path` through a temporary file renamed over it, so a kill leaves
  // the old file or the new one. `records` (optional) are copied from `source`. With
  // `newLock`, the new file is locked before its name appears and the lock handed out there.
  static void create(const std::filesystem::path& path, const Header& header,
                     const std::string& name, const Table* source = nullptr,
                     io::FileLock* newLock = nullptr);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const Header& header() const { return header_; }
  std::uint32_t count() const { return header_.count; }
  const std::string& name() const { return name_; }
  const std::filesystem::path& path() const { return path_; }
  // What the open found of a rewrite that did not finish, for the user (empty: nothing): a torn
  // record served as it was before (an open that could not put it back), or a journal that
  // is kept because it names something else or cannot be removed.
  const std::string& notice() const { return notice_; }
  // True when a rewrite is under way whose journal this open could not read: which record it
  // tore cannot be told, so no figure of the table is sure.
  bool unsure() const { return unsure_; }
  // Device and inode, to tell whether another path names this file.
  bool sameFile(const std::filesystem::path& other) const;
  // This table's lock, shared so that it outlives the table (empty when not locked).
  io::FileLock shareLock() const;

  // The bytes of record `recno` (1-based, <= count()), valid until the next call on this
  // table. `nearby`: the records around it are likely next (moves in record order), so a
  // window of them is read at once and kept. Otherwise (moves in index order) the window is
  // still read when the record lies near the one asked for before (an index over a few
  // distinct keys visits each key's records in record order); a lone record is read alone.
  const char* record(std::uint32_t recno, bool nearby = false) const {
    return cache_.record(recno, nearby);
  }
  // Records first, first+1, ... as they lie in the window: `n` receives how many (at least 1).
  // `first` <= count(); valid until the next call on this table.
  const char* records(std::uint32_t first, std::uint32_t& n) const {
    return cache_.records(first, n);
  }
  // A hint that record `recno` is asked for soon in index order: its bytes are fetched into
  // the cache when the mapped window holds them. Reads nothing, fails never.
  void prefetch(std::uint32_t recno) const { cache_.prefetch(recno); }
  // The records a walk in index order asks for next, copied out of the mapped window at once
  // (RecordCache::stage); whether `recno` is the staged one asked for next.
  void stage(const std::uint32_t* recnos, std::uint32_t n) const { cache_.stage(recnos, n); }
  bool stagedNext(std::uint32_t recno) const { return cache_.stagedNext(recno); }
  // The copies record() serves from (for a CachedRecord of their bytes).
  const RecordCache& cache() const { return cache_; }
  // The same, copied into `out` (record length bytes).
  void read(std::uint32_t recno, std::string& out, bool nearby = false) const;
  // Reads records first..first+n-1 into `out` in one read.
  void readMany(std::uint32_t first, std::uint32_t n, std::string& out) const;

  // Rewrites record `recno` in one write, then the header's date; synced before it returns.
  // A change that spans two disk sectors is journaled first (a hidden file beside the table),
  // so that a power cut cannot leave the record part old, part new: an open with the lock
  // puts the old record back, and an open without it reads the old record. A change that
  // cannot be journaled is refused (RuntimeError), never made unprotected.
  void write(std::uint32_t recno, std::string_view record);
  // Appends `record`: the record and the end-of-file byte in one write, then the header's
  // count and date in one write, each synced, with the ending signals held off in between.
  void append(std::string_view record);

 private:
  Table() = default;
  bool lockFile(const std::filesystem::path& path, const io::FileLock* held);
  void checkWritable() const;
  bool endMarkerFollowsUncounted() const;
  void writeAll(const char* data, std::size_t size, std::uint64_t offset);
  void sync();
  void writeHeaderDate(bool withCount);

  void readJournal(std::string_view header, bool repair);
  void settleFailedRewrite();

  int fd_ = -1;
  bool locked_ = false;
  bool readOnly_ = false;
  // The journal's path; `journalKept_`: a journal stays there that this program must not
  // replace (foreign, or not removable), so the table is read-only for the session.
  std::filesystem::path journal_;
  bool journalKept_ = false;
  bool unsure_ = false;
  // A journaled rewrite that failed part way: its record may be torn, and its journal holds the
  // only copy of the old bytes until the record is whole again.
  struct FailedRewrite {
    std::uint32_t recno = 0;
    std::uint64_t at = 0;
    std::string before;
  };
  std::optional<FailedRewrite> failedRewrite_;
  std::string notice_;
  Header header_;
  std::string name_;
  std::filesystem::path path_;
  // The records read: the copies kept of them, and a torn record's old bytes.
  mutable RecordCache cache_;
};

}  // namespace zx::dbf
