// The register for other tools: CSV (RFC 4180), QIF and a journal hledger and Ledger read.
#include <cstdlib>

#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

std::vector<Rec> small() {
  return {deposit("1000.00", "11/01/24", "PAYROLL", true),
          check(101, "SMITH, \"DOC\" JONES", "45.10", "11/03/24", "Z"),
          check(9001, "BANK", "3.00", "12/31/68", "B"),
          check(102, "CORNER SHOP", "12.34", "01/02/69", "GIFTS")};
}

using ExportTest = CommandTest;

TEST_F(ExportTest, CsvIsRfc4180WithSignedAmounts) {
  make(small());
  Ran r = run({"export", "CHECKS.DBF"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "record,check,date,payee,memo,amount,cleared\r\n"
            "1,,2024-11-01,** DEPOSIT **,PAYROLL,1000.00,yes\r\n"
            "2,101,2024-11-03,\"SMITH, \"\"DOC\"\" JONES\",Z,-45.10,no\r\n"
            "3,9001,2068-12-31,BANK,B,-3.00,no\r\n"
            "4,102,1969-01-02,CORNER SHOP,GIFTS,-12.34,no\r\n");
}

TEST_F(ExportTest, CodePage437IsWrittenAsUtf8) {
  // A payee long enough for the fast path, with letters of the code page and a box character.
  make({check(101, "CAF\x82 M\x81LLER & S\x94HNE \xC4\xB3", "1.00", "11/03/24", "\x9B")});
  Ran r = run({"export", "CHECKS.DBF"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(",CAF\u00E9 M\u00FCLLER & S\u00F6HNE \u2500\u2502,\u00A2,-1.00,no"),
            std::string::npos)
      << r.out;
}

TEST_F(ExportTest, Qif) {
  make(small());
  Ran r = run({"export", "CHECKS.DBF", "--format", "qif"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "!Type:Bank\n"
            "D11/01/2024\nT1000.00\nP** DEPOSIT **\nMPAYROLL\nC*\n^\n"
            "D11/03/2024\nT-45.10\nN101\nPSMITH, \"DOC\" JONES\nMZ\n^\n"
            "D12/31/2068\nT-3.00\nN9001\nPBANK\nMB\n^\n"
            "D01/02/1969\nT-12.34\nN102\nPCORNER SHOP\nMGIFTS\n^\n");
}

TEST_F(ExportTest, LedgerJournalWithMemoKeyAccounts) {
  make(small());
  Ran r = run({"export", "CHECKS.DBF", "--format", "ledger", "--account", "assets:bank:first"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "2024-11-01 * DEPOSIT\n    ; PAYROLL\n"
            "    income  $-1000.00\n    assets:bank:first  $1000.00\n\n"
            "2024-11-03 (101) SMITH, \"DOC\" JONES\n    ; Z\n"
            "    expenses:medical  $45.10\n    assets:bank:first  $-45.10\n\n"
            "2068-12-31 (9001) BANK\n    ; B\n"
            "    expenses:bank charges  $3.00\n    assets:bank:first  $-3.00\n\n"
            "1969-01-02 (102) CORNER SHOP\n    ; GIFTS\n"
            "    expenses:other  $12.34\n    assets:bank:first  $-12.34\n\n");
}

TEST_F(ExportTest, HledgerReadsTheJournalBack) {
  if (std::system("hledger --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no hledger";
  make(small());
  Ran r = run({"export", "CHECKS.DBF", "--format", "ledger"});
  ASSERT_EQ(r.status, 0) << r.err;
  writeAll(dir() / "j.journal", r.out);
  const std::string cmd = "hledger -f '" + (dir() / "j.journal").string() +
                          "' balance assets:checking --flat --no-total > '" +
                          (dir() / "bal.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << readAll(dir() / "bal.txt");
  // 1000.00 - 45.10 - 3.00 - 12.34
  EXPECT_NE(readAll(dir() / "bal.txt").find("$939.56  assets:checking"), std::string::npos)
      << readAll(dir() / "bal.txt");
}

TEST_F(ExportTest, RecordsWhoseDateDoesNotParseAreNamedNotGuessed) {
  make({check(101, "A", "1.00", "11/03/24"), check(102, "B", "2.00", "02/30/24"),
        check(103, "C", "3.00", ""), check(104, "D", "4.00", "11/04/24")});
  for (const char* format : {"csv", "qif", "ledger"}) {
    Ran r = run({"export", "CHECKS.DBF", "--format", format});
    EXPECT_EQ(r.status, 1) << format;
    EXPECT_NE(r.err.find("CHECKS.DBF: record 2 left out: the date \"02/30/24\" does not parse"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("record 3 left out"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("-2.00"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("-4.00"), std::string::npos) << r.out;
  }
}

TEST_F(ExportTest, DamagedOrMissingRegisterAndUsage) {
  make(small());
  std::string bytes = readAll(reg());
  bytes[4] = 9;  // a count the file cannot hold
  writeAll(dir() / "BROKEN.DBF", bytes);
  Ran broken = run({"export", "BROKEN.DBF"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("BROKEN.DBF: Table file is damaged"), std::string::npos) << broken.err;
  EXPECT_EQ(broken.out, "");
  Ran missing = run({"export", "NONE.DBF"});
  EXPECT_EQ(missing.status, 2);  // trouble, not a problem in the data
  EXPECT_NE(missing.err.find("NONE.DBF: File does not exist"), std::string::npos) << missing.err;
  EXPECT_EQ(run({"export", "CHECKS.DBF", "--format", "xml"}).status, 2);
  EXPECT_EQ(run({"export", "CHECKS.DBF", "--format", "ledger", "--account", "a;b"}).status, 2);
  EXPECT_EQ(run({"export"}).status, 2);
}

}  // namespace
}  // namespace zx::test
