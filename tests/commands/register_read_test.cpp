// The register as the companion commands read it, record by record.
#include <tuple>

#include "app/cli.h"
#include "register/register.h"
#include "runtime/files/dbf.h"
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

using RegisterReadTest = CommandTest;

// A register whose AMT is declared N `width`.0, one deposit holding `amount`.
std::string wholeUnitRegister(int width, const std::string& amount) {
  std::vector<dbf::FieldSpec> specs = reg::fieldSpecs();
  // The comma joins both assignments under the one `if`, so the other fields keep the template's
  // lengths and decimals.
  for (dbf::FieldSpec& f : specs)
    if (f.name == "AMT") f.length = width, f.decimals = 0;
  dbf::Header hd = dbf::makeHeader(specs);
  hd.count = 1;
  std::string rec = dbf::blankRecord(hd);
  // Writes the text against the field's right edge and leaves the blanks before it: "1234" in a
  // field of 19 starts 15 bytes in. The text must not be longer than the field, or it runs into
  // the bytes before it.
  auto put = [&](const char* name, const std::string& text) {
    for (const dbf::Field& f : hd.fields)
      if (f.name == name)
        rec.replace(std::size_t(f.offset + f.length) - text.size(), text.size(), text);
  };
  put("NO", "0");
  // The payee carries its own trailing blanks because `put` aligns to the right; without them the
  // text would end up at the far end of the field.
  put("CTO", "** DEPOSIT **            ");
  put("AMT", amount);
  put("DATE", "11/10/24");
  put("CAN", "F");
  return dbf::headerBytes(hd) + rec + '\x1A';
}

// A register of the template's fields whose records hold NO and AMT as given, right-aligned.
std::string storedRegister(const std::vector<std::pair<std::string, std::string>>& rows) {
  dbf::Header hd = dbf::makeHeader(reg::fieldSpecs());
  // The count has to be set before headerBytes turns the header into bytes, since the records are
  // appended after it.
  hd.count = std::uint32_t(rows.size());
  std::string out = dbf::headerBytes(hd);
  for (const auto& [no, amt] : rows) {
    std::string rec = dbf::blankRecord(hd);
    // Blanks inside the given text are kept, so "12 " leaves a blank in the field's last position,
    // and an empty text leaves the whole field blank.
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
  // A nonzero NO makes the exported amount the stored one with its sign turned: 101 with 45.10
  // gives -45.10, and -5 with -3.00 gives 3.00. With NO 0 the check column is empty and the sign
  // stays, so -12.00 is still -12.00.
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
  // The two postings of an entry cancel out: check 102 puts $45.10 on the expense and $-45.10 on
  // the checking account. The record with NO 0 goes to income instead and shows no number.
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
  // The comma before and the ",no" after pin the whole amount column, so 12.34, from units taken
  // for cents, would not match.
  EXPECT_NE(r.out.find(",1234.00,no"), std::string::npos) << r.out;
}

TEST_F(RegisterReadTest, AnAmountTooLargeForCentsIsAnErrorNotAWrongFigure) {
  // 10^17 units of 0 decimals are 10^19 cents: more than 64 bits hold.
  writeAll(reg(), wholeUnitRegister(19, "100000000000000000"));
  // The statement file must exist, so that the third command gets as far as the register's amount
  // and ends with 1, not with the 2 of a missing file.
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
    // The record's payee must not reach standard output, so no line is written with a wrong
    // amount. Output that comes before the record, such as a heading, is not ruled out.
    EXPECT_EQ(r.out.find("DEPOSIT"), std::string::npos) << args[0] << ": " << r.out;
  }
}

// Records read in blocks are the records read one by one: odd texts at the first, middle and
// last place of a block of eight and of sixty-four, across the end of a read window.
TEST_F(RegisterReadTest, RecordsReadInBlocksAreTheRecordsReadOneByOne) {
  std::vector<std::pair<std::string, std::string>> rows;
  const std::vector<std::pair<std::string, std::string>> odd = {
      {"-5", "3.00"}, {"000102", "45.10"}, {"12 ", "1.00"}, {"7", "-3.00"},
      {"8", "1.5 "},  {"9", "*******"},    {"", ""},        {"0", ".50"}};
  for (std::uint32_t i = 0; i < 4200; ++i) {
    // The odd text is picked by i % 8, so the fixed places reach only entries 0, 4, 5 and 7 of the
    // list. The run of twenty from 2070 to 2089 is what brings in the other four, and it puts odd
    // records side by side.
    const bool isOdd = i % 64 == 0 || i % 64 == 7 || i % 64 == 37 || i % 64 == 63 || i % 8 == 4 ||
                       (i >= 2070 && i < 2090);
    // Ordinary rows have NO 0 at every tenth index and always two decimals from 10 to 99: index 11
    // gives "11" and "77.21", index 10 gives "0" and "70.20".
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
  // Each record is decoded into a fresh Record, so no value left from the one before can hide a
  // field that decode did not set. The copy is made inside the callback, while the bytes are still
  // in the window.
  r.forEachStored([&](std::uint32_t recno, const char* bytes) {
    cli::Record rec;
    r.decode(recno, bytes, rec);
    oneByOne.push_back(kept(rec));
  });
  r.forEach([&](const cli::Record& rec) { inBlocks.push_back(kept(rec)); });
  // Both sizes are asserted first because the loop below indexes both lists up to rows.size().
  ASSERT_EQ(oneByOne.size(), rows.size());
  ASSERT_EQ(inBlocks.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_TRUE(inBlocks[i] == oneByOne[i]) << i + 1;
  // Equal lists could still be wrong in the same way, so one value is checked against the known
  // text: element 2 of the tuple is `no`, and the first row was stored as "-5".
  EXPECT_EQ(std::get<2>(oneByOne[0]), std::optional<std::int64_t>(-5));
}

}  // namespace
}  // namespace zx::test
