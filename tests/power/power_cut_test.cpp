// Power cuts at every point of a session that creates registers from the template, appends,
// corrects records, changes flags, builds indexes, copies and erases. For every prefix of the
// file calls, the files a cut would leave (see crash_files.h) must open as the program opens
// them, hold every record the program had reported saved, unchanged, and either refuse an
// index as damaged or hold one that is right for its table. ZX_LONG=1 runs a longer session
// with many more torn variants of each cut.
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "app/commands/commands.h"
#include "cancel/cancel.h"
#include "entry/entry.h"
#include "runtime/files/ndx.h"
#include "tests/support/harness.h"
#include "tests/power/crash_files.h"
#include "tests/support/fixture.h"

namespace zx::test {
namespace {

namespace fs = std::filesystem;
using Survival = CrashFiles::Survival;

// The records of each table in a directory, as their files hold them.
using Records = std::vector<std::string>;
using TableFiles = std::map<std::string, Records>;

std::uint32_t le(const std::string& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + i]);
  return v;
}

Records recordsIn(const std::string& bytes) {
  Records out;
  std::uint32_t count = le(bytes, 4, 4), head = le(bytes, 8, 2), len = le(bytes, 10, 2);
  for (std::uint64_t r = 0; r < count && head + (r + 1) * len <= bytes.size(); ++r)
    out.push_back(bytes.substr(head + r * len, len));
  return out;
}

bool isTable(const std::string& name) {
  return name.size() > 4 && upper(name.substr(name.size() - 4)) == ".DBF";
}
bool isIndex(const std::string& name) {
  return name.size() > 4 && upper(name.substr(name.size() - 4)) == ".NDX";
}

TableFiles tablesIn(const fs::path& dir) {
  TableFiles out;
  for (const auto& e : fs::directory_iterator(dir))
    if (isTable(e.path().filename().string()))
      out[e.path().filename().string()] = recordsIn(slurp(e.path()));
  return out;
}

// What the program had reported saved when a call was made.
struct Saved {
  std::size_t events;  // calls made when the operation returned
  TableFiles tables;
};

// The session, with the layer under its files; `saved` gets the state after each operation.
void session(const fs::path& dir, const CrashFiles& files, int appends, std::vector<Saved>& saved) {
  Drives drives({{'C', dir}});
  Tables t(drives);
  auto done = [&] { saved.push_back({files.events(), tablesIn(dir)}); };
  auto append = [&](std::int64_t i) {
    t.append({{"NO", num(100 + i, 0, 6)},
              {"CTO", "PAYEE " + std::to_string(i)},
              {"AMT", num(i * 1234, 2, 10)},
              {"DATE", std::string("12/22/26")},
              {"MEMO", "MEMO" + std::to_string(i % 5)},
              {"CAN", false}});
    done();
  };
  done();
  t.use("CHKSHELL");
  t.copyTo("CHECKS");  // a new register from the template
  done();
  t.use("CHECKS");
  std::int64_t n = 0;
  while (n < appends / 2) append(++n);
  t.appendBlank();  // a blank record, then filled
  done();
  ++n;
  t.replace({{"NO", num(100 + n, 0, 6)}, {"CTO", std::string("FILLED")}, {"AMT", num(n, 2, 10)}});
  done();
  t.indexOn("NO", "CHECKS");
  done();
  while (n < appends) append(++n);  // the index rebuilt after each
  t.go(5);  // a correction that moves the record in key order; the record spans two sectors
  t.replace({{"NO", num(999, 0, 6)},
             {"CTO", std::string("CORRECTED PAYEE")},
             {"AMT", num(-4321, 2, 10)}});
  done();
  for (std::int64_t r : {std::int64_t(1), std::int64_t(2), n / 2, n}) {
    t.go(r);
    t.replace({{"CAN", true}});
    done();
  }
  t.reindex();
  done();
  t.indexOn("MEMO", "MEMONDX");
  done();
  t.setIndex("");
  t.copyTo("BACKUP");
  done();
  t.use("CHKSHELL");
  t.copyTo("BACKUP");  // an existing register replaced by the template
  done();
  t.use("CHECKS");
  t.erase("MEMONDX.NDX");
  done();
  append(++n);
  t.close();
}

