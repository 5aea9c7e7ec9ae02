// The chart's SVG as people see it: drawn by librsvg (rsvg-convert) and by a headless
// chromium, each bar part measured against its cents (tests/render/measure.js). Skipped where
// either renderer is missing.
#include <cstdlib>

#include "tests/commands/commands_support.h"

namespace zx::test {
namespace {

using ChartRenderTest = CommandTest;

// True only when the shell reports exit status 0, so a missing program counts as a failure. Output
// is discarded. The test uses it both to probe for tools and to run the conversion itself.
bool have(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(ChartRenderTest, BothRenderersDrawEveryPartToItsCents) {
  const std::string measure = std::string(ZX_SOURCE_DIR) + "/tests/render/measure.js";
  if (!have("rsvg-convert --version") || !have("node --version") ||
      !std::filesystem::exists(std::string(ZX_SOURCE_DIR) +
                               "/tests/render/node_modules/puppeteer-core") ||
      !std::filesystem::exists("/usr/bin/chromium"))
    GTEST_SKIP() << "rsvg-convert, node with puppeteer-core (tools/deps.sh) or chromium missing";
  struct Case {
    const char* name;
    std::vector<Rec> records;
  };
  std::vector<Rec> year;
  static const char* memos[] = {"A", "F", "U", "T", "Z", "H", "C", "X", "P", "$", "MINE"};
  // The values are computed from i, so each run draws the same chart. For i = 1 the date is
  // 02/02/25 and the amount 720.31. Days stay within 1 to 28, which every month has, and every
  // ninth record is a deposit.
  for (int i = 0; i < 200; ++i) {
    char date[16], amt[32];
    std::snprintf(date, sizeof date, "%02d/%02d/25", 1 + i % 12, 1 + i % 28);
    std::snprintf(amt, sizeof amt, "%d.%02d", (i * 7919) % 900 + 1, (i * 31) % 100);
    year.push_back(i % 9 == 0 ? deposit(amt, date, "", i % 2 == 0)
                              : check(100 + i, "P", amt, date, memos[i % 11], i % 3 != 0));
  }
  const std::vector<Case> cases = {
      {"a year of every kind", year},
      {"one record", {check(101, "A", "12.34", "03/05/26", "F")}},
      {"the largest amounts beside a cent, below zero",
       {check(101, "A", "9999999.99", "05/01/26", "X", true),
        check(102, "B", "0.01", "05/02/26", "F"), check(103, "C", "9999999.99", "06/02/26", "A"),
        deposit("0.01", "06/03/26")}},
  };
  for (const Case& c : cases) {
    make(c.records);
    Ran svg = run({"chart", "CHECKS.DBF", "-o", "chart.svg"});
    ASSERT_EQ(svg.status, 0) << c.name << svg.err;
    const std::string file = (dir() / "chart.svg").string(), png = (dir() / "rsvg.png").string();
    ASSERT_TRUE(have(std::string("rsvg-convert '").append(file).append("' -o '").append(png) + "'"))
        << c.name;
    std::string command = "node '";
    // Standard error is joined to the pipe so that the script's complaints end up in the failure
    // message.
    command.append(measure).append("' '").append(file).append("' '").append(png).append("' 2>&1");
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    // Reads to the end before pclose, as a child blocked on a full pipe would never exit.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = ::pclose(p);
    // A script killed by a signal has no exit status; -1 keeps it apart from both 0 and 77.
    const int status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    // Status 77 is the script's way to ask for a skip. It ends the whole test, including the cases
    // still to come.
    if (status == 77) GTEST_SKIP() << out;
    EXPECT_EQ(status, 0) << c.name << "\n" << out;
  }
}

}  // namespace
}  // namespace zx::test
