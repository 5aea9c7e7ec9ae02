// The writes of --apply, all under the register's lock: first one committed transaction of the
// store that claims each item for the record it is about to cancel (and settles the claims of
// the run before); then each record canceled or appended, synced. A claim counts only while
// its record is canceled with the item's amount; the next run settles it so, or frees the item
// when the record stayed outstanding. So a kill at any point never clears a record twice and
// never keeps an item as used for a record that was not cleared.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/cli.h"
#include "app/cli_output.h"
#include "bank/add.h"
#include "bank/matcher.h"
#include "bank/statement.h"
#include "bank/store.h"

namespace zx::bank {

struct Writes {
  std::vector<std::pair<std::uint32_t, std::size_t>> cancel;  // record, item
  std::vector<Addition> add;
};

// Whether record `recno` is canceled and holds `cents` (signed as the statement signs it).
bool clearedWith(const cli::Register& reg, std::uint32_t recno, std::int64_t cents);

// The store's rows by the register. A row counts only while its record is canceled and holds
// the item's amount (`used`); the next write settles such claims (`done`) and removes the rows
// that do not count (`undone`: a run killed before its write, a register restored from a
// backup), each clearing among them with a note for standard error.
struct Claims {
  std::vector<StatementDb::Intent> used, done, undone;
  std::vector<std::string> notes;
};
Claims settleClaims(const cli::Register& reg, StatementDb& db);

// `appended`: the records of w.add, made by Adder::records before anything was written.
void apply(cli::Register& reg, const Statement& st, const Clearing& cl, const Writes& w,
           const std::vector<std::string>& appended, StatementDb& db, const Claims& before,
           cli::Out& out);

// Called before each record write of apply() with the number of writes done before it: the
// seam the tests of the order of writes stop the process at. Empty in the program.
using BeforeRecordWrite = void (*)(long writesDone);
void setBeforeRecordWrite(BeforeRecordWrite hook);

}  // namespace zx::bank
