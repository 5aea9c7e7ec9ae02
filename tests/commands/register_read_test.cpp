// The register as the companion commands read it, record by record.
#include "register/register.h"
#include "runtime/files/dbf.h"
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

using RegisterReadTest = CommandTest;

// A register whose AMT is declared N `width`.0, one deposit holding `amount`.
std::string wholeUnitRegister(int width, const std::string& amount) {
  std::vector<dbf::FieldSpec> specs = reg::fieldSpecs();
  for (dbf::FieldSpec& f : specs)
    if (f.name == "AMT") f.length = width, f.decimals = 0;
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

}  // namespace
}  // namespace zx::test
