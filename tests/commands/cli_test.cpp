// The register as the companion commands read it: opened, its stored numbers, record by record.
#include <sys/stat.h>

#include <tuple>

#include "app/cli.h"
#include "register/register.h"
#include "runtime/files/dbf.h"
#include "runtime/files/file_calls.h"
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

using RegisterReadTest = CommandTest;

// A register whose AMT is declared N `width`.`decimals`, one deposit holding `amount`.
std::string wholeUnitRegister(int width, const std::string& amount, int decimals = 0) {
  std::vector<dbf::FieldSpec> specs = reg::fieldSpecs();
  for (dbf::FieldSpec& f : specs)
    if (f.name == "AMT") f.length = width, f.decimals = decimals;
  dbf::Header hd = dbf::makeHeader(specs);
  hd.count = 1;
  std::string rec = dbf::blankRecord(hd);
  auto put = [&](const char* name, const std::string& text) {
    for (const dbf::Field& f : hd.fields)
      if (f.name == name)
        rec.replace(std::size_t(f.offset + f.length) - text.size(), text.size(), text);
  };
  put("NO", "0");
  put("CTO", "** DEPOSIT **            ");
  put("AMT", amount);
  put("DATE", "11/10/24");
  put("CAN", "F");
  return dbf::headerBytes(hd) + rec + '\x1A';
}

// A register of the template's fields whose records hold NO and AMT as given, right-aligned.
std::string storedRegister(const std::vector<std::pair<std::string, std::string>>& rows) {
  dbf::Header hd = dbf::makeHeader(reg::fieldSpecs());
  hd.count = std::uint32_t(rows.size());
  std::string out = dbf::headerBytes(hd);
  for (const auto& [no, amt] : rows) {
    std::string rec = dbf::blankRecord(hd);
    auto put = [&](const char* name, const std::string& text) {
      for (const dbf::Field& f : hd.fields)
        if (f.name == name)
          rec.replace(std::size_t(f.offset + f.length) - text.size(), text.size(), text);
    };
    put("NO", no);
    put("CTO", "PAYEE                    ");
    put("AMT", amt);
    put("DATE", "11/10/24");
    put("CAN", "F");
    out += rec;
  }
  return out + '\x1A';
}

TEST_F(RegisterReadTest, NumbersInAnyStoredFormAreWrittenAsTheirValues) {
  writeAll(reg(), storedRegister({{"101", "45.10"},
                                  {"000102", "0045.10"},
                                  {"0", "0.00"},
                                  {"103", ".50"},
                                  {"104", "0.05"},
                                  {"-5", "-3.00"},
                                  {"0", "-12.00"},
                                  {"999999", "9999999.99"}}));
  Ran csv = run({"export", "CHECKS.DBF"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "record,check,date,payee,memo,amount,cleared\r\n"
            "1,101,2024-11-10,PAYEE,,-45.10,no\r\n"
            "2,102,2024-11-10,PAYEE,,-45.10,no\r\n"
            "3,,2024-11-10,PAYEE,,0.00,no\r\n"
            "4,103,2024-11-10,PAYEE,,-0.50,no\r\n"
            "5,104,2024-11-10,PAYEE,,-0.05,no\r\n"
            "6,-5,2024-11-10,PAYEE,,3.00,no\r\n"
            "7,,2024-11-10,PAYEE,,-12.00,no\r\n"
            "8,999999,2024-11-10,PAYEE,,-9999999.99,no\r\n");
  Ran ledger = run({"export", "CHECKS.DBF", "--format", "ledger"});
  EXPECT_NE(ledger.out.find("2024-11-10 (102) PAYEE\n    expenses:other  $45.10\n"
                            "    assets:checking  $-45.10\n"),
            std::string::npos)
      << ledger.out;
  EXPECT_NE(ledger.out.find("2024-11-10 PAYEE\n    income  $0.00\n    assets:checking  $0.00\n"),
            std::string::npos)
      << ledger.out;
  Ran qif = run({"export", "CHECKS.DBF", "--format", "qif"});
  EXPECT_NE(qif.out.find("D11/10/2024\nT-0.50\nN103\n"), std::string::npos) << qif.out;
}

TEST_F(RegisterReadTest, WholeUnitAmountsAreReadInCents) {
  writeAll(reg(), wholeUnitRegister(19, "1234"));
  Ran r = run({"export", "CHECKS.DBF"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(",1234.00,no"), std::string::npos) << r.out;
}

TEST_F(RegisterReadTest, AnAmountTooLargeForCentsIsAnErrorNotAWrongFigure) {
  // 10^17 units of 0 decimals are 10^19 cents: more than 64 bits hold.
  writeAll(reg(), wholeUnitRegister(19, "100000000000000000"));
  file("s.csv", "Date,Amount\n2024-11-10,1.00\n");
  const std::vector<std::vector<std::string>> commands = {
      {"export", "CHECKS.DBF"},
      {"export", "CHECKS.DBF", "--format", "ledger"},
      {"statement", "CHECKS.DBF", "s.csv"},
  };
  for (const auto& args : commands) {
    Ran r = run(args);
    EXPECT_EQ(r.status, 1) << args[0] << ": " << r.out;
    EXPECT_NE(r.err.find("CHECKS.DBF: record 1: AMT 100000000000000000 is too large"),
              std::string::npos)
        << args[0] << ": " << r.err;
    EXPECT_EQ(r.out.find("DEPOSIT"), std::string::npos) << args[0] << ": " << r.out;
  }
}

// An AMT with more decimals than cents: exact when the extra digits are zeros, else refused.
TEST_F(RegisterReadTest, AnAmountWithAFractionOfACentIsRefusedNotCut) {
  file("s.csv", "Date,Amount\n2024-11-10,1.00\n");
  writeAll(reg(), wholeUnitRegister(17, "12.3400000", 7));
  Ran exact = run({"export", "CHECKS.DBF"});
  ASSERT_EQ(exact.status, 0) << exact.err;
  EXPECT_NE(exact.out.find(",12.34,no"), std::string::npos) << exact.out;

  writeAll(reg(), wholeUnitRegister(17, "99999999.9999999", 7));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"export", "CHECKS.DBF"}, {"statement", "CHECKS.DBF", "s.csv", "--balance", "1"}}) {
    Ran r = run(args);
    EXPECT_EQ(r.status, 1) << args[0] << ": " << r.out;
    EXPECT_NE(r.err.find("CHECKS.DBF: record 1: AMT 99999999.9999999 holds a fraction of a cent"),
              std::string::npos)
        << args[0] << ": " << r.err;
  }
}

