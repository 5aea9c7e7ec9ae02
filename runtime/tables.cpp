#include "runtime/tables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "runtime/console.h"
#include "runtime/dbf.h"
#include "runtime/drives.h"
#include "runtime/errors.h"
#include "runtime/file_calls.h"
#include "runtime/ndx.h"
#include "runtime/tens.h"

namespace zx {

namespace fs = std::filesystem;

namespace {

bool numericType(char t) {
  return t == 'N' || t == 'F';
}

constexpr unsigned kSumPollEvery = 1024;

// Right-aligned in `width` columns; a longer text is kept whole.
std::string alignRight(const std::string& s, std::size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// A total in its field's width, widened when the total needs more positions.
Decimal totalInFieldWidth(std::int64_t total, const dbf::Field& f) {
  std::uint64_t mag = total < 0 ? 0 - std::uint64_t(total) : std::uint64_t(total);
  std::uint64_t whole = mag / std::uint64_t(pow10(f.decimals));
  int digits = 1;
  while (whole >= 10) whole /= 10, ++digits;
  int need = digits + (f.decimals ? f.decimals + 1 : 0) + (total < 0 ? 1 : 0);
  return Decimal(total, f.decimals, std::max(f.length, need));
}

}  // namespace

struct Tables::Impl {
  Drives& drives;
  Console& console;

  std::unique_ptr<dbf::Table> table;
  std::string tableName;   // as typed, upper case, extension added
  dbf::io::FileLock kept;  // the table kept locked (keepLock)
  std::uint32_t recno = 1;
  bool atEof = true, atBof = true;
  // The current record's bytes: in the table's read window, or `held` (the blank record at
  // end of file, a record just written).
  const char* record = nullptr;
  std::string held;

  std::unique_ptr<ndx::Index> index;
  fs::path indexPath;
  std::string indexName;
  int keyField = -1;
  bool cursorValid = false;  // the index cursor stands on the current record
  bool hasIndex() const { return index != nullptr; }

  Impl(Drives& d, Console& c) : drives(d), console(c) {}
  std::string assigned(std::string record,
                       std::initializer_list<std::pair<std::string_view, Value>> assignments) const;

  dbf::Table& need() const {
    if (!table) throw RuntimeError(kNoTableInUse, "");
    return *table;
  }
  const std::vector<dbf::Field>& fields() const { return need().header().fields; }
  // Callers name fields with the same few names record after record: the last names looked
  // up are remembered, spelled as the caller spelled them (cleared whenever another table
  // opens).
  struct Remembered {
    std::array<char, 12> name{};
    std::size_t size = std::string_view::npos;  // npos: an empty slot
    int index = -1;
  };
  mutable std::array<Remembered, 8> remembered{};
  mutable std::size_t nextRemembered = 0;
  int fieldIndex(std::string_view name) const {
    for (const Remembered& r : remembered)
      if (r.size == name.size() && std::memcmp(r.name.data(), name.data(), r.size) == 0)
        return r.index;
    const auto& fs = fields();
    for (std::size_t i = 0; i < fs.size(); ++i)
      if (sameLetters(fs[i].name, name)) {
        if (!name.empty() && name.size() <= Remembered{}.name.size()) {
          Remembered& r = remembered[nextRemembered++ % remembered.size()];
          std::memcpy(r.name.data(), name.data(), name.size());
          r.size = name.size();
          r.index = int(i);
        }
        return int(i);
      }
    throw RuntimeError(kFieldNotFound, upper(name));
  }
  void forgetFields() { remembered.fill({}); }
  const dbf::Field& field(std::string_view name) const { return fields()[fieldIndex(name)]; }
  std::string_view stored(const dbf::Field& f) const {
    return std::string_view(record + f.offset, std::size_t(f.length));
  }
  std::string_view current() const { return {record, table->header().recordLength}; }

  void load(std::uint32_t r) {
    record = table->record(r, !index);
    recno = r;
    atEof = false;
  }
  void hold(std::string bytes) {
    held = std::move(bytes);
    record = held.data();
  }
  void toEof() {
    recno = table->count() + 1;
    atEof = true;
    hold(dbf::blankRecord(table->header()));
    cursorValid = false;
  }

