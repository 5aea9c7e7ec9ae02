// The module table: a DO of a name it lacks is the runtime's error, and every name the modules
// call (the menu's action table and each DO in the module sources) is in the program's table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "app/module_table.h"
#include "tests/support/harness.h"

namespace zx::test {
namespace {

TEST(ModuleTable, ADoOfANameNotInTheTableIsTheRuntimesError) {
  Harness h;
  registerModules(h.rt->modules);
  bool after = false;
  EXPECT_EQ(h.run([&](Runtime& rt) {
    rt.DO("zrbxnone");
    after = true;
  }),
            Harness::End::kError);
  ASSERT_TRUE(h.error());
  EXPECT_EQ(h.error()->number(), kFileNotFound);
  EXPECT_EQ(h.error()->name(), "ZRBXNONE");
  EXPECT_FALSE(after);
}

std::string readSource(const std::filesystem::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every module name called in the module folders and main(): rt.DO("NAME") and the menu's
// {"key", "NAME"} table.
std::set<std::string> calledNames(std::size_t& doCalls, std::size_t& menuCalls) {
  const std::regex doCall(R"re(\bDO\("([A-Za-z0-9_]+)"\))re");
  const std::regex menuCall(R"re(\{"[^"]+", "([A-Z0-9_]+)"\})re");
  std::set<std::string> names;
  const std::filesystem::path top = ZX_SOURCE_DIR;
  for (const char* folder :
       {"app", "navigation", "entry", "cancel", "report", "register", "screens"}) {
    for (const auto& entry : std::filesystem::directory_iterator(top / folder)) {
      if (entry.path().extension() != ".cpp") continue;
      const std::string text = readSource(entry.path());
      for (std::sregex_iterator it(text.begin(), text.end(), doCall), end; it != end; ++it) {
        names.insert((*it)[1].str());
        ++doCalls;
      }
      if (entry.path().filename() != "ZRBXMENU.cpp") continue;
      for (std::sregex_iterator it(text.begin(), text.end(), menuCall), end; it != end; ++it) {
        names.insert((*it)[1].str());
        ++menuCalls;
      }
    }
  }
  return names;
}

TEST(ModuleTable, EveryNameCalledIsInTheProgramsTable) {
  std::size_t doCalls = 0, menuCalls = 0;
  const std::set<std::string> names = calledNames(doCalls, menuCalls);
  // The search itself found the calls: main(), the start-up chain and the cancel mode choice
  // (5 DOs of a literal name) and the menu's 11 actions.
  EXPECT_GE(doCalls, 5u);
  EXPECT_EQ(menuCalls, 11u);
  Modules table;
  registerModules(table);
  for (const std::string& name : names) EXPECT_TRUE(table.has(name)) << name;
}

}  // namespace
}  // namespace zx::test