// Of the next write to the file of inode `inode` that crosses the file offset `cut`, only the
// bytes before it are written, and the write fails: a rewrite torn as a power cut tears one.
class TearAt : public sys::FileCalls {
 public:
  TearAt(ino_t inode, off_t cut) : inode_(inode), cut_(cut) { previous_ = sys::install(this); }
  ~TearAt() override { sys::install(previous_); }
  TearAt(const TearAt&) = delete;
  TearAt& operator=(const TearAt&) = delete;
  ssize_t pwrite(int fd, const void* data, size_t size, off_t at) override {
    struct stat st {};
    if (done_ || FileCalls::fstat(fd, &st) != 0 || st.st_ino != inode_ || at >= cut_ ||
        at + off_t(size) <= cut_)
      return FileCalls::pwrite(fd, data, size, at);
    done_ = true;
    FileCalls::pwrite(fd, data, std::size_t(cut_ - at), at);
    return errno = EIO, -1;
  }

 private:
  ino_t inode_;
  off_t cut_;
  bool done_ = false;
  sys::FileCalls* previous_ = nullptr;
};

// A check's amount rewritten from 12345.67 to 100.00 and torn at a sector boundary: another
// user who may read the register reads the amount saved before; one who may not read the
// journal gets status 1 and no figure, never the torn amount.
TEST_F(RegisterReadTest, AnotherUserNeverExportsATornAmount) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  std::vector<std::pair<std::string, std::string>> rows(200, {"101", "12345.67"});
  writeAll(reg(), storedRegister(rows));
  for (const std::filesystem::path& p : {dir().parent_path(), dir()})
    ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(reg().c_str(), 0644), 0);
  auto t = dbf::Table::open(reg(), "CHECKS.DBF", true);
  const dbf::Field* amt = nullptr;
  for (const dbf::Field& f : t->header().fields)
    if (f.name == "AMT") amt = &f;
  ASSERT_NE(amt, nullptr);
  // A record whose amount's last five characters cross a sector boundary.
  std::uint32_t r = 0;
  off_t cut = 0;
  for (std::uint32_t i = 1; i <= t->count() && !r; ++i) {
    const off_t end =
        off_t(t->header().headerLength + std::uint64_t(i - 1) * t->header().recordLength +
              std::uint64_t(amt->offset + amt->length));
    if (end % 512 >= 1 && end % 512 <= 4) r = i, cut = end - end % 512;
  }
  ASSERT_NE(r, 0u);
  std::string rec;
  t->read(r, rec);
  const std::string amount = "100.00";
  rec.replace(std::size_t(amt->offset + amt->length) - 8, 8, "  " + amount);
  struct stat st {};
  ASSERT_EQ(::stat(reg().c_str(), &st), 0);
  {
    const TearAt tear(st.st_ino, cut);
    EXPECT_THROW(t->write(r, rec), RuntimeError);
  }
  t.reset();
  auto asOther = [&] {
    const std::string program = std::string(ZX_BINARY_DIR) + "/zorbix";
    return inChild(dir(), [&] {
      if (::setgid(4242) != 0 || ::setuid(4242) != 0) return 99;
      ::execl(program.c_str(), program.c_str(), "export", "CHECKS.DBF", nullptr);
      return 127;
    });
  };
  Ran readable = asOther();
  EXPECT_EQ(readable.status, 0) << readable.err;
  EXPECT_NE(readable.err.find("record " + std::to_string(r) + " was cut short"), std::string::npos)
      << readable.err;
  std::size_t amounts = 0;
  for (std::size_t at = 0; (at = readable.out.find("12345.67", at)) != std::string::npos; ++at)
    ++amounts;
  EXPECT_EQ(amounts, rows.size()) << readable.out;

  for (const auto& e : std::filesystem::directory_iterator(dir()))
    if (e.path().filename().string().rfind(".zxj", 0) == 0) ::chmod(e.path().c_str(), 0600);
  Ran unreadable = asOther();
  EXPECT_EQ(unreadable.status, 1) << unreadable.err;
  EXPECT_NE(unreadable.err.find("cannot be read"), std::string::npos) << unreadable.err;
  EXPECT_EQ(unreadable.out.find("12345.67"), std::string::npos) << unreadable.out;
}