  // ---- keys ----
  std::string numericText(const dbf::Field& f, std::string_view text) const {
    auto n = dbf::parseNumber(text, f.decimals);
    if (!n) throw RuntimeError(kTableDamaged, tableName);
    return ndx::numericKey(double(n->units) / double(pow10(f.decimals)));
  }
  std::string keyOf(const dbf::Field& f, std::string_view text) const {
    if (numericType(f.type)) return numericText(f, text);
    if (f.type == 'D') return ndx::numericKey(julianDay(text));
    return std::string(text);
  }
  ndx::KeyType keyType(const dbf::Field& f) const {
    return numericType(f.type) || f.type == 'D' ? ndx::KeyType::kNumeric : ndx::KeyType::kCharacter;
  }

  // The cursor is placed on the current record only when an index move needs it.
  void syncCursor() {
    if (cursorValid || atEof) return;
    const dbf::Field& f = fields()[keyField];
    if (!index->seekEntry(keyOf(f, stored(f)), recno)) throw RuntimeError(kIndexDamaged, indexName);
    cursorValid = true;
  }
  void loadFromCursor() {
    std::uint32_t r = index->recno();
    if (r < 1 || r > table->count()) throw RuntimeError(kIndexDamaged, indexName);
    load(r);
    cursorValid = true;
  }

  // Before the file at `path` is replaced or erased: the runtime's "in use" error when another
  // copy of the program (or this one's open or kept table) holds it, else a lock that keeps
  // the other copies off it until the change is in place. `keptReplaceable`: the kept table
  // may be replaced (COPY TO), and no lock is needed for it.
  dbf::io::FileLock claim(const fs::path& path, const std::string& name, bool keptReplaceable) {
    if (kept.covers(path)) {
      if (keptReplaceable) return {};
      throw RuntimeError(kFileInUse, name);
    }
    return dbf::io::FileLock::take(path, name);
  }

  // Builds the index of field `k` into `path` (temporary file renamed over it) and opens it.
  std::unique_ptr<ndx::Index> buildIndex(int k, const fs::path& path, const std::string& name) {
    const dbf::io::FileLock claimed = claim(path, name, false);
    const dbf::Field& f = fields()[k];
    ndx::Keys keys;
    keys.type = keyType(f);
    keys.keyLength = keys.type == ndx::KeyType::kNumeric ? 8 : std::min(f.length, 100);
    const std::uint32_t count = table->count();
    keys.bytes.reserve(std::size_t(count) * keys.keyLength);  // key i: record i + 1
    const std::uint32_t len = table->header().recordLength;
    for (std::uint32_t r = 1, n = 0; r <= count; r += n) {
      const char* run = table->records(r, n);
      for (std::uint32_t i = 0; i < n; ++i) {
        std::string_view text(run + std::size_t(i) * len + f.offset, f.length);
        std::int64_t units;
        if (numericType(f.type) && dbf::parseStoredNumber(text, f.decimals, units))
          ndx::appendNumericKey(keys.bytes, double(units) / double(pow10(f.decimals)));
        else if (keys.type == ndx::KeyType::kNumeric)
          keys.bytes += keyOf(f, text);
        else
          keys.bytes.append(text.substr(0, keys.keyLength));
      }
    }
    std::vector<std::uint32_t> order = ndx::sortedOrder(keys);
    dbf::io::TempFile out(path, name);
    const std::string zero(ndx::kBlock, '\0');
    out.write(zero.data(), zero.size());  // the header's place
    std::string header =
        ndx::build(keys, order, f.name, [&](const char* block) { out.write(block, ndx::kBlock); });
    out.writeAt(0, header.data(), header.size());
    out.commit();
    return ndx::Index::open(path, name, count, true);
  }

  // Keeps the controlling index right after the table changed under it. Indexes are small
  // next to the table, so it is rebuilt whole; the rename keeps a whole file on disk at every
  // instant.
  void refreshIndex() {
    if (!hasIndex()) return;
    cursorValid = false;
    index = buildIndex(keyField, indexPath, indexName);
    if (!atEof) load(recno);  // the build read the table through the window
  }

