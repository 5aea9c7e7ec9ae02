// The program's modules by name: a module calls another as DO(rt, ModuleName::CCANCLB), so a
// name that is no module does not compile, and the program's table (app/module_table.cpp)
// must give every name its module.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "runtime/runtime.h"

namespace zx {

enum class ModuleName {
  ZORBIX3,
  ZRBXMAIN,
  ZRBXMENU,
  CRSHELL,
  ZRBXENTR,
  CDEPOSIT,
  ZRBXEDIT,
  CCANCEL,
  CCANCLB,
  CCANCLI,
  CDEPCANC,
  CBALANCE,
  CCHRPORT,
  CHFLIST,
  UNCLIST,
  CHLIST2,
};
inline constexpr std::size_t kModuleCount = std::size_t(ModuleName::CHLIST2) + 1;

// The names the runtime's table holds, in the order of ModuleName.
inline constexpr std::array<std::string_view, kModuleCount> kModuleNames = {
    "ZORBIX3", "ZRBXMAIN", "ZRBXMENU", "CRSHELL",  "ZRBXENTR", "CDEPOSIT", "ZRBXEDIT", "CCANCEL",
    "CCANCLB", "CCANCLI",  "CDEPCANC", "CBALANCE", "CCHRPORT", "CHFLIST",  "UNCLIST",  "CHLIST2"};

constexpr std::string_view nameOf(ModuleName m) {
  return kModuleNames[std::size_t(m)];
}

// DO name: the module run through the runtime's table.
inline void DO(Runtime& rt, ModuleName m) {
  rt.DO(nameOf(m));
}

}  // namespace zx
