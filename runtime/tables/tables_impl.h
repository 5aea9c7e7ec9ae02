// The work area's state and the small steps every table operation is made of, shared by the
// files that implement the tables: tables.cpp (opening, moving, fields, writing), table_index.cpp
// (INDEX ON, SET INDEX, SEEK), table_scan.cpp (the passes: SUM, LOCATE, scans), table_sums.cpp
// (SUM over the record bytes) and table_files.cpp (FILE, ERASE, the drive's tables).
#pragma once

#include <array>
#include <cstring>
#include <filesystem>
#include <optional>

#include "runtime/core/ascii.h"
#include "runtime/files/dbf.h"
#include "runtime/tables/drives.h"
#include "runtime/core/errors.h"
#include "runtime/core/fast_paths.h"
#include "runtime/files/file_io.h"
#include "runtime/files/ndx.h"
#include "runtime/tables/tables.h"
#include "runtime/core/tens.h"

namespace zx {

inline bool numericType(char t) {
  return t == 'N' || t == 'F';
}

// SUM's passes poll after this many records.
constexpr unsigned kSumPollEvery = 1024;
// A total in its field's width, widened when the total needs more positions.
Decimal totalInFieldWidth(std::int64_t total, const dbf::Field& f);

struct Tables::Impl {
  Drives& drives;
  PollHook poll;
  // A walk in index order copies the records it asks for next in runs (the fast paths' own).
  const bool stageRuns = fastPathsOn();

  std::unique_ptr<dbf::Table> table;
  std::string tableName;  // as typed, upper case, extension added
  io::FileLock kept;      // the table kept locked (keepLock)
  bool readOnly = false;  // the open table is a file the program only reads (onlyRead)
  std::filesystem::path shippedFolder;
  std::vector<std::string> shippedNames;
  std::string onlyReadName;
  std::uint32_t recno = 1;
  bool atEof = true, atBof = true;
  // The current record's bytes: in the table's read window, or `held` (the blank record at
  // end of file, a record just written).
  // Checked at each use in a debug build: the cache may not have moved it since.
  dbf::CachedRecord record;
  std::string held;

  std::unique_ptr<ndx::Index> index;
  std::filesystem::path indexPath;
  std::string indexName;
  int keyField = -1;
  bool cursorValid = false;  // the index cursor stands on the current record
  bool hasIndex() const { return index != nullptr; }

  Impl(Drives& d, PollHook p) : drives(d), poll(p) {}

  dbf::Table& need() const {
    if (!table) throw RuntimeError(kNoTableInUse, "");
    return *table;
  }
  dbf::Table& needWritable() const {
    dbf::Table& t = need();
    if (readOnly) throw RuntimeError(kOnlyRead, tableName);
    return t;
  }
  bool isOnlyRead(const dbf::Table& t) const;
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
    record = dbf::CachedRecord(table->record(r, !index), table->cache());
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

  // ---- moves (tables.cpp) ----
  void goEnd(bool top);
  void goTop();
  void goBottom();
  void skip(std::int64_t n);

  // ---- values (tables.cpp) ----
  // The stored bytes of `v` in field `f`, or nullopt when the value does not fit the field.
  std::optional<std::string> encoded(const dbf::Field& f, const Value& v) const;
  std::string encode(const dbf::Field& f, const Value& v) const;
  Value value(const dbf::Field& f) const;
  Decimal number(const dbf::Field& f) const;
  // The same number in units of the field's decimals.
  std::int64_t units(const dbf::Field& f) const;
  std::string assigned(std::string bytes,
                       std::initializer_list<std::pair<std::string_view, Value>> assignments) const;

  // ---- keys and the index (table_index.cpp) ----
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
  ndx::Keys generalKeys(const dbf::Field& f) const;
  bool sortedKeys(const dbf::Field& f, ndx::SortedKeys& out) const;
  // The cursor is placed on the current record only when an index move needs it.
  void syncCursor() {
    if (cursorValid || atEof) return;
    const dbf::Field& f = fields()[keyField];
    if (!index->seekEntry(keyOf(f, stored(f)), recno)) throw RuntimeError(kIndexDamaged, indexName);
    cursorValid = true;
  }
  void stageAhead();
  void loadFromCursor() { loadAt(index->recno()); }
  // Record `r` of the index's entry at the cursor.
  void loadAt(std::uint32_t r) {
    if (r < 1 || r > table->count()) throw RuntimeError(kIndexDamaged, indexName);
    load(r);
    cursorValid = true;
  }
  std::unique_ptr<ndx::Index> buildIndex(int k, const std::filesystem::path& path,
                                         const std::string& name);
  void refreshIndex();
  void closeIndex();
  // Makes `file` the controlling index; a refusal (damaged, not an index of this table) is
  // returned, with no index controlling; any other failure is thrown.
  std::optional<RuntimeError> attachIndex(std::string_view file);

  // ---- passes (table_scan.cpp) ----
  template <class Body>
  void visit(Scope scope, const Condition& cond, Body body, unsigned pollEvery);

  // ---- files (table_files.cpp) ----
  io::FileLock claim(const std::filesystem::path& path, const std::string& name,
                     bool keptReplaceable);
};

// Visits the records of a scope, calling the poll hook after every `pollEvery` records
// (0: never), the first record's included.
template <class Body>
inline void Tables::Impl::visit(Scope scope, const Condition& cond, Body body, unsigned pollEvery) {
  need();
  unsigned sincePoll = pollEvery ? pollEvery - 1 : 0;
  auto between = [&] {
    if (pollEvery && ++sincePoll == pollEvery) sincePoll = 0, poll();
  };
  if (scope.kind == Scope::kAll) {
    goTop();
    while (!atEof) {
      if (!cond || cond()) body();
      between();
      skip(1);
    }
    return;
  }
  for (std::int64_t i = 0; i < scope.count && !atEof; ++i) {
    if (!cond || cond()) body();
    if (i + 1 < scope.count) {
      between();
      skip(1);
    }
  }
}

}  // namespace zx