  // Visits the records of a scope, polling the keyboard after every `pollEvery` records
  // (0: never), the first record's included.
  template <class Body>
  void visit(Scope scope, const Condition& cond, Body body, unsigned pollEvery) {
    need();
    unsigned sincePoll = pollEvery ? pollEvery - 1 : 0;
    auto poll = [&] {
      if (pollEvery && ++sincePoll == pollEvery) sincePoll = 0, console.poll();
    };
    if (scope.kind == Scope::kAll) {
      goTop();
      while (!atEof) {
        if (!cond || cond()) body();
        poll();
        skip(1);
      }
      return;
    }
    for (std::int64_t i = 0; i < scope.count && !atEof; ++i) {
      if (!cond || cond()) body();
      if (i + 1 < scope.count) {
        poll();
        skip(1);
      }
    }
  }

  void goTop() {
    need();
    atBof = false;
    cursorValid = false;
    if (index) {
      if (index->first())
        loadFromCursor();
      else
        toEof(), atBof = true;
      return;
    }
    if (table->count())
      load(1);
    else
      toEof(), atBof = true;
  }
  void goBottom() {
    need();
    atBof = false;
    cursorValid = false;
    if (index) {
      if (index->last())
        loadFromCursor();
      else
        toEof(), atBof = true;
      return;
    }
    if (table->count())
      load(table->count());
    else
      toEof(), atBof = true;
  }

  void skip(std::int64_t n) {
    need();
    atBof = false;
    if (table->count() == 0) return toEof(), void(atBof = true);
    if (n == 0) {
      if (!atEof) load(recno);
      return;
    }
    if (!index) {
      std::int64_t target = std::int64_t(recno) + n;
      if (target > std::int64_t(table->count())) return toEof();
      if (target < 1) {
        if (table->count())
          load(1);
        else
          toEof();
        atBof = true;
        return;
      }
      return load(std::uint32_t(target));
    }
    for (; n > 0; --n) {
      if (atEof) return;
      syncCursor();
      if (!index->next()) return toEof();
      loadFromCursor();
    }
    for (; n < 0; ++n) {
      if (atEof) {
        if (!index->last()) return void(atBof = true);
        loadFromCursor();
        continue;
      }
      syncCursor();
      if (!index->prev()) {
        if (index->first()) loadFromCursor();
        atBof = true;
        return;
      }
      loadFromCursor();
    }
  }

  void closeIndex() {
    index.reset();
    indexPath.clear();
    indexName.clear();
    keyField = -1;
    cursorValid = false;
  }

  // The stored bytes of `v` in field `f`, or nullopt when the value does not fit the field.
  std::optional<std::string> encoded(const dbf::Field& f, const Value& v) const {
    if (numericType(f.type)) {
      if (!isNumber(v)) return std::nullopt;
      const Decimal& d = std::get<Decimal>(v);
      if (!d.fits(f.length, f.decimals)) return std::nullopt;
      std::string s = d.withFormat(f.length, f.decimals).display();
      if (s.size() != std::size_t(f.length) || s.find('*') != std::string::npos)
        return std::nullopt;
      return s;
    }
    if (f.type == 'L') {
      if (!isLogical(v)) return std::nullopt;
      return std::get<bool>(v) ? "T" : "F";
    }
    if (f.type == 'D') {
      if (!std::holds_alternative<Date>(v)) return std::nullopt;
      return storedDate(std::get<Date>(v));
    }
    if (!isText(v)) return std::nullopt;
    const std::string& s = std::get<std::string>(v);
    // Blanks past the width are only padding; anything else would be lost.
    if (s.size() > std::size_t(f.length) &&
        s.find_first_not_of(' ', std::size_t(f.length)) != std::string::npos)
      return std::nullopt;
    return padRight(s, std::size_t(f.length));
  }
  std::string encode(const dbf::Field& f, const Value& v) const {
    std::optional<std::string> s = encoded(f, v);
    if (!s) throw RuntimeError(kValueTooWide, f.name);
    return *s;
  }

