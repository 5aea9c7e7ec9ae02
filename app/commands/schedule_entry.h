// The scheduled items against the register: which of their dates are due, the record the
// console's entry would write for one, and whether a claimed record holds its item.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/commands/schedule_store.h"

namespace zx::cmd {

// One date of an item that is not yet in the register.
struct DueItem {
  const Schedule* item;
  cli::Day due;  // the rule's date (the occurrence's key)
  cli::Day day;  // when it falls
};

// Whether record `o.record` holds the item as entry wrote it for the day `o.day`.
bool holdsItem(const cli::Register& reg, const Schedule& s, const Occurrence& o);

// The claims of the runs before, by the register: those whose record holds the item are
// entered (`settled`), the others were never written (`dropped`).
struct ClaimsByRegister {
  std::vector<ScheduleStore::Claim> settled, dropped;
};
ClaimsByRegister settleClaims(const cli::Register& reg, std::vector<Schedule>& items);

// Every date of `items` that falls on or before `through` and is pending or moved (claims
// already settled), by day, then item. A date before `from` that is still pending is listed
// too: it is overdue.
std::vector<DueItem> dueThrough(const std::vector<Schedule>& items, cli::Day through);

// The number check entry proposes: the last record's that is not a deposit written by deposit
// entry, plus one (1 on an empty register).
std::int64_t nextCheckNumber(const cli::Register& reg);

// The record as check entry (a check or a charge, number `no`) or deposit entry writes it for
// the day `day`: CTO and MEMO in upper case, CAN false. A value a field cannot hold is a
// Failure naming it.
std::string entryRecord(const cli::Register& reg, const Schedule& s, cli::Day day, std::int64_t no);

// "02/01/27" of a day.
std::string shortDate(cli::Day d);

// Called before each write of `due --enter` (the claim, each record, the settling) with the
// number of writes done before it: the seam the tests of the order of writes stop the process
// at. Empty in the program.
using BeforeDueWrite = void (*)(long writesDone);
void setBeforeDueWrite(BeforeDueWrite hook);

}  // namespace zx::cmd