struct Tally {
  long images = 0, valid = 0, refused = 0, putBack = 0, servedOld = 0, lost = 0, staleTrusted = 0,
       leftovers = 0, databases = 0, clearedTwice = 0, recordedNotCleared = 0;
  std::vector<std::string> faults;
  // Counts a fault of `kind`; the first few are kept, their parts written one after another.
  template <class... Parts>
  void fault(long& kind, const Parts&... parts) {
    ++kind;
    if (faults.size() >= 20) return;
    std::ostringstream what;
    (what << ... << parts);
    faults.push_back(what.str());
  }
};

enum class Match { kSame, kTorn, kDifferent };

// The records of a table after a cut against those reported saved (`before`) and those the
// operation under way would report (`after`). kTorn: a record rewritten in place came out part
// old and part new, sector by sector (every byte the old or the new one).
Match compare(const Records& got, const Records* before, const Records* after) {
  if ((before && got == *before) || (after && got == *after)) return Match::kSame;
  if (!before || !after || got.size() != before->size() || got.size() != after->size())
    return Match::kDifferent;
  for (std::size_t r = 0; r < got.size(); ++r)
    for (std::size_t i = 0; i < got[r].size(); ++i)
      if (got[r][i] != (*before)[r][i] && got[r][i] != (*after)[r][i]) return Match::kDifferent;
  return Match::kTorn;
}

// An index the program accepts must be the one a build from its table gives.
bool indexRight(const fs::path& path, const std::string& name, const dbf::Table& table) {
  auto index = ndx::Index::open(path, name, table.count());
  std::string field = upper(trimRight(index->header().expression));
  const dbf::Field* f = nullptr;
  for (const auto& x : table.header().fields)
    if (x.name == field) f = &x;
  if (!f) return false;
  ndx::Keys keys;
  keys.type = index->header().keyType;
  keys.keyLength = index->header().keyLength;
  std::string rec;
  for (std::uint32_t r = 1; r <= table.count(); ++r) {
    table.read(r, rec);
    std::string text = rec.substr(f->offset, f->length);
    if (keys.type == ndx::KeyType::kNumeric) {
      auto v = dbf::parseNumber(text, f->decimals);
      double d = v ? double(v->units) : 0;
      for (int i = 0; i < f->decimals; ++i) d /= 10;
      keys.bytes += ndx::numericKey(d);
    } else {
      keys.bytes += text.substr(0, keys.keyLength);
    }
  }
  std::vector<std::uint32_t> order = ndx::sortedOrder(keys);
  std::size_t i = 0;
  for (bool more = index->first(); more; more = index->next(), ++i)
    if (i >= order.size() || index->recno() != keys.recno(order[i]) ||
        index->key() != keys.key(order[i]))
      return false;
  return i == order.size();
}

// While it lives, the files made from an image tell the identity (device, inode) they had in
// the session, as they would after a real power cut.
class SessionIdentities : public sys::FileCalls {
 public:
  SessionIdentities(const fs::path& dir, const std::map<std::string, CrashFiles::Identity>& ids) {
    for (const auto& [name, id] : ids) {
      struct stat st {};
      if (::stat((dir / name).c_str(), &st) == 0)
        map_[{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)}] = id;
    }
    previous_ = sys::install(this);
  }
  ~SessionIdentities() override { sys::install(previous_); }
  SessionIdentities(const SessionIdentities&) = delete;
  SessionIdentities& operator=(const SessionIdentities&) = delete;
  int fstat(int fd, struct stat* st) override { return asInSession(FileCalls::fstat(fd, st), st); }
  int stat(const char* path, struct stat* st) override {
    return asInSession(FileCalls::stat(path, st), st);
  }
  int fstatat(int dir, const char* name, struct stat* st, int flags) override {
    return asInSession(FileCalls::fstatat(dir, name, st, flags), st);
  }

 private:
  int asInSession(int r, struct stat* st) const {
    auto it =
        r == 0 ? map_.find({std::uint64_t(st->st_dev), std::uint64_t(st->st_ino)}) : map_.end();
    if (it != map_.end()) {
      st->st_dev = dev_t(it->second.first);
      st->st_ino = ino_t(it->second.second);
    }
    return r;
  }

  std::map<CrashFiles::Identity, CrashFiles::Identity> map_;
  sys::FileCalls* previous_ = nullptr;
};

// Run over the files of a cut once the table checks are done; counts its own faults.
using ImageCheck = std::function<void(const fs::path& scratch, const CrashFiles::Image& image,
                                      const std::string& where, Tally& tally)>;

