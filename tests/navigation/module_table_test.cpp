// The module table: a DO of a name it lacks is the runtime's error, and every module name (the
// only way the modules call one another) is in the program's table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "app/module_table.h"
#include "modules/names.h"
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

TEST(ModuleTable, EveryModuleNameIsInTheProgramsTable) {
  Modules table;
  registerModules(table);
  for (std::string_view name : kModuleNames) EXPECT_TRUE(table.has(name)) << name;
}

// The modules and main() call a module only by its ModuleName, which the compiler checks: no
// DO of a string is left in their sources, and the menu's 11 actions are ModuleNames.
TEST(ModuleTable, TheModulesCallEachOtherByModuleName) {
  const std::regex typedCall(R"re(\bDO\(rt, (zx::)?ModuleName::[A-Z0-9]+\))re");
  const std::regex stringCall(R"re(\bDO\(")re");
  const std::regex menuCall(R"re(\{"[^"]+", ModuleName::[A-Z0-9]+\})re");
  std::size_t typed = 0, strings = 0, menu = 0;
  auto count = [](const std::string& text, const std::regex& re) {
    return std::size_t(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
  };
  const std::filesystem::path top = ZX_SOURCE_DIR;
  for (const char* folder : {"app", "navigation", "entry", "cancel", "report", "screens"}) {
    for (const auto& entry : std::filesystem::directory_iterator(top / folder)) {
      if (entry.path().extension() != ".cpp") continue;
      const std::string text = readSource(entry.path());
      typed += count(text, typedCall);
      strings += count(text, stringCall);
      if (entry.path().filename() == "ZRBXMENU.cpp") menu += count(text, menuCall);
    }
  }
  EXPECT_GE(typed, 5U);  // main(), the start-up chain and the cancel mode choice
  EXPECT_EQ(strings, 0U);
  EXPECT_EQ(menu, 11U);
}

}  // namespace
}  // namespace zx::test
