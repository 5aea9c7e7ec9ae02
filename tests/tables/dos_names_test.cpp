// The short names shown for the host's file names, and the way back from a typed name.
#include "runtime/tables/dos_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zx::test {
namespace {

// Aliases never take a name a file has, nor one another's; two names alike but for letter
// case are shown apart; from the tenth alias on the number takes one more position.
TEST(DosNames, AliasesAreUniqueAndStable) {
  std::vector<std::string> hosts = {"household-cards.dbf", "HOUSEH~1.DBF", "checks.dbf",
                                    "CHECKS.DBF",          "two.dots.dbf", "with space.dbf"};
  for (int i = 0; i < 10; ++i) hosts.push_back("longname-" + std::to_string(i) + ".dbf");
  std::vector<std::string> shown;
  for (const DosName& n : dosNames(hosts)) shown.push_back(n.host + "=" + n.shown);
  const std::vector<std::string> expected = {
      "CHECKS.DBF=CHECKS.DBF",       "HOUSEH~1.DBF=HOUSEH~1.DBF",
      "checks.dbf=CHECKS~1.DBF",     "household-cards.dbf=HOUSEH~2.DBF",
      "longname-0.dbf=LONGNA~1.DBF", "longname-1.dbf=LONGNA~2.DBF",
      "longname-2.dbf=LONGNA~3.DBF", "longname-3.dbf=LONGNA~4.DBF",
      "longname-4.dbf=LONGNA~5.DBF", "longname-5.dbf=LONGNA~6.DBF",
      "longname-6.dbf=LONGNA~7.DBF", "longname-7.dbf=LONGNA~8.DBF",
      "longname-8.dbf=LONGNA~9.DBF", "longname-9.dbf=LONGN~10.DBF",
      "two.dots.dbf=TWODOT~1.DBF",   "with space.dbf=WITHSP~1.DBF",
  };
  EXPECT_EQ(shown, expected);
  std::reverse(hosts.begin(), hosts.end());
  std::vector<std::string> again;
  for (const DosName& n : dosNames(hosts)) again.push_back(n.host + "=" + n.shown);
  EXPECT_EQ(again, expected);
  EXPECT_EQ(hostNameFor(dosNames(hosts), "longn~10.dbf"), "longname-9.dbf");
  EXPECT_EQ(hostNameFor(dosNames(hosts), "Two.Dots.DBF"), "two.dots.dbf");
  EXPECT_EQ(hostNameFor(dosNames(hosts), "LONGNA~0.DBF"), std::nullopt);
}

}  // namespace
}  // namespace zx::test
