/*
 * Enters one procedure for each ModuleName into the module table, under the text nameOf gives for
 * it. The list is a compile-time constant, so its length and order are settled before the program
 * runs, and registration is a single pass over it.
 */
#include "app/module_table.h"

#include <utility>

#include "cancel/cancel.h"
#include "entry/entry.h"
#include "modules/names.h"
#include "navigation/navigation.h"
#include "report/report.h"

namespace zx {

namespace {

using Procedure = void (*)(Runtime&);

// Each module's procedure, in the order of ModuleName: a name left out or out of place does
// not compile.
constexpr std::array<std::pair<ModuleName, Procedure>, kModuleCount> kProcedures = {{
    {ModuleName::ZORBIX3, ZORBIX3},
    {ModuleName::ZRBXMAIN, ZRBXMAIN},
    {ModuleName::ZRBXMENU, ZRBXMENU},
    {ModuleName::CRSHELL, CRSHELL},
    {ModuleName::ZRBXENTR, ZRBXENTR},
    {ModuleName::CDEPOSIT, CDEPOSIT},
    {ModuleName::ZRBXEDIT, ZRBXEDIT},
    {ModuleName::CCANCEL, CCANCEL},
    {ModuleName::CCANCLB, CCANCLB},
    {ModuleName::CCANCLI, CCANCLI},
    {ModuleName::CDEPCANC, CDEPCANC},
    {ModuleName::CBALANCE, CBALANCE},
    {ModuleName::CCHRPORT, CCHRPORT},
    {ModuleName::CHFLIST, CHFLIST},
    {ModuleName::UNCLIST, UNCLIST},
    {ModuleName::CHLIST2, CHLIST2},
}};

// A std::array given too few entries fills the rest with value-initialized pairs, whose name is
// ModuleName(0). Past index 0 that differs from ModuleName(i), so an omission fails here just as a
// swap does.
constexpr bool inOrder() {
  for (std::size_t i = 0; i < kProcedures.size(); ++i)
    if (kProcedures[i].first != ModuleName(i)) return false;
  return true;
}
static_assert(inOrder(), "every module name has its procedure, in the order of ModuleName");

}  // namespace

void registerModules(Modules& m) {
  for (const auto& [name, procedure] : kProcedures) m.add(nameOf(name), procedure);
}

}  // namespace zx
