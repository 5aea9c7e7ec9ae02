// zxcheck: checks the tables and indexes of a folder as the runtime would open them, outside
// the program. Used after the kill trials to prove what a killed program left behind.
//
//   zxcheck DIR           every .DBF opens and every record reads back (numbers, logicals);
//                         every .NDX either opens against a table of the folder and holds
//                         exactly that table's keys, or is refused when opened (a stale or
//                         half-written index the program rebuilds). Status 0 when all is sound,
//                         1 otherwise; one line per file on standard output.
//   zxcheck --dump FILE   the records of a table, one line each, as stored (63 bytes for a
//                         register), for comparing before and after.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/ascii.h"
#include "runtime/files/dbf.h"
#include "runtime/core/errors.h"
#include "runtime/files/ndx.h"

namespace fs = std::filesystem;
using namespace zx;

namespace {

std::string upperExt(const fs::path& p) {
  return upper(p.extension().string());
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Every record of the table, checked field by field; "" when sound, else the reason.
std::string checkRecords(const dbf::Table& t) {
  std::string rec;
  for (std::uint32_t r = 1; r <= t.count(); ++r) {
    t.read(r, rec);
    if (rec[0] != ' ' && rec[0] != '*') return "record " + std::to_string(r) + ": deletion mark";
    for (const dbf::Field& f : t.header().fields) {
      std::string_view v(rec.data() + f.offset, std::size_t(f.length));
      bool blank = v.find_first_not_of(' ') == std::string_view::npos;
      if (f.type == 'N' && !blank && !dbf::parseNumber(v, f.decimals))
        return "record " + std::to_string(r) + ": " + f.name + " is not a number";
      if (f.type == 'L' && std::string_view("TtFfYyNn? ").find(v[0]) == std::string_view::npos)
        return "record " + std::to_string(r) + ": " + f.name + " is not a logical";
    }
  }
  return "";
}

// The key the runtime builds for field `f` of a record.
std::string keyOf(const ndx::Header& h, const dbf::Field& f, const std::string& rec) {
  std::string_view v(rec.data() + f.offset, std::size_t(f.length));
  if (h.keyType == ndx::KeyType::kNumeric) {
    auto n = dbf::parseNumber(v, f.decimals);
    double d = n ? double(n->units) : 0.0;
    for (int i = 0; i < (n ? n->decimals : 0); ++i) d /= 10.0;
    return ndx::numericKey(d);
  }
  std::string k(v.substr(0, h.keyLength));
  k.resize(h.keyLength, ' ');
  return k;
}

// "" when the index holds exactly the keys of `t` (one per record), else the difference.
std::string compareIndex(ndx::Index& index, const dbf::Table& t) {
  const ndx::Header& h = index.header();
  std::string expr = upper(trimmed(h.expression));
  const dbf::Field* f = nullptr;
  for (const auto& fld : t.header().fields)
    if (fld.name == expr) f = &fld;
  if (!f) return "key " + expr + " is not a field of " + t.name();
  std::vector<bool> seen(t.count() + 1, false);
  std::string rec;
  std::uint64_t n = 0;
  for (bool ok = index.first(); ok; ok = index.next(), ++n) {
    std::uint32_t r = index.recno();
    if (r < 1 || r > t.count() || seen[r])
      return "record " + std::to_string(r) + " twice or out of range";
    seen[r] = true;
    t.read(r, rec);
    if (index.key() != keyOf(h, *f, rec))
      return "STALE: the key of record " + std::to_string(r) + " differs from the table";
  }
  if (n != t.count())
    return "holds " + std::to_string(n) + " keys for " + std::to_string(t.count()) + " records";
  return "";
}

int checkFolder(const fs::path& dir) {
  int bad = 0;
  std::vector<fs::path> tables, indexes;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    if (upperExt(e.path()) == ".DBF") tables.push_back(e.path());
    if (upperExt(e.path()) == ".NDX") indexes.push_back(e.path());
  }
  std::sort(tables.begin(), tables.end());
  std::sort(indexes.begin(), indexes.end());
  std::map<fs::path, std::unique_ptr<dbf::Table>> open;
  for (const fs::path& p : tables) {
    try {
      auto t = dbf::Table::open(p, p.filename().string(), false);
      std::string why = checkRecords(*t);
      if (!why.empty()) {
        std::printf("BAD     %s: %s\n", p.filename().c_str(), why.c_str());
        ++bad;
        continue;
      }
      std::printf("TABLE   %s %u records\n", p.filename().c_str(), t->count());
      open[p] = std::move(t);
    } catch (const RuntimeError& e) {
      std::printf("BAD     %s: error %d\n", p.filename().c_str(), e.number());
      ++bad;
    }
  }
  for (const fs::path& p : indexes) {
    // The tables it could belong to: the one of the same name first, then the others.
    std::vector<const dbf::Table*> candidates;
    for (auto& [tp, t] : open)
      if (tp.stem() == p.stem())
        candidates.insert(candidates.begin(), t.get());
      else
        candidates.push_back(t.get());
    const std::string name = p.filename().string();
    std::string verdict = "REFUSED " + name + " (stale or damaged: rebuilt before use)";
    bool sound = true;
    for (const dbf::Table* t : candidates) {
      try {
        auto index = ndx::Index::open(p, name, t->count());
        std::string why = compareIndex(*index, *t);
        sound = why.empty();
        if (sound) {
          verdict =
              "INDEX   " + name + " of " + t->name() + ", " + std::to_string(t->count()) + " keys";
          break;
        }
        verdict.assign("BAD     ").append(name).append(" against ").append(t->name());
        verdict.append(": ").append(why);
      } catch (const RuntimeError&) {
        // Refused against this table; perhaps it belongs to another.
      }
    }
    std::printf("%s\n", verdict.c_str());
    if (!sound) ++bad;
  }
  return bad ? 1 : 0;
}

int dump(const fs::path& p) {
  try {
    auto t = dbf::Table::open(p, p.filename().string(), false);
    std::string rec;
    for (std::uint32_t r = 1; r <= t->count(); ++r) {
      t->read(r, rec);
      std::fwrite(rec.data(), 1, rec.size(), stdout);
      std::fputc('\n', stdout);
    }
    return 0;
  } catch (const RuntimeError& e) {
    std::fprintf(stderr, "zxcheck: %s: error %d\n", p.c_str(), e.number());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--dump") == 0) return dump(argv[2]);
  if (argc == 2) return checkFolder(argv[1]);
  std::fprintf(stderr, "usage: zxcheck DIR | zxcheck --dump FILE.DBF\n");
  return 2;
}
