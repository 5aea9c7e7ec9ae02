/*
 * Goes over the stored records once, with one callback doing all the work. Cheap tests on the two
 * numbers come first, and a record is decoded only for a payee lookup or once it passes them all.
 * A record that cannot be read adds a message to `bad` and the pass goes on, so the caller has to
 * look there.
 */
#include "bank/scan.h"

#include <algorithm>
#include <unordered_set>

#include "bank/lines.h"
#include "bank/sum.h"
#include "bank/text.h"
#include "register/register.h"

namespace zx::bank {

using cli::Day;
using cli::Record;

namespace {

std::string badDate(const cli::Register& reg, std::uint32_t recno, std::string_view date) {
  return reg.name() + ": record " + std::to_string(recno) + ": the date \"" + cli::utf8(date) +
         "\" does not parse; it cannot be matched by date";
}

}  // namespace

Scan scanRegister(const cli::Register& reg, const Clearing& cl, const Statement& st, bool add) {
  Scan s;
  const Sum sum(reg.name());
  std::unordered_set<std::string> payees;
  if (add) {
    // Descriptions are fitted to the CTO width so that they can equal a stored payee.
    const std::size_t w = std::size_t(reg.field(reg::CTO).length);
    for (const StatementItem& it : st.items) payees.insert(registerText(it.description, w));
  }
  Record r;
  std::int64_t balance = 0;  // a local, so that it can stay in a register through the pass
  reg.forEachStored([&](std::uint32_t recno, const char* bytes) {
    std::int64_t no = 0, cents = 0;
    bool noOk = false, amtOk = false;
    reg.readNumbers(recno, bytes, no, noOk, cents, amtOk);
    if (!noOk || !amtOk) [[unlikely]] {
      // Returning here keeps the record out of the balance too.
      s.bad.push_back(reg.name() + ": record " + std::to_string(recno) +
                      (!noOk ? ": NO is not a number" : ": AMT is not a number"));
      return;
    }
    if (add && no > 0) {
      s.numbersInUse.push_back(no);
      if (!payees.empty()) {
        reg.decode(recno, bytes, r);
        auto p = payees.find(trimmed(r.cto));
        if (p != payees.end()) ++s.memos[*p][trimmed(r.memo)];
      }
    }
    if (no < 0) return;  // neither a check nor a deposit
    const bool check = no > 0;
    // Check 101 for 2500 cents counts as -2500, a deposit (NO 0) of 2500 as +2500, matching the
    // statement's signs.
    const std::int64_t signedAmount = check ? -cents : cents;
    sum.add(balance, signedAmount);
    const bool can = reg.canceled(bytes);
    if (!cl.wanted(check, no, signedAmount)) [[likely]] {
      // Only an outstanding record's date is looked at: it could not be matched by date.
      if (!can && !cli::isRegisterDate(reg.date(bytes)))
        s.bad.push_back(badDate(reg, recno, reg.date(bytes)));
      return;
    }
    std::optional<Day> day = cli::registerDate(reg.date(bytes));
    if (!day) {
      // A canceled record with an unreadable date is dropped without a message.
      if (!can) s.bad.push_back(badDate(reg, recno, reg.date(bytes)));
      return;
    }
    reg.decode(recno, bytes, r);
    s.cands.push_back({recno, no, signedAmount, *day, can, registerLine(r)});
  });
  s.registerBalance = balance;
  // Duplicate numbers stay in the list.
  std::sort(s.numbersInUse.begin(), s.numbersInUse.end());
  return s;
}

}  // namespace zx::bank
