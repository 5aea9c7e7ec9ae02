// The integrity check: a sound register and its indexes pass untouched; each kind of damage is
// one line naming the record.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/cli_output.h"
#include "app/commands/commands.h"
#include "runtime/files/dbf.h"
#include "runtime/files/file_calls.h"
#include "runtime/files/rewrite_journal.h"
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

std::vector<Rec> four() {
  return {check(101, "GAS CO", "45.10", "11/03/24", "U"),
          check(102, "RENT", "800.00", "11/04/24", "A"), deposit("250.00", "11/10/24", "PAYROLL"),
          check(103, "PHONE", "60.00", "11/12/24", "T")};
}

// A layer under the files that fails every read of one file (by its name) from the n-th on,
// however the file was opened.
class FailingReads : public sys::FileCalls {
 public:
  FailingReads(std::string file, int from) : file_(std::move(file)), from_(from) {
    previous_ = sys::install(this);
  }
  ~FailingReads() override { sys::install(previous_); }
  FailingReads(const FailingReads&) = delete;
  FailingReads& operator=(const FailingReads&) = delete;
  ssize_t pread(int fd, void* data, size_t size, off_t offset) override {
    std::error_code ec;
    const auto held = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (!ec && held.filename() == file_ && ++reads_ >= from_) return errno = EIO, -1;
    return FileCalls::pread(fd, data, size, offset);
  }

 private:
  std::string file_;
  int from_, reads_ = 0;
  sys::FileCalls* previous_ = nullptr;
};

// `zorbix ARGS...` run in a child of this process with the reads of `file` failing from the
// n-th on.
Ran underFailingReads(const std::filesystem::path& dir, const std::string& file, int from,
                      std::vector<std::string> args) {
  args.insert(args.begin(), "zorbix");
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return inChild(dir, [&] {
    cli::setErrorText(std::string(ZX_BINARY_DIR) + "/ERROR.TXT");
    FailingReads layer(file, from);
    const int status = cmd::dispatch(int(argv.size() - 1), argv.data());
    std::fflush(nullptr);
    return status;
  });
}

struct VerifyTest : CommandTest {
  // The register with both index files, as the console program leaves them.
  void makeIndexed() {
    make(four());
    h.rt->tables.use("CHECKS");
    h.rt->tables.indexOn("NO", "CHECKS");
    h.rt->tables.indexOn("MEMO", "MEMONDX");
    h.rt->tables.close();
  }
  // Byte offset of `field` in record `recno` of the register file.
  std::size_t at(const std::string& bytes, std::uint32_t recno, const std::string& field) {
    dbf::Header hd = dbf::parseHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      bytes.size(), bytes.size(), "t");
    for (const dbf::Field& f : hd.fields)
      if (f.name == field) return hd.headerLength + (recno - 1) * hd.recordLength + f.offset;
    return hd.headerLength + (recno - 1) * hd.recordLength;  // the deletion flag
  }
};

