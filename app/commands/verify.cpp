// `zorbix verify REGISTER`: the integrity check. Opens everything read-only and writes nothing.
// One pass over the records checks every field and sums a fingerprint of each index's keys; an
// index whose walk gives the same fingerprint agrees with the table, and only one that does not
// is looked at record by record to name the records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/commands/commands.h"
#include "register/register.h"
#include "runtime/tables/drives.h"
#include "runtime/files/file_calls.h"
#include "runtime/files/file_io.h"
#include "runtime/files/ndx.h"

namespace zx::cmd {

namespace {

namespace fs = std::filesystem;

std::uint32_t u16(const std::string& s, std::size_t at) {
  return std::uint8_t(s[at]) | (std::uint32_t(std::uint8_t(s[at + 1])) << 8);
}
std::uint32_t u32(const std::string& s, std::size_t at) {
  return u16(s, at) | (u16(s, at + 2) << 16);
}

std::string hex(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", v);
  return buf;
}

// Stored bytes shown in a message: code page 437 as UTF-8, quoted.
std::string shown(std::string_view bytes) {
  std::string s = "\"";
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20)
      s += "\\x" + hex(u).substr(2);
    else
      s += cli::utf8(std::string_view(&c, 1)).empty() ? " " : cli::utf8(std::string_view(&c, 1));
  }
  return s + "\"";
}

class Report {
 public:
  explicit Report(std::string file) : file_(std::move(file)) {}
  void problem(const std::string& where, const std::string& what) {
    out_.add(file_ + ": " + where + ": " + what + "\n");
    out_.maybeFlush();
    ++count_;
  }
  // A problem of another file (an index beside the register).
  void of(const std::string& file, const std::string& what) {
    out_.add(file + ": " + what + "\n");
    out_.maybeFlush();
    ++count_;
  }
  void record(std::uint32_t recno, const std::string& what) {
    problem("record " + std::to_string(recno), what);
  }
  std::uint64_t count() const { return count_; }
  cli::Out& out() { return out_; }

 private:
  std::string file_;
  cli::Out out_;
  std::uint64_t count_ = 0;
};

// Whether the header reads with the count of the records the file holds: then the count alone
// is wrong, and the field descriptors are sound.
bool soundButTheCount(std::string head, std::uint64_t size, std::uint64_t records) {
  if (records > 0xFFFFFFFFu) return false;
  for (int i = 0; i < 4; ++i) head[4 + i] = char((records >> (8 * i)) & 0xFF);
  try {
    dbf::parseHeader(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(), size, "");
    return true;
  } catch (const RuntimeError&) {
    return false;
  }
}

