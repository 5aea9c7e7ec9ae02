// The one work area: at most one table open, at most one controlling index. Every change is
// written to the file before the operation returns. Names without a drive letter are looked up
// on the default drive of the moment, ignoring letter case.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/core/decimal.h"
#include "runtime/core/value.h"
#include "runtime/files/fixed_number.h"

namespace zx {

class Drives;

// What the table layer calls between the records of a pass, so that the layer above may look
// at the keyboard (a pause, a request to stop) while the tables know nothing of one: a plain
// function and its argument, called exactly where a pass says it polls. An empty hook does
// nothing.
class PollHook {
 public:
  PollHook() = default;
  PollHook(void (*call)(void*), void* context) : call_(call), context_(context) {}
  // A hook that calls target.poll().
  template <class Target>
  static PollHook of(Target& target) {
    return {[](void* t) { static_cast<Target*>(t)->poll(); }, &target};
  }
  void operator()() const { call_(context_); }

 private:
  static void none(void*) {}
  void (*call_)(void*) = none;
  void* context_ = nullptr;
};

// The records a scoped command visits: ALL from the first record (in index order when an index
// controls), or NEXT n from the current one.
struct Scope {
  enum Kind { kAll, kNext } kind = kAll;
  std::int64_t count = 0;
  static Scope all() { return {kAll, 0}; }
  static Scope next(std::int64_t n) { return {kNext, n}; }
};

// A condition on the current record (FOR ...); empty means every record.
using Condition = std::function<bool()>;

// A test of one field of the current record: a logical true or false (as logical() reads
// it), a number zero, not zero or above zero (as number() reads it). A list of them is a
// condition the table layer makes on the record bytes themselves, each test only when the
// ones before it held, so a pass costs about what reading the file costs.
struct FieldTest {
  enum Kind { kTrue, kFalse, kZero, kNonZero, kPositive };
  Kind kind;
  std::string_view field;
};

// Field tests with their fields found once (Tables::resolve), for a condition tested record
// after record without a lookup by name.
class ResolvedTests {
 private:
  friend class Tables;
  struct Test {
    FieldTest::Kind kind;
    int field;
    bool numeric;        // a number field: read by `number`
    FixedNumber number;  // its reader on the record bytes
  };
  std::vector<Test> tests_;
};

// One .DBF file of a drive, as read for the listing of the drive's tables.
struct TableFile {
  enum State { kRead, kCannotOpen, kNotReadable };
  std::string name;  // upper case
  State state = kRead;
  std::uint32_t records = 0;
  int month = 0, day = 0, year = 0;  // the last update; month 0 when the file records none
  std::uint64_t size = 0;            // bytes; 0 when the file cannot be opened
};

// The .DBF files of a drive's folder in name order, and the space left on the drive.
struct DriveTables {
  std::vector<TableFile> files;
  std::uint64_t freeBytes = 0;
};

class Tables {
 public:
  // `poll` is called between the records of a pass (see the passes below).
  explicit Tables(Drives& drives, PollHook poll = {});
  ~Tables();
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;

  // USE name [INDEX ndx]: closes the open table, opens name (".DBF" added when it has no
  // extension) and goes to the first record; `index` (".NDX" added) becomes the controlling
  // index. Missing file, damaged table: RuntimeError.
  void use(std::string_view name, std::string_view index = {});
  void close();
  bool isOpen() const;
  // The open table's file stays locked by this program after it is closed (another table
  // used in between, the table reopened), until keepLock() is called on another table: a
  // second copy of the program is refused it at every moment. COPY TO may still replace it
  // (the new file is locked before its name appears); ERASE and INDEX ON never touch it.
  void keepLock();

  void goTop();
  void goBottom();
  // GOTO n; n outside 1..RECCOUNT() is RuntimeError(kRecordOutOfRange).
  void go(std::int64_t n);
  // SKIP n in index order. Past the last: EOF(), RECNO() = RECCOUNT()+1, every field blank.
  // Before the first: BOF() on the first record.
  void skip(std::int64_t n = 1);

  std::int64_t recno() const;
  std::int64_t reccount() const;
  bool eof() const;
  bool bof() const;
  bool deleted() const;  // the current record carries the deletion mark

  // Fields of the current record (blank at end of file: "" padded, 0, false).
  Value field(std::string_view name) const;
  std::string text(std::string_view name) const;
  Decimal number(std::string_view name) const;  // in the field's width and decimals
  bool logical(std::string_view name) const;
  std::vector<std::string> fieldNames() const;
  // The current record field by field in file order: each field's type letter (C N F D L) and
  // its bytes as stored (blanks at end of file), into `out` (one vector serves record after
  // record). The views last until the record pointer moves or the record is written.
  struct StoredField {
    char type;
    std::string_view text;
  };
  void storedFields(std::vector<StoredField>& out) const;
  // A field named once for reading record after record: its position in fieldNames(), or -1
  // when the open table has no such field. fieldView(position) is what field(name) gives,
  // text as a view of the current record's bytes (valid until the record pointer moves).
  int fieldPosition(std::string_view name) const;
  ValueView fieldView(int position) const;
  // For a field by position: whether it is a number, and then its length and decimals; and its
  // bytes as stored in the current record (blanks at end of file), a view valid as above.
  bool numberField(int position, int& length, int& decimals) const;
  std::string_view storedText(int position) const;
  // Whether fieldView(position) is the field's stored text (a character field).
  bool textField(int position) const;
  // The current record's bytes (a view valid as above), and where in them a field by position
  // lies: its offset and length, so that storedText(position) is that part of them.
  std::string_view recordBytes() const;
  std::pair<std::size_t, std::size_t> fieldPlace(int position) const;
  // The width and the decimals of a field of the open table.
  int fieldWidth(std::string_view name) const;
  int fieldDecimals(std::string_view name) const;
  // True when `value` can be stored in the field without loss (numbers: width and decimals;
  // text: not longer than the field).
  bool fits(std::string_view name, const Value& value) const;