  Value value(const dbf::Field& f) const {
    std::string_view s = stored(f);
    if (numericType(f.type)) return number(f);
    if (f.type == 'L') return !atEof && dbf::parseLogical(s);
    if (f.type == 'D') return atEof ? Date{} : dateFromStored(s);
    return std::string(s);
  }

  Decimal number(const dbf::Field& f) const {
    if (!numericType(f.type)) throw RuntimeError(kSyntax, f.name);
    if (atEof) return Decimal(0, f.decimals, f.length);
    auto n = dbf::parseNumber(stored(f), f.decimals);
    // An overflowed field ("******") or garbage is reported, never read as some number.
    if (!n) throw RuntimeError(kTableDamaged, tableName);
    return Decimal(n->units, f.decimals, f.length);
  }

  std::string recordLine() const {
    std::string num = std::to_string(recno);
    std::string line = alignRight(num, recno > 9999999 ? 10 : 7);
    line += ' ';
    line += (!atEof && record[0] == '*') ? '*' : ' ';
    for (const auto& f : fields()) {
      if (f.type == 'L')
        line += (!atEof && dbf::parseLogical(stored(f))) ? ".T." : ".F.";
      else if (f.type == 'D') {
        line += dateFromStored(stored(f)).dtoc();
      } else
        line += stored(f);
      line += ' ';
    }
    return line;
  }
};

Tables::Tables(Drives& drives, Console& console) : impl_(std::make_unique<Impl>(drives, console)) {}
Tables::~Tables() = default;

Drives& Tables::drives() const {
  return impl_->drives;
}
Console& Tables::console() const {
  return impl_->console;
}

void Tables::use(std::string_view name, std::string_view index) {
  close();
  std::string full = Drives::withExtension(name, ".DBF");
  std::string shown = upper(full);
  auto path = impl_->drives.find(full);
  if (!path) throw RuntimeError(kFileNotFound, shown);
  impl_->table = dbf::Table::open(*path, shown, true, &impl_->kept);
  impl_->tableName = shown;
  if (index.empty()) return goTop();
  try {
    setIndex(index);  // goes to the first record itself
  } catch (...) {
    close();
    throw;
  }
}

void Tables::close() {
  impl_->forgetFields();
  impl_->closeIndex();
  impl_->table.reset();
  impl_->tableName.clear();
  impl_->record = nullptr;
  impl_->held.clear();
  impl_->recno = 1;
  impl_->atEof = impl_->atBof = true;
}

void Tables::keepLock() {
  dbf::io::FileLock own = impl_->need().shareLock();
  // Opened under the lock already kept, the table has none of its own: the kept one stays.
  if (own.held() || !impl_->kept.covers(impl_->table->path())) impl_->kept = std::move(own);
}

bool Tables::isOpen() const {
  return impl_->table != nullptr;
}

void Tables::goTop() {
  impl_->goTop();
}
void Tables::goBottom() {
  impl_->goBottom();
}

void Tables::go(std::int64_t n) {
  auto& t = impl_->need();
  if (n < 1 || n > std::int64_t(t.count()))
    throw RuntimeError(kRecordOutOfRange, std::to_string(n));
  impl_->load(std::uint32_t(n));
  impl_->atBof = false;
  impl_->cursorValid = false;
}

void Tables::skip(std::int64_t n) {
  impl_->skip(n);
}

std::int64_t Tables::recno() const {
  return impl_->table ? impl_->recno : 0;
}
std::int64_t Tables::reccount() const {
  return impl_->table ? impl_->table->count() : 0;
}
bool Tables::eof() const {
  return impl_->table ? impl_->atEof : true;
}
bool Tables::bof() const {
  return impl_->table ? impl_->atBof : true;
}
bool Tables::deleted() const {
  impl_->need();
  return !impl_->atEof && impl_->record[0] == '*';
}

Value Tables::field(std::string_view name) const {
  return impl_->value(impl_->field(name));
}

std::string Tables::text(std::string_view name) const {
  const dbf::Field& f = impl_->field(name);
  return std::string(impl_->stored(f));
}

Decimal Tables::number(std::string_view name) const {
  return impl_->number(impl_->field(name));
}

bool Tables::logical(std::string_view name) const {
  const dbf::Field& f = impl_->field(name);
  return !impl_->atEof && dbf::parseLogical(impl_->stored(f));
}

std::vector<std::string> Tables::fieldNames() const {
  std::vector<std::string> names;
  for (const auto& f : impl_->fields()) names.push_back(f.name);
  return names;
}

int Tables::fieldWidth(std::string_view name) const {
  return impl_->field(name).length;
}

int Tables::fieldDecimals(std::string_view name) const {
  return impl_->field(name).decimals;
}

bool Tables::fits(std::string_view name, const Value& value) const {
  return impl_->encoded(impl_->field(name), value).has_value();
}

void Tables::appendBlank() {
  auto& t = impl_->need();
  t.append(dbf::blankRecord(t.header()));
  impl_->load(t.count());
  impl_->atBof = false;
  impl_->refreshIndex();
}

// `record` with the assignments stored in it; a value that does not fit throws before anything
// is written.
std::string Tables::Impl::assigned(
    std::string record,
    std::initializer_list<std::pair<std::string_view, Value>> assignments) const {
  for (const auto& [name, value] : assignments) {
    const dbf::Field& f = field(name);
    record.replace(f.offset, f.length, encode(f, value));
  }
  return record;
}

void Tables::append(std::initializer_list<std::pair<std::string_view, Value>> assignments) {
  auto& t = impl_->need();
  t.append(impl_->assigned(dbf::blankRecord(t.header()), assignments));
  impl_->load(t.count());
  impl_->atBof = false;
  impl_->refreshIndex();
}

void Tables::replace(std::initializer_list<std::pair<std::string_view, Value>> assignments) {
  auto& t = impl_->need();
  if (impl_->atEof || t.count() == 0) return;
  const std::string_view before = impl_->current();
  std::string updated = impl_->assigned(std::string(before), assignments);
  bool keyChanged = false;
  if (impl_->hasIndex()) {
    const dbf::Field& k = impl_->fields()[impl_->keyField];
    keyChanged =
        before.substr(k.offset, k.length) != std::string_view(updated).substr(k.offset, k.length);
  }
  if (updated == before) return;
  // A power cut after the record is written would leave the old index looking whole beside the
  // changed key, followed to the wrong record: it leaves the disk first and is rebuilt after.
  if (keyChanged) dbf::io::removeFile(impl_->indexPath, impl_->indexName);
  t.write(impl_->recno, updated);
  impl_->hold(std::move(updated));
  if (keyChanged) impl_->refreshIndex();
}

Decimal Tables::sum(std::string_view fieldName, const Condition& cond) {
  const dbf::Field& f = impl_->field(fieldName);
  if (!numericType(f.type)) throw RuntimeError(kSyntax, f.name);
  std::int64_t total = 0;
  impl_->visit(
      Scope::all(), cond,
      [&] {
        auto n = dbf::parseNumber(impl_->stored(f), f.decimals);
        if (!n) throw RuntimeError(kTableDamaged, impl_->tableName);
        if (__builtin_add_overflow(total, n->units, &total))
          throw RuntimeError(kValueTooWide, f.name);
      },
      // A long total can be paused or ended like any other pass; looking at the keyboard
      // every record would cost more than the adding.
      kSumPollEvery);
  return totalInFieldWidth(total, f);
}

bool Tables::holds(std::initializer_list<FieldTest> tests) const {
  for (const FieldTest& test : tests) {
    bool held = false;
    switch (test.kind) {
      case FieldTest::kTrue:
        held = logical(test.field);
        break;
      case FieldTest::kFalse:
        held = !logical(test.field);
        break;
      case FieldTest::kZero:
        held = number(test.field).isZero();
        break;
      case FieldTest::kNonZero:
        held = !number(test.field).isZero();
        break;
      case FieldTest::kPositive:
        held = number(test.field).sign() > 0;
        break;
    }
    if (!held) return false;
  }
  return true;
}

namespace {

// A field test with its field found: what it reads of the record bytes.
struct ResolvedTest {
  FieldTest::Kind kind;
  int offset, length, decimals;
};

bool passes(const ResolvedTest& t, const char* record, const std::string& table) {
  if (t.kind == FieldTest::kTrue || t.kind == FieldTest::kFalse) {
    const char c = record[t.offset];
    const bool value = c == 'T' || c == 't' || c == 'Y' || c == 'y';
    return value == (t.kind == FieldTest::kTrue);
  }
  std::int64_t units;
  std::string_view text(record + t.offset, std::size_t(t.length));
  if (!dbf::parseStoredNumber(text, t.decimals, units)) {
    auto n = dbf::parseNumber(text, t.decimals);
    if (!n) throw RuntimeError(kTableDamaged, table);
    units = n->units;
  }
  return t.kind == FieldTest::kZero      ? units == 0
         : t.kind == FieldTest::kNonZero ? units != 0
                                         : units > 0;
}

}  // namespace

Decimal Tables::sum(std::string_view fieldName, std::initializer_list<FieldTest> tests) {
  Impl& x = *impl_;
  const dbf::Field& f = x.field(fieldName);
  if (!numericType(f.type)) throw RuntimeError(kSyntax, f.name);
  std::array<ResolvedTest, 8> resolved;
  bool direct = !x.hasIndex() && tests.size() <= resolved.size();
  std::size_t n = 0;
  for (const FieldTest& test : tests) {
    if (!direct) break;
    const dbf::Field& tf = x.field(test.field);
    bool logicalTest = test.kind == FieldTest::kTrue || test.kind == FieldTest::kFalse;
    // A number test on a field that is not a number is an error at the first record: the
    // general pass reports it.
    if (!logicalTest && !numericType(tf.type)) direct = false;
    resolved[n++] = {test.kind, tf.offset, tf.length, tf.decimals};
  }
  // In index order the records are visited one by one; the total is the same.
  if (!direct) return sum(fieldName, [&] { return holds(tests); });

  x.goTop();
  const std::uint32_t count = x.table->count();
  const std::uint32_t len = x.table->header().recordLength;
  std::int64_t total = 0;
  unsigned sincePoll = kSumPollEvery - 1;
  for (std::uint32_t r = 1; r <= count;) {
    std::uint32_t run = 0;
    const char* rec = x.table->records(r, run);
    for (std::uint32_t i = 0; i < run; ++i, rec += len) {
      bool selected = true;
      for (std::size_t k = 0; k < n && selected; ++k)
        selected = passes(resolved[k], rec, x.tableName);
      if (selected) {
        std::int64_t units;
        std::string_view text(rec + f.offset, std::size_t(f.length));
        if (!dbf::parseStoredNumber(text, f.decimals, units)) {
          auto parsed = dbf::parseNumber(text, f.decimals);
          if (!parsed) throw RuntimeError(kTableDamaged, x.tableName);
          units = parsed->units;
        }
        if (__builtin_add_overflow(total, units, &total)) throw RuntimeError(kValueTooWide, f.name);
      }
      if (++sincePoll == kSumPollEvery) {
        sincePoll = 0;
        x.load(r + i);  // the record the pass stands on, as in any pass
        x.console.poll();
        rec = x.table->records(r + i, run);  // the window may have moved
        run += i;
      }
    }
    r += run;
  }
  x.toEof();
  return totalInFieldWidth(total, f);
}

void Tables::list(Scope scope, const Condition& cond, const std::function<void()>& afterLine) {
  impl_->visit(
      scope, cond,
      [&] {
        impl_->console.newLine();
        impl_->console.out(impl_->recordLine());
        if (afterLine) afterLine();
      },
      1);
}

bool Tables::locate(const Condition& cond, std::int64_t limit) {
  impl_->need();
  for (std::int64_t examined = 0; !impl_->atEof && examined < limit; ++examined) {
    if (!cond || cond()) return true;
    if (examined + 1 < limit) {
      impl_->console.poll();
      impl_->skip(1);
    }
  }
  return false;
}

void Tables::copyTo(std::string_view name) {
  auto& t = impl_->need();
  std::string full = Drives::withExtension(name, ".DBF");
  std::string shown = upper(full);
  fs::path path = impl_->drives.forCreate(full);
  if (t.sameFile(path)) throw RuntimeError(kCopyOntoOpenTable, shown);
  const dbf::io::FileLock claimed = impl_->claim(path, shown, true);
  // The kept table replaced: the new file is locked before its name appears, so that no
  // other copy can take it in between.
  const bool replacesKept = impl_->kept.covers(path);
  dbf::io::FileLock newLock;
  dbf::Table::create(path, t.header(), shown, &t, replacesKept ? &newLock : nullptr);
  if (replacesKept) impl_->kept = std::move(newLock);
  impl_->toEof();
}

void Tables::indexOn(std::string_view keyField, std::string_view file) {
  impl_->need();
  int k = impl_->fieldIndex(keyField);
  std::string full = Drives::withExtension(file, ".NDX");
  std::string shown = upper(full);
  fs::path path = impl_->drives.forCreate(full);
  impl_->closeIndex();
  impl_->index = impl_->buildIndex(k, path, shown);
  impl_->indexPath = path;
  impl_->indexName = shown;
  impl_->keyField = k;
  goTop();
}

void Tables::setIndex(std::string_view file) {
  auto& t = impl_->need();
  impl_->closeIndex();
  if (file.empty()) return goTop();  // SET INDEX TO: no index
  std::string full = Drives::withExtension(file, ".NDX");
  std::string shown = upper(full);
  auto path = impl_->drives.find(full);
  if (!path) throw RuntimeError(kFileNotFound, shown);
  ndx::Header h = ndx::readHeader(*path, shown);
  // The key must be a field of this table.
  std::string expr = upper(trimRight(h.expression));
  int k = -1;
  for (std::size_t i = 0; i < impl_->fields().size(); ++i)
    if (impl_->fields()[i].name == expr) k = int(i);
  if (k < 0) throw RuntimeError(kNotAnIndex, shown);
  impl_->indexPath = *path;
  impl_->indexName = shown;
  impl_->keyField = k;
  const dbf::Field& f = impl_->fields()[k];
  bool numeric = h.keyType == ndx::KeyType::kNumeric;
  bool fitsField = numeric == (impl_->keyType(f) == ndx::KeyType::kNumeric) &&
                   (numeric || h.keyLength == std::min(f.length, 100));
  // An index that disagrees with the table (built before its last change, cut short,
  // damaged) is refused, never followed; INDEX ON or REINDEX builds it anew.
  try {
    if (!fitsField) throw RuntimeError(kIndexDamaged, shown);
    impl_->index = ndx::Index::open(*path, shown, t.count());
  } catch (...) {
    impl_->closeIndex();
    throw;
  }
  goTop();
}

void Tables::reindex() {
  impl_->need();
  impl_->refreshIndex();
}

std::string Tables::indexKey() const {
  if (!impl_->hasIndex() || impl_->keyField < 0) return {};
  return impl_->fields()[impl_->keyField].name;
}

bool Tables::seek(const Value& key) {
  impl_->need();
  if (!impl_->index) throw RuntimeError(kNotAnIndex, impl_->tableName);
  const dbf::Field& f = impl_->fields()[impl_->keyField];
  const ndx::Header& h = impl_->index->header();
  std::string search;
  if (h.keyType == ndx::KeyType::kNumeric) {
    if (isNumber(key)) {
      // Converted exactly as the keys were, so equal values give equal doubles.
      const Decimal& d = std::get<Decimal>(key);
      search = ndx::numericKey(double(d.units()) / double(pow10(d.decimals())));
    } else if (std::holds_alternative<Date>(key) && f.type == 'D')
      search = impl_->keyOf(f, impl_->encode(f, key));
    else
      throw RuntimeError(kSyntax, f.name);
  } else {
    if (!isText(key)) throw RuntimeError(kSyntax, f.name);
    search = std::get<std::string>(key).substr(0, h.keyLength);
  }
  impl_->atBof = false;
  impl_->cursorValid = false;
  if (impl_->index->seekAtLeast(search) &&
      impl_->index->compare(impl_->index->key(), search) == 0) {
    impl_->loadFromCursor();
    return true;
  }
  impl_->toEof();
  return false;
}

void Tables::scan(Scope scope, const Condition& cond, const std::function<void()>& body) {
  impl_->visit(
      scope, cond, [&] { body(); }, 1);
}

bool Tables::file(std::string_view name) const {
  return impl_->drives.find(name).has_value();
}

void Tables::erase(std::string_view name) {
  auto path = impl_->drives.find(name);
  if (!path) throw RuntimeError(kFileNotFound, upper(name));
  if (impl_->table && impl_->table->sameFile(*path)) throw RuntimeError(kFileInUse, upper(name));
  const dbf::io::FileLock claimed = impl_->claim(*path, upper(name), false);
  // Erasing the controlling index drops it from use first.
  if (impl_->hasIndex()) {
    std::error_code ec;
    if (fs::equivalent(*path, impl_->indexPath, ec)) impl_->closeIndex();
  }
  if (sys::calls().unlink(path->c_str()) != 0)
    throw RuntimeError(errno == EACCES || errno == EPERM || errno == EROFS ? kReadOnly : kIoError,
                       upper(name));
}

void Tables::setDefault(std::string_view drive) {
  impl_->drives.setDefault(drive);
}

namespace {

// A name longer than its column keeps the columns in place: its first 11 characters and a "~"
// that marks the cut.
std::string dirName(const std::string& name) {
  constexpr std::size_t kShown = 12;
  return name.size() <= kShown ? name : name.substr(0, kShown - 1) + "~";
}

}  // namespace

void Tables::dir() {
  Console& c = impl_->console;
  fs::path dir = impl_->drives.directory(impl_->drives.defaultDrive());
  std::vector<std::pair<std::string, fs::path>> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string shown = upper(it->path().filename().string());
    std::error_code fec;
    // Anything but a directory is listed; what cannot be opened says so.
    if (shown.size() > 4 && shown.ends_with(".DBF") && !fs::is_directory(it->path(), fec))
      files.emplace_back(shown, it->path());
  }
  std::sort(files.begin(), files.end());
  c.newLine();
  c.out("Database Files    # Records    Last Update     Size");
  std::uint64_t total = 0;
  for (const auto& [shown, path] : files) {
    std::string line = padRight(dirName(shown), 13);
    // A link to a file outside the drive's folder is not read.
    int fd =
        Drives::within(dir, path) ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) ::close(fd);
      line += "      can not open          ";
    } else {
      std::string head(65536 + 32, '\0');
      std::size_t got = dbf::io::readAt(fd, head.data(), head.size(), 0);
      ::close(fd);
      try {
        dbf::Header h = dbf::parseHeader(reinterpret_cast<const std::uint8_t*>(head.data()), got,
                                         std::uint64_t(st.st_size), shown);
        std::string date = h.month ? mmddyy(h.month, h.day, h.year) : "  /  /  ";
        line += alignRight(std::to_string(h.count), 13) + "     " + date + "  " +
                alignRight(std::to_string(st.st_size), 10);
      } catch (const RuntimeError&) {
        line += "      not readable          ";
      }
      total += std::uint64_t(st.st_size);
    }
    c.newLine();
    c.out(line);
  }
  c.newLine();
  if (files.empty()) {
    c.out("None");
  } else {
    c.newLine();
    c.out(alignRight(std::to_string(total), 7) + " bytes in" +
          alignRight(std::to_string(files.size()), 7) + " files.");
  }
  struct statvfs vfs {};
  std::uint64_t free = ::statvfs(dir.c_str(), &vfs) == 0
                           ? std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize)
                           : 0;
  c.newLine();
  c.out(std::to_string(free) + " bytes remaining on drive.");
}

}  // namespace zx
