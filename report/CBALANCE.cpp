// CBALANCE: the balance inquiry. Totals the outstanding checks and deposits, asks for the
// statement's ending balance and shows the current balance that follows from them.
#include <optional>
#include <vector>

#include "register/register.h"
#include "report/report.h"
#include "screens/look.h"
#include "screens/prompts.h"

namespace zx {

namespace {

void banner(Console& c) {
  look::banner(c, 3, 5, "     CHECKBOOK - BANK STATEMENT RECONCILIATION/BALANCE ROUTINE     ");
}

// INPUT of the statement balance into BEGIN, and BEGIN + T_OUT - OUTSTAND. Our own evaluator
// reads the answer; one that is not a number is refused and asked again, and so is one so large
// that the balance cannot be worked out exactly.
Decimal askBalance(Console& c, Decimal& BEGIN, const Decimal& T_OUT, const Decimal& OUTSTAND) {
  std::optional<Decimal> balance;
  BEGIN = c.inputNumber("      ENTER ENDING BALANCE FROM BANK STATEMENT =  $ ",
                        [&](const Decimal& answer) {
                          std::optional<Decimal> withOut = checkedAdd(answer, T_OUT);
                          balance = withOut ? checkedSubtract(*withOut, OUTSTAND) : std::nullopt;
                          return balance.has_value();
                        });
  return *balance;
}

}  // namespace

void CBALANCE(Runtime& rt) {
  Console& c = rt.console;
  Tables& t = rt.tables;

  c.clear();
  banner(c);
  c.newLine(3);
  c.out("      ( PLEASE BE PATIENT  -  I'M ADDING AS FAST AS I CAN...... )");
  c.newLine();

  // Both totals in one pass over the records (the same numbers as a pass for each); the
  // order in force does not matter to a sum.
  const std::vector<Decimal> totals =
      t.sums(reg::AMT, {{reg::kOutstanding, reg::kCheck}, {reg::kOutstanding, reg::kDeposit}});
  Decimal OUTSTAND = totals[0];
  Decimal T_OUT = totals[1];

  c.clear();
  banner(c);
  c.newLine(3);
  c.out("   TODAY'S DATE IS ");
  c.out(" ");
  c.out(Date::today().dtoc());
  c.newLine(3);
  c.out("      TOTAL OUTSTANDING DEPOSITS  =               $");
  c.out(" ");
  c.out(T_OUT);
  c.newLine(2);
  c.out("      TOTAL OUTSTANDING CHECKS    =               $");
  c.out(" ");
  c.out(OUTSTAND);
  c.newLine();
  Decimal BEGIN;
  Decimal balance = askBalance(c, BEGIN, T_OUT, OUTSTAND);
  c.newLine(3);
  c.out("       CURRENT CHECKING ACCOUNT BALANCE =    $ ");
  c.out(" ");
  c.out(balance);
  c.newLine(3);
  c.box(1, 1, 21, 78);
  screens::waitBelow(c,
                     "               ( HIT <SPACE-BAR> TO RETURN TO THE MENU )                   ");
}

}  // namespace zx
