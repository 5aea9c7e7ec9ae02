// The controlling index: INDEX ON, SET INDEX TO, REINDEX, SEEK, and the index kept right
// after every change of the table.
#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/core/fast_paths.h"
#include "runtime/files/fixed_number.h"
#include "runtime/files/word_lanes.h"
#include "runtime/tables/tables.h"
#include "runtime/tables/tables_impl.h"

namespace zx {

namespace fs = std::filesystem;

namespace {

// The keys of a number field are read this many records at a time into a buffer that stays
// in the first-level cache, and added to the sort from there.
constexpr std::uint32_t kKeyChunk = 256;

#if ZX_WORD_LANES
// The units of `blocks` times eight records from `rec` on, `len` bytes apart, into `units`,
// eight at a time; the number of blocks read, short of `blocks` at the first block holding a
// number not in the stored form (its units are then left for the exact reader).
template <class Vec>
[[gnu::always_inline]] inline std::uint32_t unitsInLanes(const FixedNumber& f, const char* rec,
                                                         std::uint32_t blocks, std::uint32_t len,
                                                         std::int64_t* units) {
  constexpr std::size_t kWords = sizeof(Vec) / 8;
  Vec word{};
  auto at = [&](const char* p) -> const Vec& {
    lanes::gather(p, len, word, std::make_index_sequence<kWords>());
    return word;
  };
  std::uint32_t b = 0;
  for (; b < blocks; ++b, rec += kWords * len) {
    Vec bad{}, value{}, decimals{};
    f.wholeDigits(at(rec + f.offset()), bad, value);
    FixedNumber::toNumber(value);
    if (f.decimals() != 0) {
      f.decimalDigits(at(rec + f.tail()), bad, decimals);
      FixedNumber::toNumber(decimals);
      value = value * f.scale() + decimals;
    }
    std::uint64_t any = 0;
    for (std::size_t w = 0; w < kWords; ++w) any |= bad[w];
    if (any != 0) break;
    std::memcpy(units + b * kWords, &value, sizeof value);
  }
  return b;
}
[[gnu::target("avx512f,avx512dq,avx512bw,avx512vl")]] std::uint32_t unitsIn512(
    const FixedNumber& f, const char* rec, std::uint32_t blocks, std::uint32_t len,
    std::int64_t* units) {
  return unitsInLanes<lanes::Words8>(f, rec, blocks, len, units);
}
[[gnu::target("avx2")]] std::uint32_t unitsIn256(const FixedNumber& f, const char* rec,
                                                 std::uint32_t blocks, std::uint32_t len,
                                                 std::int64_t* units) {
  return unitsInLanes<lanes::Words8>(f, rec, blocks, len, units);
}
#endif

// The units of the `n` records (at most kKeyChunk) from `rec` on into `units`: eight at a
// time where the field and the machine allow it, and any eight holding a text not in the
// stored form by the exact reader, which reads every number the general readers read and
// stops at a damaged one.
void unitsOf(const FixedNumber& f, const char* rec, std::uint32_t n, std::uint32_t len,
             std::int64_t* units, const std::string& table) {
  std::uint32_t i = 0;
#if ZX_WORD_LANES
  const lanes::Vectors v = lanes::vectors();
  if (f.fast() && v != lanes::Vectors::kNone) {
    const std::uint32_t blocks = n / 8;
    for (std::uint32_t b = 0; b < blocks;) {
      const char* first = rec + std::size_t(b) * 8 * len;
      std::int64_t* const to = units + std::size_t(b) * 8;
      b += v == lanes::Vectors::k512 ? unitsIn512(f, first, blocks - b, len, to)
                                     : unitsIn256(f, first, blocks - b, len, to);
      if (b == blocks) break;
      for (std::uint32_t k = b * 8; k < b * 8 + 8; ++k)
        units[k] = f.units(rec + std::size_t(k) * len, table);
      ++b;
    }
    i = blocks * 8;
  }
#endif
  for (; i < n; ++i) units[i] = f.units(rec + std::size_t(i) * len, table);
}

}  // namespace

// The sorted keys of field `f`: number keys packed and radix sorted, text keys of few
// distinct values counted; false for the keys neither takes (the general sort then).
bool Tables::Impl::sortedKeys(const dbf::Field& f, ndx::SortedKeys& out) const {
  if (!fastPathsOn()) return false;
  const std::uint32_t count = table->count();
  const std::uint32_t len = table->header().recordLength;
  auto eachRun = [&](auto body) {
    for (std::uint32_t r = 1, n = 0; r <= count; r += n) {
      const char* run = table->records(r, n);
      if (!body(run, n)) return false;
    }
    return true;
  };
  if (out.type == ndx::KeyType::kCharacter) {
    ndx::TextKeyCounter counter(out.keyLength, count);
    if (!eachRun(
            [&](const char* run, std::uint32_t n) { return counter.add(run + f.offset, n, len); }))
      return false;
    counter.sort(out);
    return true;
  }
  // A number field's units (a whole number's key is made without a division), a date's day.
  // A field of more than 15 characters may hold distinct units with equal keys.
  if (numericType(f.type) && f.length > 15) return false;
  ndx::NumberKeySorter sorter(count, numericType(f.type) ? f.decimals : 0);
  if (!numericType(f.type)) {
    eachRun([&](const char* run, std::uint32_t n) {
      sorter.add(run, n, len, [&](const char* rec) {
        return ndx::NumberKeySorter::fromUnits(
            std::int64_t(julianDay({rec + f.offset, std::size_t(f.length)})));
      });
      return true;
    });
    return sorter.sort(out);
  }
  const FixedNumber reader(f, len);
  std::array<std::int64_t, kKeyChunk> units{};
  eachRun([&](const char* run, std::uint32_t n) {
    for (std::uint32_t done = 0; done < n; done += kKeyChunk) {
      const std::uint32_t m = std::min(kKeyChunk, n - done);
      unitsOf(reader, run + std::size_t(done) * len, m, len, units.data(), tableName);
      sorter.add(
          reinterpret_cast<const char*>(units.data()), m, sizeof(std::int64_t),
          [](const char* key) __attribute__((always_inline)) {
            std::int64_t u;
            std::memcpy(&u, key, sizeof u);
            return ndx::NumberKeySorter::fromUnits(u);
          });
    }
    return true;
  });
  return sorter.sort(out);
}

// The keys of field `f` as stored in the index, record 1's first, for the general sort.
ndx::Keys Tables::Impl::generalKeys(const dbf::Field& f) const {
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
  return keys;
}

// Builds the index of field `k` into `path` (temporary file renamed over it) and opens it.
std::unique_ptr<ndx::Index> Tables::Impl::buildIndex(int k, const fs::path& path,
                                                     const std::string& name) {
  const io::FileLock claimed = claim(path, name, false);
  const dbf::Field& f = fields()[k];
  ndx::SortedKeys sorted;
  sorted.type = keyType(f);
  sorted.keyLength = sorted.type == ndx::KeyType::kNumeric ? 8 : std::min(f.length, 100);
  const std::uint32_t count = table->count();
  io::TempFile out(path, name);
  auto sink = [&](const char* bytes, std::size_t size) { out.write(bytes, size); };
  if (count > 0 && sortedKeys(f, sorted)) {
    ndx::build(sorted, f.name, sink);
  } else {
    sorted = {};
    const ndx::Keys keys = generalKeys(f);
    ndx::build(keys, ndx::sortedOrder(keys), f.name, sink);
  }
  out.commit();
  return ndx::Index::open(path, name, count, true, path.parent_path());
}

// Keeps the controlling index right after the table changed under it. Indexes are small
// next to the table, so it is rebuilt whole; the rename keeps a whole file on disk at every
// instant.
void Tables::Impl::refreshIndex() {
  if (!hasIndex()) return;
  cursorValid = false;
  index = buildIndex(keyField, indexPath, indexName);
  if (!atEof) load(recno);  // the build read the table through the window
}

void Tables::Impl::closeIndex() {
  index.reset();
  indexPath.clear();
  indexName.clear();
  keyField = -1;
  cursorValid = false;
}

namespace {

// A refusal is the index's fault, not the program's: it is returned for the caller to decide;
// the file format's other failures (a read error, a file gone) stay errors.
bool refusal(const RuntimeError& e) {
  return e.number() == kIndexDamaged || e.number() == kNotAnIndex;
}

}  // namespace

std::optional<RuntimeError> Tables::Impl::attachIndex(std::string_view file) {
  const dbf::Table& t = need();
  closeIndex();
  std::string full = Drives::withExtension(file, ".NDX");
  std::string shown = upper(full);
  auto path = drives.find(full);
  if (!path) throw RuntimeError(kFileNotFound, shown);
  ndx::Header h;
  try {
    h = ndx::readHeader(*path, shown, drives.folderOf(full));
  } catch (const RuntimeError& e) {
    if (!refusal(e)) throw;
    return e;
  }
  // The key must be a field of this table.
  std::string expr = upper(trimRight(h.expression));
  int k = -1;
  for (std::size_t i = 0; i < fields().size(); ++i)
    if (fields()[i].name == expr) k = int(i);
  if (k < 0) return RuntimeError(kNotAnIndex, shown);
  const dbf::Field& f = fields()[k];
  bool numeric = h.keyType == ndx::KeyType::kNumeric;
  bool fitsField = numeric == (keyType(f) == ndx::KeyType::kNumeric) &&
                   (numeric || h.keyLength == std::min(f.length, 100));
  // An index that disagrees with the table (built before its last change, cut short,
  // damaged) is refused, never followed; INDEX ON or REINDEX builds it anew.
  if (!fitsField) return RuntimeError(kIndexDamaged, shown);
  try {
    index = ndx::Index::open(*path, shown, t.count(), false, drives.folderOf(full));
  } catch (const RuntimeError& e) {
    if (!refusal(e)) throw;
    return e;
  }
  indexPath = *path;
  indexName = shown;
  keyField = k;
  return std::nullopt;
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
  impl_->need();
  if (file.empty()) {  // SET INDEX TO: no index
    impl_->closeIndex();
    return goTop();
  }
  if (std::optional<RuntimeError> refused = impl_->attachIndex(file)) throw *refused;
  goTop();
}

bool Tables::openIndex(std::string_view file) {
  if (impl_->attachIndex(file)) return false;
  goTop();
  return true;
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

}  // namespace zx