// The raw file: what the header says against what the file holds. False when the records
// cannot be read at all.
bool checkFile(const fs::path& path, Report& rep, dbf::Header& header) {
  // Not blocking: a FIFO with no writer is refused, not waited on.
  const int fd = sys::calls().open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0)
    throw cli::Trouble(cli::describe(RuntimeError(io::openErrorNumber(errno), path.string())));
  const struct Closer {
    int fd;
    ~Closer() { sys::calls().close(fd); }
  } closer{fd};
  struct stat st {};
  if (sys::calls().fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    throw cli::Trouble(path.string() + ": not a file");
  const std::uint64_t size = std::uint64_t(st.st_size);
  // A read that fails is the runtime's error, never a file that looks shorter than it is.
  std::string head(65536 + 32, '\0');
  head.resize(io::readAt(fd, head.data(), head.size(), 0, path.string()));
  if (head.size() < 32) return rep.problem("header", "the file is too short for a table"), false;
  unsigned version = std::uint8_t(head[0]);
  const std::uint32_t count = u32(head, 4), hlen = u16(head, 8), rlen = u16(head, 10);
  try {
    header = dbf::parseHeader(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(), size,
                              path.string());
  } catch (const RuntimeError&) {
    if (version != 0x03 && version != 0x83)
      rep.problem("header", "version byte " + hex(version) + " is not a dBASE III table");
    else if (hlen < 65 || hlen > size)
      rep.problem("header", "header length " + std::to_string(hlen) + " does not fit the file");
    else if (rlen >= 2 && count > (size - hlen) / rlen)
      rep.problem("header", "record count " + std::to_string(count) + ", but the file holds " +
                                std::to_string((size - hlen) / rlen) + " records");
    else if (rlen >= 2 && soundButTheCount(head, size, (size - hlen) / rlen))
      rep.problem("header", "says " + std::to_string(count) + " records, the file holds " +
                                std::to_string((size - hlen) / rlen) + " whole records");
    else
      rep.problem("field descriptors",
                  "damaged, or their lengths do not add up to the record "
                  "length " +
                      std::to_string(rlen));
    return false;
  }
  if (version != 0x03 && version != 0x83)
    rep.problem("header", "version byte " + hex(version) + " is not a dBASE III table");
  if (head[14] != 0) rep.problem("header", "the incomplete-transaction flag is set");
  const std::size_t term = 32 + 32 * header.fields.size();
  if (term >= head.size() || std::uint8_t(head[term]) != 0x0D)
    rep.problem("header", "no 0x0D after the field descriptors");
  for (const dbf::Field& f : header.fields) {
    const std::string where = "field " + f.name;
    bool goodName = !f.name.empty() && f.name.size() <= 10 && std::isupper(std::uint8_t(f.name[0]));
    for (char c : f.name) goodName &= std::isalnum(std::uint8_t(c)) || c == '_';
    if (!goodName) rep.problem(where, "the name is not a field name");
    if (std::string_view("CNLDMF").find(f.type) == std::string_view::npos)
      rep.problem(where, "unknown type " + shown(std::string(1, f.type)));
    if (f.type == 'N' && (f.length > 19 || f.decimals >= f.length))
      rep.problem(where, "width or decimals out of range");
    if ((f.type == 'L' && f.length != 1) || (f.type == 'D' && f.length != 8))
      rep.problem(where, "wrong width " + std::to_string(f.length));
  }
  // After the last record: the end marker, and nothing else.
  const std::uint64_t end = std::uint64_t(header.headerLength) + std::uint64_t(count) * rlen;
  auto byteAt = [&](std::uint64_t at) {
    char c = 0;
    return at < size && io::readAt(fd, &c, 1, at, path.string()) == 1 ? std::uint8_t(c) : 0;
  };
  if (byteAt(end) == 0x1A) {
    if (size > end + 1)
      rep.problem("end", std::to_string(size - end - 1) + " stray bytes after the end marker");
  } else if (size > end + rlen && byteAt(size - 1) == 0x1A) {
    rep.problem("end", std::to_string(size - end - 1) + " bytes after the last of the header's " +
                           std::to_string(count) + " records (an append cut short?)");
  } else {
    rep.problem("end", "no end marker 0x1A after the last record");
  }
  return true;
}

// The register's own fields: their types and widths.
void checkStructure(const dbf::Header& h, Report& rep) {
  for (const reg::FieldDef& def : reg::fields()) {
    const dbf::Field* f = nullptr;
    for (const dbf::Field& x : h.fields)
      if (x.name == def.name) f = &x;
    std::string want = std::string(1, def.type) + "(" + std::to_string(def.width) +
                       (def.type == 'N' ? "," + std::to_string(def.decimals) : "") + ")";
    if (!f) {
      rep.problem("field " + std::string(def.name), "missing (a register has " + want + ")");
      continue;
    }
    if (f->type != def.type || f->length != def.width || f->decimals != def.decimals)
      rep.problem("field " + f->name,
                  "is " + std::string(1, f->type) + "(" + std::to_string(f->length) + "," +
                      std::to_string(f->decimals) + "), a register has " + want);
  }
}

// SplitMix64's step and finaliser (Steele, Lea and Flood): 2^64 / the golden ratio, then its
// two published multipliers.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