void writeImage(const fs::path& dir, const CrashFiles::Image& image) {
  for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
  for (const auto& [name, bytes] : image) spit(dir / name, bytes);
}

// Opens every file of `image` as the program would and counts the outcome.
void checkImage(const CrashFiles::Image& image,
                const std::map<std::string, CrashFiles::Identity>& ids, const Saved& before,
                const Saved& after, const fs::path& scratch, const std::string& where, Tally& tally,
                const ImageCheck& more) {
  ++tally.images;
  writeImage(scratch, image);
  const SessionIdentities sameFiles(scratch, ids);
  Drives drives({{'C', scratch}});
  Tables t(drives);
  bool refused = false;
  const long faultsBefore =
      tally.lost + tally.staleTrusted + tally.clearedTwice + tally.recordedNotCleared;

  std::set<std::string> tables;
  for (const auto& [name, _] : before.tables) tables.insert(name);
  for (const auto& [name, _] : after.tables) tables.insert(name);
  for (const std::string& name : tables) {
    auto b = before.tables.find(name), a = after.tables.find(name);
    const Records* was = b == before.tables.end() ? nullptr : &b->second;
    const Records* will = a == after.tables.end() ? nullptr : &a->second;
    if (!image.count(name)) {
      if (was) tally.fault(tally.lost, where, ": ", name, " is gone");
      continue;
    }
    // Read first without the lock, as the companion commands read: never a torn record.
    try {
      auto reader = dbf::Table::open(scratch / name, name, false);
      Records got;
      std::string rec;
      for (std::uint32_t r = 1; r <= reader->count(); ++r) {
        reader->read(r, rec);
        got.push_back(rec);
      }
      if (compare(got, was, will) != Match::kSame)
        tally.fault(tally.lost, where, ": ", name, " read without the lock is not as reported");
      if (!reader->notice().empty()) ++tally.servedOld;
    } catch (const RuntimeError&) {
      // Refused alike by the open below, which counts it.
    }
    try {
      t.use(name);
      t.close();
      auto table = dbf::Table::open(scratch / name, name, false);
      Records got;
      std::string rec;
      for (std::uint32_t r = 1; r <= table->count(); ++r) {
        table->read(r, rec);
        got.push_back(rec);
      }
      // A torn rewrite the open put back, from its journal.
      if (compare(recordsIn(image.at(name)), was, will) == Match::kTorn) ++tally.putBack;
      Match m = compare(got, was, will);
      if (m == Match::kTorn)
        tally.fault(tally.lost, where, ": ", name, " holds a record part old, part new");
      if (m == Match::kDifferent)
        tally.fault(tally.lost, where, ": ", name, " holds ", got.size(), " records, not the ",
                    (was ? was->size() : 0), " reported");
    } catch (const RuntimeError& e) {
      if (was)
        tally.fault(tally.lost, where, ": reported register ", name, " refused: ", e.what());
      else
        refused = true;
    }
  }

  for (const auto& [name, _] : image) {
    if (name.rfind(".zxtmp", 0) == 0) ++tally.leftovers;
    if (!isIndex(name) || !image.count("CHECKS.DBF")) continue;
    try {
      t.use("CHECKS");
      t.setIndex(name);
      t.close();
      auto table = dbf::Table::open(scratch / "CHECKS.DBF", "CHECKS.DBF", false);
      if (!indexRight(scratch / name, name, *table))
        tally.fault(tally.staleTrusted, where, ": ", name, " accepted but wrong for its table");
    } catch (const RuntimeError& e) {
      if (e.number() != kIndexDamaged && e.number() != kNotAnIndex)
        tally.fault(tally.lost, where, ": ", name, ": ", e.what());
      refused = true;
      t.close();
    }
  }
  if (more) more(scratch, image, where, tally);
  if (tally.lost + tally.staleTrusted + tally.clearedTwice + tally.recordedNotCleared >
      faultsBefore)
    return;
  if (refused)
    ++tally.refused;
  else
    ++tally.valid;
}

const char* survivalName(Survival s) {
  switch (s) {
    case Survival::kSyncedOnly:
      return "synced only";
    case Survival::kEverything:
      return "everything";
    case Survival::kNamesNotData:
      return "names, no unsynced data";
    case Survival::kFirstSector:
      return "first sector";
    case Survival::kLaterSectors:
      return "later sectors";
    case Survival::kSomeSectors:
      return "some sectors";
  }
  return "";
}

