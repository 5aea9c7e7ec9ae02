// Sums that would overflow.
#include <gtest/gtest.h>

#include "register/register.h"
#include "runtime/files/dbf.h"
#include "tests/bank/command_support.h"

namespace zx::test {
namespace {

using StatementMatchTest = CommandTest;

TEST_F(StatementMatchTest, AmountsTooLargeToAddUpAreRefusedNotMisreported) {
  // A register with an AMT wider than the template's: twelve deposits that together pass what
  // 64 bits of cents hold.
  std::vector<dbf::FieldSpec> specs = reg::fieldSpecs();
  for (dbf::FieldSpec& f : specs)
    if (f.name == "AMT") f.length = 19;
  dbf::Header hd = dbf::makeHeader(specs);
  hd.count = 12;
  std::string bytes = dbf::headerBytes(hd);
  for (int i = 0; i < 12; ++i) {
    std::string rec = dbf::blankRecord(hd);
    auto put = [&](const char* name, const std::string& text) {
      for (const dbf::Field& f : hd.fields)
        if (f.name == name) rec.replace(std::size_t(f.offset), text.size(), text);
    };
    put("NO", "     0");
    put("AMT", "9000000000000000.00");
    put("DATE", "11/10/24");
    put("CAN", "F");
    bytes += rec;
  }
  bytes += '\x1A';
  writeAll(reg(), bytes);
  file("s.csv", "Date,Amount\n2024-11-11,1.00\n");
  Ran r = run({"statement", "CHECKS.DBF", "s.csv", "--balance", "1.00"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(has(r.err, "more than the reconciliation can count")) << r.err;
  EXPECT_FALSE(has(r.out, "register balance")) << r.out;
}

}  // namespace
}  // namespace zx::test