double pow10(int n) {
  double p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// An index beside the register and what its walk must give.
struct IndexCheck {
  std::string shownName;
  fs::path path;
  const dbf::Field* field = nullptr;
  ndx::Header header;
  bool numeric = false;
  std::uint64_t tableSum = 0;  // of the keys the table's records give
  bool usable = false;

  // The key bytes of a stored field (numbers as their value's bit pattern); nullopt when the
  // field does not hold a number.
  std::optional<std::string> keyOf(std::string_view stored) const {
    if (!numeric) return std::string(stored.substr(0, header.keyLength));
    auto n = dbf::parseNumber(stored, field->decimals);
    if (!n) return std::nullopt;
    return ndx::numericKey(double(n->units) / pow10(field->decimals));
  }
  std::string normal(std::string_view key) const {
    return numeric ? ndx::numericKey(ndx::keyNumber(key)) : std::string(key);
  }
  // Fingerprints of (key, record): numbers by their value's bits, text by its bytes eight at a
  // time; each entry's mixed once with its record number.
  // One multiply and shift (the odd multipliers: SplitMix64's and another odd one with well
  // spread bits; any odd one keeps it a bijection): a bijection of the key for each record number,
  // and not linear in the sum, so that keys swapped between records do not cancel out.
  static std::uint64_t ofEntry(std::uint64_t key, std::uint32_t recno) {
    const std::uint64_t x =
        (key ^ (std::uint64_t(recno) * 0xD6E8FEB86659FD93ull)) * 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 31);
  }
  static std::uint64_t ofValue(double v, std::uint32_t recno) {
    if (v == 0) v = 0.0;  // -0.0 is 0
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return ofEntry(bits, recno);
  }
  static std::uint64_t ofText(std::string_view key, std::uint32_t recno) {
    const char* p = key.data();
    const std::size_t n = key.size();
    std::uint64_t h = n;
    if (n < 8) {
      for (std::size_t i = 0; i < n; ++i) h = h * 31 + std::uint8_t(p[i]);
      return ofEntry(mix(h), recno);
    }
    std::size_t at = 0;
    // Odd multipliers with well spread bits (the second is xxHash64's second prime).
    for (; at + 8 <= n; at += 8) h = (h ^ cli::bytes::word(p + at)) * 0x9FB21C651E98DF25ull;
    // The last bytes: the word that ends the key, without the bytes hashed already.
    if (at < n)
      h = (h ^ (cli::bytes::word(p + n - 8) >> 8 * (8 - (n - at)))) * 0xC2B2AE3D27D4EB4Full;
    return ofEntry(h ^ (h >> 32), recno);
  }
  // A number key's fingerprint from the field's value in units of its decimals.
  std::uint64_t ofUnits(std::int64_t units, std::uint32_t recno) const {
    return ofValue(scale == 1 ? double(units) : double(units) / scale, recno);
  }
  std::uint64_t ofIndexKey(std::string_view key, std::uint32_t recno) const {
    if (!numeric) return ofText(key, recno);
    if (key.size() != 8) return ofValue(ndx::keyNumber(key), recno);
    return ofNumberKey(key.data(), recno);
  }
  // The key's bytes are the double's (little-endian); -0.0 counts as 0, as ofValue has it.
  static std::uint64_t ofNumberKey(const char* key, std::uint32_t recno) {
    std::uint64_t bits = cli::bytes::word(key);
    if constexpr (std::endian::native == std::endian::big) bits = __builtin_bswap64(bits);
    return ofEntry(bits == 0x8000000000000000ull ? 0 : bits, recno);
  }
  double scale = 1;  // 10^decimals of a number key's field
};

std::vector<IndexCheck> indexesBeside(const fs::path& path, const dbf::Header& h, Report& rep) {
  std::vector<IndexCheck> found;
  Drives drives({{'C', path.parent_path().empty() ? fs::path(".") : path.parent_path()}});
  const std::string names[] = {reg::checkIndexName(path.filename().string()),
                               std::string(reg::kMemoIndex)};
  const std::string_view keys[] = {reg::NO, reg::MEMO};
  for (int i = 0; i < 2; ++i) {
    std::optional<fs::path> p;
    try {
      p = drives.find(names[i]);
    } catch (const RuntimeError&) {
    }
    if (!p || (i == 1 && found.size() == 1 && found[0].path == *p)) continue;
    IndexCheck x;
    x.shownName = (path.parent_path() / p->filename()).string();
    x.path = *p;
    try {
      x.header = ndx::readHeader(*p, x.shownName);
    } catch (const RuntimeError& e) {
      if (cli::isTrouble(e)) throw;  // not read, so neither sound nor damaged
      rep.of(x.shownName, "header: " + cli::describe(e).substr(x.shownName.size() + 2));
      continue;
    }
    std::string expr = upper(trimRight(x.header.expression));
    if (expr != keys[i])
      rep.of(x.shownName, "keyed on " + shown(expr) + ", expected " + std::string(keys[i]));
    for (const dbf::Field& f : h.fields)
      if (f.name == expr) x.field = &f;
    if (!x.field) {
      rep.of(x.shownName, "its key " + shown(expr) + " is not a field of the register");
      continue;
    }
    x.numeric = x.header.keyType == ndx::KeyType::kNumeric;
    bool numberField = x.field->type == 'N' || x.field->type == 'F';
    if (x.numeric != numberField ||
        (!x.numeric && x.header.keyLength != std::min(x.field->length, 100))) {
      rep.of(x.shownName, "its key type or length does not fit the field " + x.field->name);
      continue;
    }
    x.usable = true;
    x.scale = pow10(x.field->decimals);
    found.push_back(std::move(x));
  }
  return found;
}

