// The register's conventions: the record kinds each reader tests and the check-number index
// name derived from DBF.
#include <gtest/gtest.h>

#include "register/register.h"
#include "tests/navigation/nav_support.h"

namespace zx::test {
namespace {

TEST(Register, CheckIndexNameReplacesAnyExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"checks", "checks.NDX"},     {"checks.dbf", "checks.NDX"},     {"CHECKS.DBF", "CHECKS.NDX"},
      {"b:checks", "b:checks.NDX"}, {"b:checks.dbf", "b:checks.NDX"}, {"b:chk.x", "b:chk.NDX"},
  };
  for (const auto& [dbf, ndx] : cases) EXPECT_EQ(reg::checkIndexName(dbf), ndx) << dbf;
}

// One record of each kind, and what every test says of it.
TEST(Register, RecordKinds) {
  struct Kind {
    const char* what;
    Rec rec;
    bool deposit, check, checkOrCharge, enteredDeposit, outstanding;
  };
  Rec corrected = deposit("5.00");
  corrected.no = 12;  // a deposit whose NO was corrected: a check for every reader
  Rec zeroPayee = check(0, "NOT A DEPOSIT", "1.00");
  const std::vector<Kind> kinds = {
      {"deposit", deposit("100.00"), true, false, false, true, true},
      {"canceled check", check(101, "CITY WATER", "12.50", "", "U", true), false, true, true, false,
       false},
      {"negative number", check(-3, "ODD", "1.00"), false, false, true, false, true},
      {"corrected deposit", corrected, false, true, true, false, true},
      {"zero number, other payee", zeroPayee, true, false, false, false, true},
  };
  Harness h;
  std::vector<Rec> recs;
  recs.reserve(kinds.size());
  for (const Kind& k : kinds) recs.push_back(k.rec);
  h.makeRegister("KINDS.DBF", recs);
  Tables& t = h.rt->tables;
  t.use("KINDS");
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(reg::isDeposit(t), k.deposit);
    EXPECT_EQ(reg::isCheck(t), k.check);
    EXPECT_EQ(reg::isCheckOrCharge(t), k.checkOrCharge);
    EXPECT_EQ(reg::isEnteredDeposit(t), k.enteredDeposit);
    EXPECT_EQ(reg::isOutstanding(t), k.outstanding);
    t.skip();
  }
}

}  // namespace
}  // namespace zx::test