  // APPEND BLANK: a blank record at the end, written, and made current.
  void appendBlank();
  // REPLACE f WITH v, ...: stores every value into the current record and writes it once,
  // indexes kept right; nothing on an empty table or at end of file. A value that does not
  // fit its field is RuntimeError(kValueTooWide) and nothing is written.
  void replace(std::initializer_list<std::pair<std::string_view, Value>> assignments);
  // APPEND BLANK and the REPLACE that fills it, written as one append: a kill at any instant
  // leaves no new record or the whole one, never a blank record.
  void append(std::initializer_list<std::pair<std::string_view, Value>> assignments);

  // SUM field TO var FOR cond over ALL; the total has the field's decimals and its width,
  // widened when the total needs more positions. The record pointer ends at end of file. A
  // long total polls after every 1024 records, the first one's included.
  Decimal sum(std::string_view field, const Condition& cond = {});
  // SUM field FOR every one of `tests`: the same total as with the Condition that makes them
  // in order, polled as often.
  Decimal sum(std::string_view field, std::initializer_list<FieldTest> tests);
  // SUM field TO v1, field TO v2, ... FOR each set of tests in one pass: the totals that
  // sum(field, set) gives for each set, in their order (a field a set reads is read once a
  // record). At most 8 sets.
  std::vector<Decimal> sums(std::string_view field,
                            std::initializer_list<std::initializer_list<FieldTest>> sets);
  // The tests made on the current record through field(), number() and logical().
  bool holds(std::initializer_list<FieldTest> tests) const;
  // The tests with their fields found in the open table (RuntimeError(kFieldNotFound) for a
  // name it lacks), and what holds() gives for them on the current record.
  ResolvedTests resolve(std::initializer_list<FieldTest> tests) const;
  bool holds(const ResolvedTests& tests) const;
  // The first record from the current one on (from the next, after a poll, when `step`) in
  // the controlling order that holds `tests`, polling between the records: false at the end
  // of file. What skip(), eof() and holds() do record by record, in one call.
  bool seekHeld(const ResolvedTests& tests, bool step);
  // Forward search from the current record (included), examining at most `limit` records,
  // polling between them; true on the first match (it becomes current), false at end of file
  // or at the limit.
  bool locate(const Condition& cond, std::int64_t limit);
  // COPY TO name: a new table (".DBF" added) with the open table's structure and all its
  // records; an existing file of that name is replaced; copying onto the open table is
  // RuntimeError(kCopyOntoOpenTable). A file that another copy of the program holds locked
  // is never replaced or erased (COPY TO, INDEX ON, REINDEX, ERASE): RuntimeError(kFileInUse),
  // the file left as it was.
  void copyTo(std::string_view name);

  // INDEX ON field TO file: builds the .NDX, makes it controlling, goes to the first record.
  void indexOn(std::string_view keyField, std::string_view file);
  // SET INDEX TO file: opens it as controlling index (validated) and goes to the first record.
  void setIndex(std::string_view file);
  // SET INDEX TO file, checked: false, with no index controlling and the record pointer where
  // it was, when the file is refused as damaged or as no index of this table (kIndexDamaged,
  // kNotAnIndex from setIndex); every other failure is setIndex's RuntimeError.
  [[nodiscard]] bool openIndex(std::string_view file);
  // REINDEX: rebuilds the controlling index from the table.
  void reindex();
  // The field the controlling index is keyed on, "" when no index controls.
  std::string indexKey() const;
  // SEEK v: the first record whose key equals v (text: the key begins with v); else EOF().
  bool seek(const Value& key);

  // Visits the records of `scope` that satisfy `cond`, in index order, making each current in
  // turn and polling between records; `body` runs on each.
  void scan(Scope scope, const Condition& cond, const std::function<void()>& body);

  // The program's own files kept in its data folder `folder` (a template, a report form):
  // USE and REPORT FORM of one of `names` that the drive lacks read the copy there. FILE()
  // and DIR see the drive only.
  void ship(std::filesystem::path folder, std::vector<std::string> names);
  // The file USE or REPORT FORM reads for `name` (extension included): the drive's, else the
  // shipped copy, with the folder it must lie in once opened (the drive's, or the program's
  // data folder); nullopt when neither exists.
  struct FoundFile {
    std::filesystem::path path, folder;
  };
  std::optional<FoundFile> findFile(std::string_view name) const;
  // A table the program only reads (the template others are copied from): a table that is
  // the file `name` (letter case ignored), or the same file as `name` beside it, on the
  // default drive or shipped, reached by whatever name or link, refuses APPEND and REPLACE
  // with RuntimeError(kOnlyRead).
  void onlyRead(std::string_view name);

  // FILE(name): a file of exactly that name exists (letter case ignored).
  bool file(std::string_view name) const;
  // ERASE name.
  void erase(std::string_view name);
  // SET DEFAULT TO d.
  void setDefault(std::string_view drive);
  // The default drive's .DBF files, each header read (RuntimeError(kDriveNotReady) for a
  // drive without a folder). A link to a file outside the drive's folder is not read.
  DriveTables tableFiles() const;

  Drives& drives() const;

 private:
  struct Impl;  // the work area's state, shared by the files that implement it (tables_impl.h)
  std::unique_ptr<Impl> impl_;
  // The totals of sum() and sums(): one for each of the sets, in their order.
  std::array<std::int64_t, 8> totals(std::string_view field,
                                     const std::initializer_list<FieldTest>* sets,
                                     std::size_t nSets);
};

}  // namespace zx