// Records read in blocks are the records read one by one: odd texts at the first, middle and
// last place of a block of eight and of sixty-four, across the end of a read window.
TEST_F(RegisterReadTest, RecordsReadInBlocksAreTheRecordsReadOneByOne) {
  std::vector<std::pair<std::string, std::string>> rows;
  const std::vector<std::pair<std::string, std::string>> odd = {
      {"-5", "3.00"}, {"000102", "45.10"}, {"12 ", "1.00"}, {"7", "-3.00"},
      {"8", "1.5 "},  {"9", "*******"},    {"", ""},        {"0", ".50"}};
  for (std::uint32_t i = 0; i < 4200; ++i) {
    const bool isOdd = i % 64 == 0 || i % 64 == 7 || i % 64 == 37 || i % 64 == 63 || i % 8 == 4 ||
                       (i >= 2070 && i < 2090);
    rows.push_back(isOdd ? odd[i % odd.size()]
                         : std::pair{std::to_string(i % 10 ? i : 0),
                                     std::to_string(i * 7) + "." + std::to_string(10 + i % 90)});
  }
  writeAll(reg(), storedRegister(rows));
  cli::Register r(reg(), false);
  // A record's texts lie in the read window: each is kept as a string of its own.
  auto kept = [](const cli::Record& rec) {
    return std::make_tuple(rec.recno, rec.mark, rec.no, rec.cents, std::string(rec.noText),
                           std::string(rec.amtText), std::string(rec.cto), std::string(rec.date),
                           std::string(rec.memo), rec.can);
  };
  std::vector<decltype(kept(cli::Record()))> oneByOne, inBlocks;
  r.forEachStored([&](std::uint32_t recno, const char* bytes) {
    cli::Record rec;
    r.decode(recno, bytes, rec);
    oneByOne.push_back(kept(rec));
  });
  r.forEach([&](const cli::Record& rec) { inBlocks.push_back(kept(rec)); });
  ASSERT_EQ(oneByOne.size(), rows.size());
  ASSERT_EQ(inBlocks.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(inBlocks[i] == oneByOne[i]) << i + 1;
  EXPECT_EQ(std::get<2>(oneByOne[0]), std::optional<std::int64_t>(-5));
}

}  // namespace
}  // namespace zx::test

namespace zx::cmd {
namespace {

TEST(RegisterText, StoredNumbersReadAsTheTableLayerReadsThem) {
  const char* texts[] = {"  -12.50", "    100.00", "     0.00",         "          ", "  12.5",
                         " +3.00",   "   .50",     " 1 2.00",           "  **.**",    "    12.505",
                         "-0.01",    "12.00 ",     "999999999999999.99"};
  for (const char* t : texts)
    for (int decimals : {0, 2}) {
      auto want = dbf::parseNumber(t, decimals);
      auto got = cli::storedNumber(t, decimals);
      EXPECT_EQ(got.has_value(), want.has_value()) << t;
      if (want && got) {
        EXPECT_EQ(*got, want->units) << t << " " << decimals;
      }
    }
}

// A register that cannot be opened is the runtime's error itself, its number kept for the
// command's status and message.
TEST(RegisterText, AnUnopenableRegisterKeepsItsErrorNumber) {
  const std::filesystem::path missing = ::testing::TempDir() + "zx-no-such-register.dbf";
  int number = 0;
  try {
    cli::Register r(missing, false);
  } catch (const RuntimeError& e) {
    number = e.number();
  }
  EXPECT_EQ(number, kFileNotFound);
}

}  // namespace
}  // namespace zx::cmd