// Makes the files of a cut after every call of `files`, in each way of survival (and
// `tornVariants` random ones), checks them and returns the figures.
Tally cutEverywhere(const CrashFiles& files, const std::vector<Saved>& saved, int tornVariants,
                    const fs::path& scratch, const ImageCheck& more = {}) {
  Tally tally;
  std::mt19937 random(20261222);
  std::size_t s = 0;
  for (std::size_t cut = 0; cut <= files.events(); ++cut) {
    while (s + 1 < saved.size() && saved[s + 1].events <= cut) ++s;
    const Saved& before = saved[s];
    const Saved& after = saved[std::min(s + 1, saved.size() - 1)];
    std::vector<Survival> ways = {Survival::kSyncedOnly, Survival::kEverything,
                                  Survival::kNamesNotData, Survival::kFirstSector,
                                  Survival::kLaterSectors};
    ways.insert(ways.end(), tornVariants, Survival::kSomeSectors);
    for (Survival how : ways) {
      std::map<std::string, CrashFiles::Identity> ids;
      const CrashFiles::Image image = files.image(cut, how, random, &ids);
      checkImage(image, ids, before, after, scratch,
                 "cut " + std::to_string(cut) + " (" + survivalName(how) + ")", tally, more);
    }
  }
  return tally;
}

void report(const CrashFiles& files, const Tally& tally) {
  std::ostringstream figures;
  figures << "cut points " << files.events() + 1 << ", images " << tally.images << ": valid "
          << tally.valid << ", index refused as damaged " << tally.refused
          << ", torn rewrite put back " << tally.putBack << ", torn record read as before "
          << tally.servedOld << ", reported record lost " << tally.lost << ", wrong index accepted "
          << tally.staleTrusted << ", temporaries left " << tally.leftovers;
  if (tally.databases > 0)
    figures << "; file sets with the statement database " << tally.databases
            << ", records cleared twice " << tally.clearedTwice
            << ", items recorded for a record not cleared " << tally.recordedNotCleared;
  std::cout << figures.str() << "\n";
  ::testing::Test::RecordProperty("figures", figures.str());
  for (const auto& f : tally.faults) ADD_FAILURE() << f;
  EXPECT_EQ(tally.lost, 0);
  EXPECT_EQ(tally.staleTrusted, 0);
  EXPECT_EQ(tally.clearedTwice, 0);
  EXPECT_EQ(tally.recordedNotCleared, 0);
  EXPECT_GT(tally.valid, 0);
}

bool longRun() {
  const char* v = std::getenv("ZX_LONG");
  return v && std::string(v) == "1";
}

TEST(PowerCut, EveryCutKeepsWhatWasReportedSaved) {
  const int appends = longRun() ? 100 : 12;
  TempDir dir, scratch;
  fs::copy_file(fs::path(ZX_DATA_DIR) / "CHKSHELL.DBF", dir.path / "CHKSHELL.DBF");
  std::vector<Saved> saved;
  CrashFiles files(dir.path);
  session(dir.path, files, appends, saved);
  files.stop();
  EXPECT_TRUE(files.surprises().empty()) << files.surprises().front();
  report(files, cutEverywhere(files, saved, longRun() ? 100 : 3, scratch.path));
}

std::set<std::uint32_t> canceledIn(const fs::path& dir) {
  Drives drives({{'C', dir}});
  Tables t(drives);
  std::set<std::uint32_t> out;
  t.use("CHECKS");
  for (t.goTop(); !t.eof(); t.skip())
    if (t.logical("CAN")) out.insert(std::uint32_t(t.recno()));
  t.close();
  return out;
}

