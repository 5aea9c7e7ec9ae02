// The check-number audit: runs and their gaps, duplicates, numbers going down as dates go up.
#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

// Records count from 1 and the deposit takes a place too: it is record 4, and the second check 102
// is record 7. The order of these rows therefore fixes the record numbers in the expected texts.
std::vector<Rec> audited() {
  return {check(101, "A", "1.00", "11/01/24"),    check(102, "B", "1.00", "11/02/24"),
          check(105, "C", "1.00", "11/03/24"),    deposit("9.00", "11/04/24"),
          check(9001, "FEE", "1.00", "11/05/24"), check(9002, "FEE", "1.00", "11/06/24"),
          check(102, "D", "1.00", "11/07/24"),    check(108, "E", "1.00", "11/09/24"),
          check(106, "F", "1.00", "11/10/24"),    check(109, "G", "1.00", "11/10/24")};
}

using NumbersTest = CommandTest;

// The first run holds six distinct numbers, 101, 102, 105, 106, 108 and 109, with 102 counted
// once. The step of 8892 from 109 to 9001 begins a new run. Order is judged within a run: record 7
// is set against check 105 and not against 9002, which stands just before it.
TEST_F(NumbersTest, GapsPerRunDuplicatesAndOrder) {
  make(audited());
  Ran r = run({"numbers", "CHECKS.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "run 101-109 (6 numbers): missing 103-104, 107\n"
            "run 9001-9002 (2 numbers): no gaps\n"
            "check 102: used again in record 7 (first in record 2)\n"
            "record 7: check 102 dated 11/07/24 comes after check 105 dated 11/03/24 (record 3): "
            "number down, date up\n"
            "record 9: check 106 dated 11/10/24 comes after check 108 dated 11/09/24 (record 8): "
            "number down, date up\n");
}

// A break of 10000 is wider than the step of 8892, so both runs join into one of eight numbers and
// 110-9000 becomes a gap. Only the run line is compared.
TEST_F(NumbersTest, TheBreakDecidesWhatIsARun) {
  make(audited());
  Ran r = run({"numbers", "CHECKS.DBF", "--break", "10000"});
  EXPECT_NE(r.out.find("run 101-9002 (8 numbers): missing 103-104, 107, 110-9000\n"),
            std::string::npos)
      << r.out;
}

// Check 9001 stands before 102 without an order complaint, since it belongs to another run. Equal
// dates are no fault, the deposit adds no number, and a run of one is printed without a range.
TEST_F(NumbersTest, ACleanRegisterPasses) {
  make({check(101, "A", "1.00", "11/01/24"), deposit("5.00", "11/01/24"),
        check(9001, "FEE", "1.00", "11/02/24"), check(102, "B", "1.00", "11/02/24"),
        check(103, "C", "1.00", "11/02/24")});
  Ran r = run({"numbers", "CHECKS.DBF"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "run 101-103 (3 numbers): no gaps\nrun 9001 (1 number): no gaps\n");
}

// The number -102 is reported but joins no run and does not count as a second use of 102, so the
// run still has two numbers.
TEST_F(NumbersTest, ANegativeCheckNumberIsNamed) {
  make({check(101, "A", "1.00", "11/01/24"), check(-102, "B", "1.00", "11/02/24"),
        check(102, "C", "1.00", "11/03/24")});
  Ran r = run({"numbers", "CHECKS.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "run 101-102 (2 numbers): no gaps\n"
            "record 2: the check number -102 is negative: neither a check nor a deposit for the "
            "balance\n");
}

// The stored date is quoted as it stands, so the user can find it in the register.
TEST_F(NumbersTest, ADateThatDoesNotParseIsNamed) {
  make({check(101, "A", "1.00", "11/01/24"), check(102, "B", "1.00", "11-02-24")});
  Ran r = run({"numbers", "CHECKS.DBF"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("record 2: check 102, the date \"11-02-24\" does not parse"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace zx::test
