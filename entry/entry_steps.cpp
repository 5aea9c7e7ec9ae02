/*
 * Carries a register entry from the opened table through the form to the stored record. A caller
 * opens the register first, has its own variables edited through the pointers in the form's
 * fields, then passes their values on as an EntryRecord. Appending and replacing share one list of
 * assignments, so new and corrected records are stored alike.
 */
#include "entry/entry_steps.h"

#include "register/conventions.h"
#include "register/register.h"
#include "screens/prompts.h"

namespace zx::entry {

std::string openAtLastDate(Runtime& rt) {
  rt.tables.use(rt.DBF);
  rt.tables.goBottom();
  return padRight(rt.tables.text(reg::DATE), reg::kDateWidth);
}

Decimal nextRecordNumber(Tables& t) {
  return Decimal::integer(t.reccount()) + Decimal::integer(1);
}

void editUntilItFits(Console& c, Tables& t, const screens::RecordForm& form,
                     const screens::RecordFields& fields, int messageRow, bool quiet) {
  for (;;) {
    if (quiet) c.setBell(false);
    screens::editRecord(c, form, fields);
    if (quiet) c.setBell(true);
    // A form without a check number leaves M_NO null and skips that test; M_AMT is always read, so
    // each caller must supply it. If both values are too wide, the number is reported first.
    const bool noFits = fields.M_NO == nullptr || t.fits(reg::NO, *fields.M_NO);
    if (noFits && t.fits(reg::AMT, *fields.M_AMT)) return;
    screens::message(c, messageRow, 1,
                     noFits ? reg::amountTooWide(t, *fields.M_AMT) : reg::numberTooWide(t));
  }
}

namespace {

using Assignments = std::initializer_list<std::pair<std::string_view, Value>>;

// The record's six fields as `write` (APPEND or REPLACE) stores them.
template <class Write>
void store(const EntryRecord& r, Write write) {
  write(Assignments{{reg::NO, r.no},
                    {reg::CTO, upper(r.cto)},
                    {reg::AMT, r.amt},
                    {reg::DATE, r.date},
                    {reg::CAN, r.can},
                    {reg::MEMO, upper(r.memo)}});
}

}  // namespace

void appendRecord(Tables& t, const EntryRecord& r) {
  store(r, [&](Assignments fields) { t.append(fields); });
}

void replaceRecord(Tables& t, const EntryRecord& r) {
  store(r, [&](Assignments fields) { t.replace(fields); });
}

}  // namespace zx::entry