// The records the statement database names, each once per item.
std::vector<std::uint32_t> recordsInDatabase(const fs::path& file) {
  std::vector<std::uint32_t> out;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT record FROM used", -1, &s, nullptr) == SQLITE_OK)
      while (sqlite3_step(s) == SQLITE_ROW)
        out.push_back(std::uint32_t(sqlite3_column_int64(s, 0)));
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

// After a cut the user runs `statement --apply` again: it must take the files, clear each
// record of the statement once in all (`clears`, with what the cut left canceled), and the
// database must then name only records that are canceled.
ImageCheck statementAppliedAgain(const fs::path& statement, const std::set<std::uint32_t>& clears) {
  return [=](const fs::path& scratch, const CrashFiles::Image& image, const std::string& where,
             Tally& tally) {
    if (!image.count("CHECKS.DBF")) return;
    if (image.count("CHECKS.ZXS")) ++tally.databases;
    std::set<std::uint32_t> want;
    try {
      want = canceledIn(scratch);
    } catch (const RuntimeError&) {
      return;  // a register refused is counted by the table checks
    }
    want.insert(clears.begin(), clears.end());
    const int rc =
        cmd::statement({(scratch / "CHECKS.DBF").string(), statement.string(), "--apply"});
    if (rc != 0) tally.fault(tally.lost, where, ": statement --apply again ends ", rc);
    const std::set<std::uint32_t> got = canceledIn(scratch);
    for (std::uint32_t r : got)
      if (!want.count(r)) tally.fault(tally.clearedTwice, where, ": record ", r, " cleared too");
    for (std::uint32_t r : want)
      if (!got.count(r)) tally.fault(tally.lost, where, ": record ", r, " never cleared");
    for (std::uint32_t r : recordsInDatabase(scratch / "CHECKS.ZXS"))
      if (!got.count(r))
        tally.fault(tally.recordedNotCleared, where, ": an item recorded for record ", r);
  };
}

// A layer for power cuts whose first write of `size` bytes reaches the file only up to the next
// sector boundary and then fails, as a disk error in the middle of a rewrite.
class TearingFiles : public CrashFiles {
 public:
  TearingFiles(const fs::path& dir, std::size_t size) : CrashFiles(dir), size_(size) {}
  ssize_t pwrite(int fd, const void* data, size_t size, off_t at) override {
    if (size != size_ || torn_) return CrashFiles::pwrite(fd, data, size, at);
    torn_ = true;
    CrashFiles::pwrite(fd, data, 512 - std::size_t(at) % 512, at);
    return errno = EIO, -1;
  }

 private:
  std::size_t size_;
  bool torn_ = false;
};

// A journaled rewrite fails part way, another record is rewritten, then the power is cut at any
// point: the first record is never left torn without the journal that puts it back.
TEST(PowerCut, AFailedRewriteIsNeverLeftTornWithoutItsJournal) {
  TempDir dir, scratch;
  const std::size_t len = 1 + 3 * 254;  // a record spans two sectors
  dbf::Table::create(dir.path / "T.DBF",
                     dbf::makeHeader({{"A", 'C', 254}, {"B", 'C', 254}, {"C", 'C', 254}}), "T.DBF");
  auto rec = [&](char c) { return " " + std::string(len - 1, c); };
  {
    auto t = dbf::Table::open(dir.path / "T.DBF", "T.DBF", true);
    for (char c : {'a', 'b', 'c'}) t->append(rec(c));
  }
  TearingFiles files(dir.path, len);
  {
    auto t = dbf::Table::open(dir.path / "T.DBF", "T.DBF", true);
    EXPECT_THROW(t->write(2, rec('z')), RuntimeError);
    try {
      t->write(1, rec('y'));
    } catch (const RuntimeError&) {
      // Refused while the first record cannot be made whole: as good as done for the cut.
    }
  }
  files.stop();
  EXPECT_TRUE(files.surprises().empty()) << files.surprises().front();
  std::mt19937 random(20270105);
  long images = 0, torn = 0;
  for (std::size_t cut = 0; cut <= files.events(); ++cut) {
    for (Survival how : {Survival::kSyncedOnly, Survival::kEverything, Survival::kNamesNotData,
                         Survival::kFirstSector, Survival::kLaterSectors, Survival::kSomeSectors,
                         Survival::kSomeSectors}) {
      std::map<std::string, CrashFiles::Identity> ids;
      writeImage(scratch.path, files.image(cut, how, random, &ids));
      const SessionIdentities sameFiles(scratch.path, ids);
      ++images;
      auto t = dbf::Table::open(scratch.path / "T.DBF", "T.DBF", true);
      std::string one, two;
      t->read(1, one);
      t->read(2, two);
      if ((one != rec('a') && one != rec('y')) || (two != rec('b') && two != rec('z'))) {
        if (++torn <= 5) ADD_FAILURE() << "cut " << cut << " (" << survivalName(how) << ")";
      }
    }
  }
  std::cout << "cut points " << files.events() + 1 << ", images " << images << ", torn " << torn
            << "\n";
  EXPECT_EQ(torn, 0);
}

// The program's own flows on the scripted terminal: check entry, a correction whose change
// spans two sectors, a cancellation, then `statement --apply`. What the user was shown saved
// is what each screen waiting for a key followed.
TEST(PowerCut, ModuleFlowsAndStatementApplyKeepWhatWasReportedSaved) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {check(101, "GROCER", "12.50", "03/05/24", "F"),
                                deposit("500.00", "03/06/24", "PAY"),
                                check(102, "RENT", "300.00", "03/07/24", "H"),
                                check(103, "WATER CO", "9.99", "03/08/24", "U")});
  TempDir outside, scratch;
  spit(outside.path / "s.csv", "Date,Amount,Check\n2024-03-06,-12.50,101\n");
  const fs::path dir = h.drive();
  std::vector<Saved> saved;
  CrashFiles files(dir);
  auto done = [&] { saved.push_back({files.events(), tablesIn(dir)}); };
  done();
  h.term.onWait = [&](const Screen&) { done(); };
  for (const char* item : {"230\r031524grocer\r12.50\rf", "231\r031524phone co\r40\rt"}) {
    h.type(item);
    h.press(key::kPgDn);
  }
  h.type("0\r");
  EXPECT_EQ(h.runModule(ZRBXENTR, "CHECKS"), Harness::End::kReturned);
  // Record 5 crosses a sector boundary: number and memo changed, journaled.
  h.type(
      "5\r777\r\r\r\rXX\x17"
      "0\r");
  EXPECT_EQ(h.runModule(ZRBXEDIT, "CHECKS"), Harness::End::kReturned);
  h.type("231\rY0\r");
  EXPECT_EQ(h.runModule(CCANCLI, "CHECKS"), Harness::End::kReturned);
  h.rt->tables.use("CHKSHELL");  // the console program leaves the register: its lock goes
  h.rt->tables.keepLock();
  h.rt->tables.close();
  h.term.onWait = nullptr;
  EXPECT_EQ(
      cmd::statement({(dir / "CHECKS.DBF").string(), (outside.path / "s.csv").string(), "--apply"}),
      0);
  done();
  files.stop();
  EXPECT_TRUE(files.surprises().empty()) << files.surprises().front();
  const std::vector<Rec> got = h.readRegister("CHECKS.DBF");
  ASSERT_EQ(got.size(), 6u);
  EXPECT_TRUE(got[0].can);    // applied from the statement
  EXPECT_EQ(got[4].no, 777);  // corrected
  EXPECT_TRUE(got[5].can);    // canceled
  const Tally tally = cutEverywhere(files, saved, longRun() ? 30 : 2, scratch.path,
                                    statementAppliedAgain(outside.path / "s.csv", {1}));
  report(files, tally);
  EXPECT_GT(tally.databases, 0);  // the database's own writes were cut
}

