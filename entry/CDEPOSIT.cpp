// CDEPOSIT: appends deposits one after another, each confirmed by the user, until the amount 0
// or the answer Q.
#include "entry/entry.h"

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

  t.use(rt.DBF);
  t.goBottom();
  std::string CH_DAT = padRight(t.text(reg::DATE), reg::kDateWidth);

  for (;;) {
    c.clear();
    // RECCOUNT()+1: the sum of two whole numbers, one position wider than RECCOUNT().
    Decimal M_RECO = Decimal::integer(t.reccount()) + Decimal::integer(1);
    std::string CH_MEMO(reg::kMemoWidth, ' ');
    Decimal M_AMT = reg::amount(1);
    banner(c);

    amountScreen(c, M_AMT);
    if (M_AMT.isZero()) return;

    // An amount typed in its 10 positions fits the template's AMT; a register with a narrower
    // AMT refuses the wider ones with a message, so that nothing is ever stored mangled.
    for (;;) {
      screens::editRecord(
          c, kDepositForm,
          {.CH_DAT = &CH_DAT, .M_AMT = &M_AMT, .CH_MEMO = &CH_MEMO, .M_RECO = &M_RECO});
      if (t.fits(reg::AMT, M_AMT)) break;
      screens::message(c, kMessageRow, 1, reg::amountTooWide(t, M_AMT));
    }

    const std::string GO_NOGO = confirmation(c);
    if (GO_NOGO == "Q") return;
    if (GO_NOGO == "Y") {
      // APPEND BLANK and REPLACE in one write: a kill leaves the whole entry or none.
      t.append({{reg::NO, Decimal::integer(0, reg::kNoWidth)},
                {reg::CTO, std::string(reg::kDepositMarker)},
                {reg::AMT, M_AMT},
                {reg::DATE, CH_DAT},
                {reg::CAN, false},
                {reg::MEMO, upper(CH_MEMO)}});
    }
  }
}

}  // namespace zx