// Every field of a record against its type; the checks of the fields are set up once.
class RecordCheck {
 public:
  // `dateField`: the register's DATE, text that must be a date mm/dd/yy (nullptr when missing).
  RecordCheck(const dbf::Header& h, const dbf::Field* dateField) {
    for (const dbf::Field& f : h.fields) {
      if (f.type == 'N' || f.type == 'F' || f.type == 'L' || f.type == 'D')
        fields_.push_back({&f, f.type, cli::StoredNumber(f), 0, false});
      if (&f == dateField) fields_.push_back({&f, 'R', {}, 0, false});
    }
    for (char c : std::string_view("TtFfYyNn? ")) logical_[std::uint8_t(c)] = true;
    for (Checked& c : fields_) {
      if (c.kind == 'N' || c.kind == 'F') numbers_.push_back(&c);
      if (c.kind == 'L') logicals_.push_back(std::size_t(c.field->offset));
      if (c.kind == 'R') date_ = c.field;
      wholeAlways_ |= c.kind == 'D';
    }
  }
  // The checks of one record; `rec` has kSlack readable bytes after it. Each kind of field is
  // checked in a loop of its own; only a record that fails one is checked field by field, so
  // that its problems are reported in the order of its fields.
  void check(std::uint32_t recno, const char* rec, Report& rep) {
    bool sound = rec[0] == ' ' && !wholeAlways_;
    for (Checked* c : numbers_) {
      std::string_view text;
      c->number = c->reader.read(rec, c->units, text);
      sound &= c->number;
    }
    for (std::size_t at : logicals_) sound &= logical_[std::uint8_t(rec[at])];
    if (date_) sound &= cli::isRegisterDate(field(rec, *date_));
    if (!sound) [[unlikely]]
      checkEach(recno, rec, rep);
  }
  void checkEach(std::uint32_t recno, const char* rec, Report& rep) {
    const unsigned flag = std::uint8_t(rec[0]);
    if (flag != ' ') [[unlikely]]
      badFlag(recno, flag, rep);
    for (Checked& c : fields_) {
      const dbf::Field& f = *c.field;
      switch (c.kind) {
        case 'N':
        case 'F': {
          std::string_view text;
          c.number = c.reader.read(rec, c.units, text);
          if (!c.number) [[unlikely]]
            rep.record(recno, f.name + " " + shown(field(rec, f)) + " is not a number");
          break;
        }
        case 'L':
          if (!logical_[std::uint8_t(rec[f.offset])]) [[unlikely]]
            rep.record(recno, f.name + " " + shown(field(rec, f)) + " is not a logical");
          break;
        case 'D':
          checkDate(recno, field(rec, f), f, rep);
          break;
        default:
          if (!cli::isRegisterDate(field(rec, f))) [[unlikely]]
            rep.record(recno, "DATE " + shown(field(rec, f)) + " is not a date mm/dd/yy");
          break;
      }
    }
  }
  // Where the value of number field `f` is kept (-1: no number field of this check).
  int slotOf(const dbf::Field* f) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].field == f && (fields_[i].kind == 'N' || fields_[i].kind == 'F'))
        return int(i);
    return -1;
  }
  // The value of the last record's number field at `slot`; false when it is not a number.
  bool value(int slot, std::int64_t& units) const {
    const Checked& c = fields_[std::size_t(slot)];
    units = c.units;
    return c.number;
  }

 private:
  struct Checked {
    const dbf::Field* field;
    char kind;  // the field's type, or R: the register's DATE
    cli::StoredNumber reader;
    std::int64_t units;
    bool number;
  };
  static std::string_view field(const char* rec, const dbf::Field& f) {
    return {rec + f.offset, std::size_t(f.length)};
  }
  static void badFlag(std::uint32_t recno, unsigned flag, Report& rep) {
    if (flag == '*')
      rep.record(recno, "marked as deleted");
    else
      rep.record(recno, "deletion flag " + hex(flag) + " is neither blank nor *");
  }
  static void checkDate(std::uint32_t recno, std::string_view v, const dbf::Field& f, Report& rep) {
    bool blank = v.find_first_not_of(' ') == std::string_view::npos;
    int y = 0, m = 0, d = 0;
    bool digits = v.find_first_not_of("0123456789") == std::string_view::npos;
    if (digits) {
      y = std::stoi(std::string(v.substr(0, 4)));
      m = std::stoi(std::string(v.substr(4, 2)));
      d = std::stoi(std::string(v.substr(6, 2)));
    }
    if (!blank && !(digits && cli::validDate(y, m, d)))
      rep.record(recno, f.name + " " + shown(v) + " is not a date");
  }
  std::vector<Checked> fields_;
  std::vector<Checked*> numbers_;  // into fields_, which does not grow once made
  std::vector<std::size_t> logicals_;
  const dbf::Field* date_ = nullptr;  // the register's DATE
  bool wholeAlways_ = false;          // a field of type D: checked only field by field
  bool logical_[256] = {};
};

