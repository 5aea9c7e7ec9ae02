// The work area: opening and closing the table, moving the record pointer, reading the fields
// of the current record, and the writes (APPEND, REPLACE, COPY TO).
#include "runtime/tables/tables.h"

#include "runtime/core/fast_paths.h"
#include "runtime/tables/tables_impl.h"

namespace zx {

namespace fs = std::filesystem;

// ---- moves ----

// The first or the last record: in the controlling index's order, else record 1 or the last
// one. Without one (an empty table or index) the pointer is at the end and the beginning.
void Tables::Impl::goEnd(bool top) {
  need();
  atBof = false;
  cursorValid = false;
  const bool found = index ? (top ? index->first() : index->last()) : table->count() != 0;
  if (!found) return toEof(), void(atBof = true);
  if (index)
    loadFromCursor();
  else
    load(top ? 1 : table->count());
}
void Tables::Impl::goTop() {
  goEnd(true);
}
void Tables::Impl::goBottom() {
  goEnd(false);
}

// The records of the next entries of the leaf, copied together: one guard against a file cut
// short under the mapping covers them all. In index order each record is a cache miss of its
// own: the run's copies overlap theirs, and the records of the run after it are fetched while
// this run is used.
void Tables::Impl::stageAhead() {
  constexpr std::uint32_t kRun = dbf::RecordCache::kMostStaged;
  std::uint32_t recnos[2 * kRun];
  const std::uint32_t n = index->recnosAhead(recnos, 2 * kRun);
  table->stage(recnos, std::min(n, kRun));
  for (std::uint32_t i = kRun; i < n; ++i) table->prefetch(recnos[i]);
}

void Tables::Impl::skip(std::int64_t n) {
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
    const std::uint32_t r = index->recno();
    if (stageRuns && !table->stagedNext(r)) stageAhead();
    loadAt(r);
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

// ---- values ----

std::optional<std::string> Tables::Impl::encoded(const dbf::Field& f, const Value& v) const {
  if (numericType(f.type)) {
    if (!isNumber(v)) return std::nullopt;
    const Decimal& d = std::get<Decimal>(v);
    if (!d.fits({.width = f.length, .decimals = f.decimals})) return std::nullopt;
    std::string s = d.withFormat({.width = f.length, .decimals = f.decimals}).display();
    if (s.size() != std::size_t(f.length) || s.find('*') != std::string::npos) return std::nullopt;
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
std::string Tables::Impl::encode(const dbf::Field& f, const Value& v) const {
  std::optional<std::string> s = encoded(f, v);
  if (!s) throw RuntimeError(kValueTooWide, f.name);
  return *s;
}

Value Tables::Impl::value(const dbf::Field& f) const {
  std::string_view s = stored(f);
  if (numericType(f.type)) return number(f);
  if (f.type == 'L') return !atEof && dbf::parseLogical(s);
  if (f.type == 'D') return atEof ? Date{} : dateFromStored(s);
  return std::string(s);
}

Decimal Tables::Impl::number(const dbf::Field& f) const {
  return Decimal::fromUnits(units(f), {.width = f.length, .decimals = f.decimals});
}

std::int64_t Tables::Impl::units(const dbf::Field& f) const {
  if (!numericType(f.type)) throw RuntimeError(kSyntax, f.name);
  if (atEof) return 0;
  // The stored form most files hold is read at the cost of its digits; any other goes
  // through the tolerant reader.
  std::int64_t units;
  // An overflowed field ("******") or garbage is reported, never read as some number.
  if (!dbf::readNumber(stored(f), f.decimals, units)) throw RuntimeError(kTableDamaged, tableName);
  return units;
}

Tables::Tables(Drives& drives, PollHook poll) : impl_(std::make_unique<Impl>(drives, poll)) {}
Tables::~Tables() = default;

Drives& Tables::drives() const {
  return impl_->drives;
}

void Tables::use(std::string_view name, std::string_view index) {
  close();
  std::string full = Drives::withExtension(name, ".DBF");
  std::string shown = upper(full);
  auto found = findFile(full);
  if (!found) throw RuntimeError(kFileNotFound, shown);
  impl_->table = dbf::Table::open(found->path, shown, true, &impl_->kept, found->folder);
  if (impl_->table->unsure()) {  // a record may be torn, and which one cannot be told
    impl_->table.reset();
    throw RuntimeError(kTableDamaged, shown);
  }
  impl_->tableName = shown;
  impl_->readOnly = impl_->isOnlyRead(*impl_->table);
  if (index.empty()) return goTop();
  try {
    setIndex(index);  // goes to the first record itself
  } catch (...) {
    close();
    throw;
  }
}

void Tables::ship(std::filesystem::path folder, std::vector<std::string> names) {
  impl_->shippedFolder = std::move(folder);
  impl_->shippedNames = std::move(names);
}

std::optional<Tables::FoundFile> Tables::findFile(std::string_view name) const {
  if (auto onDrive = impl_->drives.find(name))
    return FoundFile{*onDrive, impl_->drives.folderOf(name)};
  if (impl_->shippedFolder.empty()) return std::nullopt;
  const std::string file = upper(impl_->drives.split(name).file);
  for (const std::string& shipped : impl_->shippedNames) {
    std::error_code ec;
    std::filesystem::path copy = impl_->shippedFolder / shipped;
    if (sameLetters(shipped, file) && std::filesystem::is_regular_file(copy, ec))
      return FoundFile{copy, impl_->shippedFolder};
  }
  return std::nullopt;
}

void Tables::onlyRead(std::string_view name) {
  impl_->onlyReadName = upper(name);
}

// By name, or by identity with the template beside the table, on the default drive or
// shipped: a link or a second name of the template is the template.
bool Tables::Impl::isOnlyRead(const dbf::Table& t) const {
  if (onlyReadName.empty()) return false;
  if (upper(t.path().filename().string()) == onlyReadName) return true;
  const std::filesystem::path beside = t.path().parent_path();
  std::vector<std::filesystem::path> templates = {beside / onlyReadName,
                                                  beside / lower(onlyReadName)};
  if (!shippedFolder.empty()) templates.push_back(shippedFolder / onlyReadName);
  try {
    if (auto onDrive = drives.find(onlyReadName)) templates.push_back(*onDrive);
  } catch (const RuntimeError&) {
    // A default drive that is not ready holds no template.
  }
  for (const auto& p : templates)
    if (t.sameFile(p)) return true;
  return false;
}

void Tables::close() {
  impl_->readOnly = false;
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
  io::FileLock own = impl_->need().shareLock();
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

void Tables::storedFields(std::vector<StoredField>& out) const {
  const std::vector<dbf::Field>& fields = impl_->fields();
  out.resize(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i)
    out[i] = {fields[i].type, impl_->stored(fields[i])};
}

int Tables::fieldPosition(std::string_view name) const {
  const auto& fs = impl_->fields();
  for (std::size_t i = 0; i < fs.size(); ++i)
    if (sameLetters(fs[i].name, name)) return int(i);
  return -1;
}

ValueView Tables::fieldView(int position) const {
  const dbf::Field& f = impl_->fields().at(std::size_t(position));
  if (numericType(f.type)) return impl_->number(f);
  if (f.type == 'L') return std::get<bool>(impl_->value(f));
  if (f.type == 'D') return std::get<Date>(impl_->value(f));
  return impl_->stored(f);
}

bool Tables::numberField(int position, int& length, int& decimals) const {
  const dbf::Field& f = impl_->fields().at(std::size_t(position));
  if (!numericType(f.type)) return false;
  length = f.length;
  decimals = f.decimals;
  return true;
}

bool Tables::textField(int position) const {
  const char type = impl_->fields().at(std::size_t(position)).type;
  return !numericType(type) && type != 'L' && type != 'D';
}

std::string_view Tables::recordBytes() const {
  impl_->need();
  return impl_->current();
}

std::pair<std::size_t, std::size_t> Tables::fieldPlace(int position) const {
  const dbf::Field& f = impl_->fields().at(std::size_t(position));
  return {std::size_t(f.offset), std::size_t(f.length)};
}

std::string_view Tables::storedText(int position) const {
  return impl_->stored(impl_->fields().at(std::size_t(position)));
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
  auto& t = impl_->needWritable();
  t.append(dbf::blankRecord(t.header()));
  impl_->load(t.count());
  impl_->atBof = false;
  impl_->refreshIndex();
}

// `bytes` with the assignments stored in them; a value that does not fit throws before anything
// is written.
std::string Tables::Impl::assigned(
    std::string bytes,
    std::initializer_list<std::pair<std::string_view, Value>> assignments) const {
  for (const auto& [name, value] : assignments) {
    const dbf::Field& f = field(name);
    bytes.replace(f.offset, f.length, encode(f, value));
  }
  return bytes;
}

void Tables::append(std::initializer_list<std::pair<std::string_view, Value>> assignments) {
  auto& t = impl_->needWritable();
  t.append(impl_->assigned(dbf::blankRecord(t.header()), assignments));
  impl_->load(t.count());
  impl_->atBof = false;
  impl_->refreshIndex();
}

void Tables::replace(std::initializer_list<std::pair<std::string_view, Value>> assignments) {
  auto& t = impl_->needWritable();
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
  if (keyChanged) io::removeFile(impl_->indexPath, impl_->indexName);
  t.write(impl_->recno, updated);
  impl_->hold(std::move(updated));
  if (keyChanged) impl_->refreshIndex();
}

void Tables::copyTo(std::string_view name) {
  auto& t = impl_->need();
  std::string full = Drives::withExtension(name, ".DBF");
  std::string shown = upper(full);
  fs::path path = impl_->drives.forCreate(full);
  if (t.sameFile(path)) throw RuntimeError(kCopyOntoOpenTable, shown);
  const io::FileLock claimed = impl_->claim(path, shown, true);
  // The kept table replaced: the new file is locked before its name appears, so that no
  // other copy can take it in between.
  const bool replacesKept = impl_->kept.covers(path);
  io::FileLock newLock;
  dbf::Table::create(path, t.header(), shown, &t, replacesKept ? &newLock : nullptr);
  if (replacesKept) impl_->kept = std::move(newLock);
  impl_->toEof();
}

}  // namespace zx
