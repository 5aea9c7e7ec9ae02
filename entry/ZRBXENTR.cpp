// ZRBXENTR: appends checks and charges one after another, each with the next check number and
// the last date proposed, until the check number 0. Also owns the memo key table.
#include "entry/entry.h"

#include <algorithm>
#include <string>

#include "register/conventions.h"
#include "register/register.h"

namespace zx {

void memoKeyTable(Console& c, bool trailingBlank) {
  look::reverse(c);
  c.say(17, 0, trailingBlank ? "KEY for MEMO/PURPOSE of Check " : "KEY for MEMO/PURPOSE of Check");
  c.say(18, 0, "A - MORTGAGE PAYMENT     B - BANK CHARGES     C - CAR EXP., etc.");
  c.say(19, 0, "D - DUES & PUBLICATIONS  F - FOOD STORE, etc. I - INSURANCE     ");
  c.say(20, 0, "L - LEGAL EXPENSES       P - CREDIT CARD PYTS U - UTILITIES     ");
  c.say(21, 0, "M - MOTORCYCLE EXP, etc. T - TELEPHONE        X - TAXES         ");
  c.say(22, 0, "H - HOUSEHOLD EXP, etc.  Z - MEDICAL, etc.    $ - CASH ADV.     ");
  c.say(23, 0, "For Other Items - Make a Notation....  ");
}

void entryMessage(Console& c, int row, int col, std::string_view text) {
  look::normal(c);
  c.blankRow(row, col);
  look::reverse(c);
  c.say(row, col, text);
  look::normal(c);
}

std::string numberTooWide(const Tables& t) {
  return " Check number too large for the register (at most " +
         std::to_string(t.fieldWidth(reg::NO)) + " positions) ";
}

std::string amountTooWide(const Tables& t) {
  const int width = t.fieldWidth(reg::AMT), decimals = t.fieldDecimals(reg::AMT);
  std::string largest(std::max(1, decimals ? width - decimals - 1 : width), '9');
  if (decimals) largest += "." + std::string(decimals, '9');
  return " Amount too large for the register (at most " + largest + ") ";
}

namespace {

// The row inside the form where refusals are shown; nothing else is drawn there.
constexpr int kMessageRow = 9;

void banner(Console& c) {
  look::banner(c, 2, 10, "       PERSONAL CHECK & CHARGES ENTRY ROUTINE      ");
}

void checkNumberScreen(Console& c, Decimal& M_NO) {
  look::reverse(c);
  c.say(7, 1, " CHECK NO. ");
  c.get(7, 12, M_NO);
  c.say(7, 30, " Enter <0> to EXIT ");
  look::normal(c);
  c.read();
}

void detailForm(Console& c, std::string& CH_DAT, std::string& CH_TO, Decimal& M_AMT,
                std::string& CH_MEMO, Decimal& M_RECO) {
  look::reverse(c);
  c.box(5, 0, 16, 79);
  look::normal(c);
  c.say(7, 24, "                               DATE  ");
  c.get(7, 61, CH_DAT, "99/99/99");
  c.say(10, 1, " PAY TO  ");
  c.get(10, 10, CH_TO);
  c.say(10, 52, "AMOUNT $");
  c.get(10, 60, M_AMT);
  c.say(14, 1, "    MEMO ");
  c.get(14, 10, CH_MEMO);
  c.say(14, 34, " FILE RECORD NO. ");
  c.get(14, 51, M_RECO);
  c.say(14, 64, "Enter <RETURN>");
  memoKeyTable(c);
  look::normal(c);
  c.read();
}

// Steps back from the last record over the deposits written by deposit entry, stopping on the
// last other record or on record 1; only the deposits since the last check are read.
void findLastCheck(Tables& t) {
  while (reg::isEnteredDeposit(t) && t.recno() != 1) t.skip(-1);
}

}  // namespace

void ZRBXENTR(Runtime& rt) {
  auto& t = rt.tables;
  auto& c = rt.console;

  t.use(rt.DBF);
  t.goBottom();
  std::string CH_DAT = padRight(t.text(reg::DATE), reg::kDateWidth);
  findLastCheck(t);

  for (;;) {
    c.clear();
    Decimal M_RECO(t.reccount() + 1, 0, 11);
    std::string CH_TO(reg::kCtoWidth, ' ');
    Decimal M_AMT(0, reg::kAmtDecimals, reg::kAmtWidth);
    std::string CH_MEMO(reg::kMemoWidth, ' ');
    const Decimal proposal = (t.number(reg::NO) + Decimal::integer(1)).withFormat(7, 0);
    Decimal M_NO = proposal;
    banner(c);

    for (;;) {
      checkNumberScreen(c, M_NO);
      if (M_NO.isZero()) return;
      if (t.fits(reg::NO, M_NO)) break;
      // The check number variable has one position more than the template's NO, so a
      // number NO cannot hold can be typed: it is refused rather than stored mangled.
      entryMessage(c, kMessageRow, 1, numberTooWide(t));
      M_NO = proposal;
    }
    c.blankRow(kMessageRow, 0);

    for (;;) {
      c.setBell(false);
      detailForm(c, CH_DAT, CH_TO, M_AMT, CH_MEMO, M_RECO);
      c.setBell(true);
      if (t.fits(reg::AMT, M_AMT)) break;
      entryMessage(c, kMessageRow, 1, amountTooWide(t));
    }

    // APPEND BLANK and REPLACE in one write: a kill leaves the whole entry or none.
    t.append({{reg::NO, M_NO},
              {reg::CTO, upper(CH_TO)},
              {reg::AMT, M_AMT},
              {reg::DATE, CH_DAT},
              {reg::CAN, false},
              {reg::MEMO, upper(CH_MEMO)}});
  }
}

}  // namespace zx