TEST_F(VerifyTest, ASoundRegisterAndItsIndexesPassAndNothingIsWritten) {
  makeIndexed();
  const std::string files[] = {"CHECKS.DBF", "CHECKS.NDX", "MEMONDX.NDX"};
  std::vector<std::string> before;
  struct stat st {};
  ::stat(reg().c_str(), &st);
  for (const std::string& f : files) before.push_back(readAll(dir() / f));
  Ran r = run({"verify", "CHECKS.DBF"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "CHECKS.DBF: no problems found\n");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(readAll(dir() / files[i]), before[i]) << files[i];
  struct stat after {};
  ::stat(reg().c_str(), &after);
  EXPECT_EQ(after.st_mtim.tv_nsec, st.st_mtim.tv_nsec);
}

TEST_F(VerifyTest, EachDamageIsOneLineWithItsRecord) {
  struct Case {
    const char* what;
    std::function<void(VerifyTest&, std::string&)> damage;
    const char* line;
    const char* total = "CHECKS.DBF: 1 problem\n";
  } cases[] = {
      {"asterisks",
       [](VerifyTest& t, std::string& b) { b.replace(t.at(b, 2, "AMT"), 10, 10, '*'); },
       "CHECKS.DBF: record 2: AMT \"**********\" is not a number"},
      {"letters in NO",
       [](VerifyTest& t, std::string& b) { b.replace(t.at(b, 4, "NO"), 6, "   1O3"); },
       "CHECKS.DBF: record 4: NO \"   1O3\" is not a number",
       "CHECKS.NDX: record 4: the index holds the key 103, the record \"   1O3\"\n"
       "CHECKS.DBF: 2 problems\n"},
      {"logical", [](VerifyTest& t, std::string& b) { b[t.at(b, 3, "CAN")] = 'X'; },
       "CHECKS.DBF: record 3: CAN \"X\" is not a logical"},
      {"date", [](VerifyTest& t, std::string& b) { b.replace(t.at(b, 1, "DATE"), 8, "13/01/24"); },
       "CHECKS.DBF: record 1: DATE \"13/01/24\" is not a date mm/dd/yy"},
      {"flag", [](VerifyTest& t, std::string& b) { b[t.at(b, 2, "")] = '\0'; },
       "CHECKS.DBF: record 2: deletion flag 0x00 is neither blank nor *"},
      {"deleted", [](VerifyTest& t, std::string& b) { b[t.at(b, 3, "")] = '*'; },
       "CHECKS.DBF: record 3: marked as deleted"},
      {"end marker", [](VerifyTest&, std::string& b) { b.pop_back(); },
       "CHECKS.DBF: end: no end marker 0x1A after the last record"},
      {"count", [](VerifyTest&, std::string& b) { b[4] = 5; },
       "CHECKS.DBF: header: record count 5, but the file holds 4 records"},
      {"count short", [](VerifyTest&, std::string& b) { b[4] = 2; },
       "CHECKS.DBF: header: says 2 records, the file holds 4 whole records"},
      {"version", [](VerifyTest&, std::string& b) { b[0] = 0x02; },
       "CHECKS.DBF: header: version byte 0x02 is not a dBASE III table"},
      {"cut append",
       [](VerifyTest& t, std::string& b) { b.insert(b.size() - 1, b.substr(t.at(b, 4, ""), 63)); },
       "CHECKS.DBF: end: 63 bytes after the last of the header's 4 records"},
      {"key", [](VerifyTest& t, std::string& b) { b.replace(t.at(b, 2, "NO"), 6, "   107"); },
       "CHECKS.NDX: record 2: the index holds the key 102"},
      {"keys swapped between two records",  // a sum of the keys alone would not tell
       [](VerifyTest& t, std::string& b) {
         b.replace(t.at(b, 1, "NO"), 6, "   102");
         b.replace(t.at(b, 2, "NO"), 6, "   101");
       },
       "CHECKS.NDX: record 1: the index holds the key 101, the record \"   102\"",
       "CHECKS.NDX: record 2: the index holds the key 102, the record \"   101\"\n"
       "CHECKS.DBF: 2 problems\n"},
      {"memo key", [](VerifyTest& t, std::string& b) { b.replace(t.at(b, 1, "MEMO"), 1, "F"); },
       "MEMONDX.NDX: record 1: the index holds the key \"U           \", the record \"F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeIndexed();
    std::string bytes = readAll(reg());
    c.damage(*this, bytes);
    writeAll(reg(), bytes);
    Ran r = run({"verify", "CHECKS.DBF"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(std::string(c.line)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.total), std::string::npos) << r.out;
    EXPECT_EQ(readAll(reg()), bytes);
  }
}

TEST_F(VerifyTest, TheDamagesOfOneRecordComeInTheOrderOfItsFields) {
  makeIndexed();
  std::string bytes = readAll(reg());
  bytes[at(bytes, 3, "")] = '*';
  bytes[at(bytes, 3, "CAN")] = 'X';
  bytes.replace(at(bytes, 3, "DATE"), 8, "02/30/24");
  bytes.replace(at(bytes, 3, "AMT"), 10, 10, '*');
  writeAll(reg(), bytes);
  Ran r = run({"verify", "CHECKS.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "CHECKS.DBF: record 3: marked as deleted\n"
            "CHECKS.DBF: record 3: AMT \"**********\" is not a number\n"
            "CHECKS.DBF: record 3: DATE \"02/30/24\" is not a date mm/dd/yy\n"
            "CHECKS.DBF: record 3: CAN \"X\" is not a logical\n"
            "CHECKS.DBF: 4 problems\n");
}

TEST_F(VerifyTest, AnIndexBuiltBeforeTheLastEntryIsReported) {
  makeIndexed();
  h.rt->tables.use("CHECKS");
  h.rt->tables.append({{"NO", Decimal::integer(104, 6)},
                       {"AMT", Decimal::fromUnits(500, {.width = 10, .decimals = 2})},
                       {"DATE", std::string("11/20/24")},
                       {"CAN", false}});
  h.rt->tables.close();
  Ran r = run({"verify", "CHECKS.DBF"});
  EXPECT_EQ(r.status, 1);
  for (const char* index : {"CHECKS.NDX", "MEMONDX.NDX"})
    EXPECT_NE(r.out.find(std::string(index) + ": the tree is damaged, or it does not hold one "
                                              "key for each of the 5 records"),
              std::string::npos)
        << r.out;
}

TEST_F(VerifyTest, ADamagedIndexHeaderAndAFileThatIsNoTable) {
  makeIndexed();
  std::string ndx = readAll(dir() / "CHECKS.NDX");
  ndx[16] = 7;  // key type
  writeAll(dir() / "CHECKS.NDX", ndx);
  Ran r = run({"verify", "CHECKS.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("CHECKS.NDX: header: Not a valid index file"), std::string::npos) << r.out;
  file("JUNK.DBF", "hello");
  Ran junk = run({"verify", "JUNK.DBF"});
  EXPECT_EQ(junk.status, 1);
  EXPECT_NE(junk.out.find("JUNK.DBF: header: the file is too short for a table"), std::string::npos)
      << junk.out;
}

// Both index files checked in one run, one out of date with a record and the other's tree
// damaged: the whole output.
TEST_F(VerifyTest, AStaleIndexAndADamagedTreeInOneRun) {
  makeIndexed();
  std::string bytes = readAll(reg());
  bytes.replace(at(bytes, 2, "NO"), 6, "   107");
  writeAll(reg(), bytes);
  std::string memo = readAll(dir() / "MEMONDX.NDX");
  memo[512] = char(200);  // the root leaf's count of keys
  writeAll(dir() / "MEMONDX.NDX", memo);
  Ran r = run({"verify", "CHECKS.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "CHECKS.NDX: record 2: the index holds the key 102, the record \"   107\"\n"
            "MEMONDX.NDX: the tree is damaged, or it does not hold one key for each of the 4 "
            "records (an index built before the register last changed; the program rebuilds it "
            "when it next uses it)\n"
            "CHECKS.DBF: 2 problems\n");
}

// A read that fails is trouble (the runtime's I/O error naming the file), never a short file
// or a damaged index.
TEST_F(VerifyTest, AReadThatFailsIsTroubleNamingTheFile) {
  struct Case {
    const char* file;
    int from;  // the read that fails first
    const char* error;
  } cases[] = {
      {"CHECKS.DBF", 1, "zorbix verify: CHECKS.DBF: Input/output error\n"},
      {"CHECKS.DBF", 2, "zorbix verify: CHECKS.DBF: Input/output error\n"},
      {"CHECKS.NDX", 1, "zorbix verify: CHECKS.NDX: Input/output error\n"},
      {"MEMONDX.NDX", 2, "zorbix verify: MEMONDX.NDX: Input/output error\n"},
  };
  makeIndexed();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " from read " + std::to_string(c.from));
    Ran r = underFailingReads(dir(), c.file, c.from, {"verify", "CHECKS.DBF"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.err, c.error);
    EXPECT_EQ(r.out.find("problem"), std::string::npos) << r.out;
  }
}

// A FIFO or a device named as the register is refused at once: a blocking open of a FIFO with
// no writer would wait for ever, and /dev/zero would be read without end.
TEST_F(VerifyTest, OnlyARegularFileIsRead) {
  ASSERT_EQ(::mkfifo((dir() / "PIPE.DBF").c_str(), 0600), 0);
  for (const std::string& name : {std::string("PIPE.DBF"), std::string("/dev/zero")}) {
    Ran r = run({"verify", name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_NE(r.err.find("not a file"), std::string::npos) << name << ": " << r.err;
  }
}

// A correction of record 2 (payee and amount) cut by a power cut with its journal on disk: the
// readers that take no lock read the record as it was and say so; verify reports the cut.
TEST_F(VerifyTest, ACutRewriteIsReportedAndReadAsItWas) {
  // Record 5 crosses the first sector boundary of the file, in its amount.
  std::vector<Rec> records = four();
  records.push_back(check(104, "RENT", "800.00", "11/14/24", "A"));
  make(records);
  const std::filesystem::path path = dir() / "CHECKS.DBF";
  std::string bytes = readAll(path);
  const std::size_t head = at(bytes, 1, "");
  const std::size_t len = at(bytes, 2, "") - head;
  const std::size_t rec = at(bytes, 5, "");
  ASSERT_LT(at(bytes, 5, "CTO") + 25, std::size_t(512));
  ASSERT_GE(at(bytes, 5, "AMT") + 7, std::size_t(512));
  const std::string before = bytes.substr(rec, len);
  std::string after = before;
  after.replace(at(bytes, 5, "CTO") - rec, 4, "LAND");
  after.replace(at(bytes, 5, "AMT") + 7 - rec, 3, "999");
  {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const io::JournaledTable t{std::string_view(bytes).substr(0, head), std::uint32_t(head),
                               std::uint32_t(len), 5};
    io::writeRewriteJournal(fd, io::journalPath(fd, path), t, rec, before, after, "t");
    ::close(fd);
  }
  std::string torn = after;  // the payee's sector reached the disk, the amount's did not
  torn.replace(at(bytes, 5, "AMT") + 7 - rec, 3, before.substr(at(bytes, 5, "AMT") + 7 - rec, 3));
  bytes.replace(rec, len, torn);
  writeAll(path, bytes);

  Ran v = run({"verify", "CHECKS.DBF"});
  EXPECT_EQ(v.status, 1) << v.out << v.err;
  EXPECT_NE(v.out.find("record 5 was cut short in a rewrite"), std::string::npos) << v.out;
  Ran e = run({"export", "CHECKS.DBF"});
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_NE(e.out.find("RENT"), std::string::npos) << e.out;
  EXPECT_EQ(e.out.find("LAND"), std::string::npos) << e.out;
  EXPECT_NE(e.err.find("record 5 was cut short"), std::string::npos) << e.err;
  EXPECT_EQ(readAll(path), bytes);  // the readers change nothing
}

}  // namespace
}  // namespace zx::test
