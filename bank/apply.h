// The writes of --apply, all under the register's lock: first one committed transaction of the
// store that claims each item for the record it is about to cancel (and settles the claims of
// the run before); then each record canceled or appended, synced. A claim counts only while
// its record is canceled with the item's amount; the next run settles it so, or frees the item
// when the record stayed outstanding. So a kill at any point never clears a record twice and
// never keeps an item as used for a record that was not cleared.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "app/cli.h"
#include "app/cli_output.h"
#include "bank/add.h"
#include "bank/statement.h"
#include "bank/store.h"

namespace zx::bank {

struct Writes {
  std::vector<std::pair<std::uint32_t, std::size_t>> cancel;  // record, item
  std::vector<Addition> add;
};

// Whether record `recno` is canceled and holds `cents` (signed as the statement signs it).
bool clearedWith(const cli::Register& reg, std::uint32_t recno, std::int64_t cents);

// The claims of the runs before, by the register: those whose record is canceled (`done`) and
// the others.
struct Claims {
  std::vector<StatementDb::Intent> done, undone;
};
Claims settleClaims(const cli::Register& reg, StatementDb& db);

void apply(cli::Register& reg, const Statement& st, const Writes& w, StatementDb& db,
           const Claims& before, const Adder& adder, cli::Out& out);

// Called before each record write of apply() with the number of writes done before it: the
// seam the tests of the order of writes stop the process at. Empty in the program.
using BeforeRecordWrite = void (*)(long writesDone);
void setBeforeRecordWrite(BeforeRecordWrite hook);

}  // namespace zx::bank
