// CDEPOSIT: appends deposits one after another, each confirmed by the user, until the amount 0
// or the answer Q.
#include "entry/entry.h"
#include "entry/entry_steps.h"

#include "register/conventions.h"
#include "register/register.h"
#include "screens/look.h"
#include "screens/prompts.h"
#include "screens/record_form.h"

namespace zx {

namespace {

constexpr int kMessageRow = 9;

const screens::RecordForm kDepositForm = {
    .date = {53, " DATE  ", 60},
    .depositLine = "    **  DEPOSIT **                                  ",
    .recordNo = screens::Labelled{44, " FILE RECORD NO. ", 61},
};

void banner(Console& c) {
  look::banner(c, 2, 10, "               DEPOSIT ENTRY ROUTINE.               ");
}

void amountScreen(Console& c, Decimal& M_AMT) {
  screens::inReverse(c, [&] {
    c.say(5, 10, " AMOUNT OF DEPOSIT ( <0> TO EXIT ) $");
    c.get(5, 45, M_AMT);
  });
  c.read();
}

std::string confirmation(Console& c) {
  c.blankRow(18, 0);
  return upper(
      screens::waitBelow(c, "         ARE ALL FIELDS CORRECT  ( <Y> / <N> / <Q>uit ) ?    "));
}

}  // namespace

void CDEPOSIT(Runtime& rt) {
  auto& t = rt.tables;
  auto& c = rt.console;

  // Declared outside the loop, so a date changed on the form is proposed again for the next
  // deposit, even when the one just typed was not stored.
  std::string CH_DAT = entry::openAtLastDate(rt);

  for (;;) {
    c.clear();
    // Counted afresh each round: with 41 records the form shows 42, and shows 42 again after an
    // answer that stores nothing. It is for display only and is not part of the record appended.
    Decimal M_RECO = entry::nextRecordNumber(t);
    std::string CH_MEMO(reg::kMemoWidth, ' ');
    // The proposal must not be zero, since a zero accepted unchanged would end the routine at the
    // test below.
    Decimal M_AMT = reg::amount(1);
    banner(c);

    amountScreen(c, M_AMT);
    // Leaving here drops only the current round; deposits confirmed earlier are already in the
    // register.
    if (M_AMT.isZero()) return;

    // An amount typed in its 10 positions fits the template's AMT.
    entry::editUntilItFits(
        c, t, kDepositForm,
        {.CH_DAT = &CH_DAT, .M_AMT = &M_AMT, .CH_MEMO = &CH_MEMO, .M_RECO = &M_RECO}, kMessageRow,
        false);

    // Any answer but Q or Y falls through to the next round: nothing is appended, and the amount
    // and memo start over.
    const std::string GO_NOGO = confirmation(c);
    if (GO_NOGO == "Q") return;
    if (GO_NOGO == "Y")
      entry::appendRecord(t, {.no = Decimal::integer(0, reg::kNoWidth),
                              .cto = std::string(reg::kDepositMarker),
                              .amt = M_AMT,
                              .date = CH_DAT,
                              .memo = CH_MEMO});
  }
}

}  // namespace zx