// Checks the index: its structure and its keys' fingerprint in the one walk of its open, then,
// when that differs from the table's, its keys against the records.
void checkIndex(IndexCheck& x, const dbf::Table& table, Report& rep) {
  std::unique_ptr<ndx::Index> index;
  std::uint64_t sum = 0;
  try {
    // The fingerprint of its entries comes out of the check's own walk.
    index = ndx::Index::openVisiting(
        x.path, x.shownName, table.count(), [&](const ndx::LeafEntries& leaf) {
          std::uint64_t s = 0;
          if (x.numeric && leaf.keyLength == 8) {
            for (std::uint32_t i = 0; i < leaf.count; ++i)
              s += IndexCheck::ofNumberKey(leaf.key(i), leaf.recno(i));
          } else {
            for (std::uint32_t i = 0; i < leaf.count; ++i)
              s += x.ofIndexKey({leaf.key(i), leaf.keyLength}, leaf.recno(i));
          }
          sum += s;
        });
  } catch (const RuntimeError& e) {
    if (cli::isTrouble(e)) throw;
    rep.of(x.shownName,
           "the tree is damaged, or it does not hold one key for each of the " +
               std::to_string(table.count()) +
               " records (an index built before the register last changed; the program "
               "rebuilds it when it next uses it)");
    return;
  }
  if (sum == x.tableSum) return;
  // They differ: name the records whose key is not the one the index holds for them.
  std::string rec;
  for (bool ok = index->first(); ok; ok = index->next()) {
    std::uint32_t r = index->recno();
    table.read(r, rec);
    auto want = x.keyOf(std::string_view(rec).substr(x.field->offset, x.field->length));
    std::string have = x.normal(index->key());
    if (want && x.normal(*want) == have) continue;
    char number[32];
    std::snprintf(number, sizeof number, "%.15g", ndx::keyNumber(have));
    std::string key = x.numeric ? std::string(number) : shown(have);
    rep.of(x.shownName, "record " + std::to_string(r) + ": the index holds the key " + key +
                            ", the record " +
                            shown(std::string_view(rec).substr(x.field->offset, x.field->length)));
  }
}

}  // namespace

int verify(const Arguments& argv) {
  cli::Args args(argv, {}, {});
  if (args.positional().size() != 1) throw cli::UsageError("verify takes one REGISTER");
  const fs::path path = args.positional()[0];
  Report rep(path.string());
  dbf::Header header;
  if (checkFile(path, rep, header)) {
    checkStructure(header, rep);
    std::unique_ptr<dbf::Table> table = dbf::Table::open(path, path.string(), false);
    // A rewrite a power cut tore: the record is checked as it was before, the cut reported.
    if (!table->notice().empty()) rep.of(path.string(), table->notice());
    std::vector<IndexCheck> indexes = indexesBeside(path, header, rep);
    const dbf::Field* dateField = nullptr;
    for (const dbf::Field& f : header.fields)
      if (f.name == reg::DATE && f.type == 'C') dateField = &f;
    RecordCheck records(header, dateField);
    std::vector<int> slots;  // of each index's number field
    slots.reserve(indexes.size());
    for (const IndexCheck& x : indexes) slots.push_back(x.numeric ? records.slotOf(x.field) : -1);
    cli::forEachStoredRecord(*table, [&](std::uint32_t recno, const char* rec) {
      records.check(recno, rec, rep);
      for (std::size_t i = 0; i < indexes.size(); ++i) {
        IndexCheck& x = indexes[i];
        if (!x.numeric) {
          x.tableSum += x.ofText({rec + x.field->offset, x.header.keyLength}, recno);
        } else if (std::int64_t units; records.value(slots[i], units)) {
          x.tableSum += x.ofUnits(units, recno);
        }
      }
    });
    for (IndexCheck& x : indexes) checkIndex(x, *table, rep);
  }
  const std::uint64_t problems = rep.count();
  rep.out().add(problems == 0 ? path.string() + ": no problems found\n"
                              : path.string() + ": " + std::to_string(problems) + " problem" +
                                    (problems == 1 ? "" : "s") + "\n");
  rep.out().flush();
  return problems == 0 ? cli::kOk : cli::kProblems;
}

}  // namespace zx::cmd
