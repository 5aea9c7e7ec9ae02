// CDEPOSIT: appends deposits one after another, each confirmed by the user, until the amount 0
// or the answer Q.
#include "entry/entry.h"

#include "register/conventions.h"
#include "register/register.h"

namespace zx {

namespace {

constexpr int kMessageRow = 9;

void banner(Console& c) {
  look::banner(c, 2, 10, "               DEPOSIT ENTRY ROUTINE.               ");
}

void amountScreen(Console& c, Decimal& M_AMT) {
  look::reverse(c);
  c.say(5, 10, " AMOUNT OF DEPOSIT ( <0> TO EXIT ) $");
  c.get(5, 45, M_AMT);
  look::normal(c);
  c.read();
}

void depositForm(Console& c, std::string& CH_DAT, Decimal& M_AMT, std::string& CH_MEMO,
                 Decimal& M_RECO) {
  look::reverse(c);
  c.box(5, 0, 16, 79);
  look::normal(c);
  c.say(7, 53, " DATE  ");
  c.get(7, 60, CH_DAT, "99/99/99");
  c.say(10, 1, "    **  DEPOSIT **                                  ");
  c.say(10, 52, "AMOUNT $");
  c.get(10, 60, M_AMT);
  c.say(14, 1, "    MEMO ");
  c.get(14, 10, CH_MEMO);
  c.say(14, 44, " FILE RECORD NO. ");
  c.get(14, 61, M_RECO);
  look::normal(c);
  c.read();
}

std::string confirmation(Console& c) {
  c.blankRow(18, 0);
  c.newLine();
  look::reverse(c);
  std::string GO_NOGO = c.wait("         ARE ALL FIELDS CORRECT  ( <Y> / <N> / <Q>uit ) ?    ");
  look::normal(c);
  return upper(GO_NOGO);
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
    Decimal M_RECO(t.reccount() + 1, 0, 11);
    std::string CH_MEMO(reg::kMemoWidth, ' ');
    Decimal M_AMT(1, reg::kAmtDecimals, reg::kAmtWidth);
    banner(c);

    amountScreen(c, M_AMT);
    if (M_AMT.isZero()) return;

    // An amount typed in its 10 positions fits the template's AMT; a register with a narrower
    // AMT refuses the wider ones with a message, so that nothing is ever stored mangled.
    for (;;) {
      depositForm(c, CH_DAT, M_AMT, CH_MEMO, M_RECO);
      if (t.fits(reg::AMT, M_AMT)) break;
      entryMessage(c, kMessageRow, 1, amountTooWide(t));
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