// The scheduled items `due --enter` appends, one a run: a cut anywhere keeps each record it
// reported entered, whole.
TEST(PowerCut, DueEnterKeepsWhatWasReportedSaved) {
  Harness h;
  h.makeRegister("CHECKS.DBF", {check(101, "GROCER", "12.50", "06/01/26", "F")});
  TempDir scratch;
  const fs::path dir = h.drive();
  const std::string reg = (dir / "CHECKS.DBF").string();
  ASSERT_EQ(cmd::schedule({reg, "add", "--payee", "RENT", "--amount", "950", "--every", "monthly:1",
                           "--from", "05/01/26"}),
            0);
  ASSERT_EQ(cmd::schedule({reg, "add", "--payee", "PAY", "--amount", "1500", "--kind", "deposit",
                           "--every", "14d", "--from", "06/05/26"}),
            0);
  std::vector<Saved> saved;
  CrashFiles files(dir);
  auto done = [&] { saved.push_back({files.events(), tablesIn(dir)}); };
  done();
  for (const char* through : {"05/01/26", "06/01/26", "06/05/26"}) {
    EXPECT_EQ(cmd::due({reg, "--through", through, "--enter"}), 0);
    done();
  }
  files.stop();
  EXPECT_TRUE(files.surprises().empty()) << files.surprises().front();
  ASSERT_EQ(h.readRegister("CHECKS.DBF").size(), 4u);
  report(files, cutEverywhere(files, saved, longRun() ? 30 : 2, scratch.path));
}

}  // namespace
}  // namespace zx::test
