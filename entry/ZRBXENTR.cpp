// ZRBXENTR: appends checks and charges one after another, each with the next check number and
// the last date proposed, until the check number 0.
#include "entry/entry.h"
#include "entry/entry_steps.h"

#include "register/conventions.h"
#include "register/register.h"
#include "screens/look.h"
#include "screens/prompts.h"
#include "screens/record_form.h"

namespace zx {

namespace {

// The row inside the form where refusals are shown; nothing else is drawn there.
constexpr int kMessageRow = 9;
// The check number typed: one position wider than NO, so that a number NO cannot hold can be
// typed and refused.
constexpr int kCheckNumberWidth = reg::kNoWidth + 1;

// The detail form. The leading blanks of its date label wipe out the " Enter <0> to EXIT " of
// the check number screen; " CHECK NO. " and the number stay on row 7.
const screens::RecordForm kDetailForm = {
    .date = {24, "                               DATE  ", 61},
    .recordNo = screens::Labelled{34, " FILE RECORD NO. ", 51},
    .hint = "Enter <RETURN>",
    .memoKeys = screens::MemoKeys::kTable,
};

void banner(Console& c) {
  look::banner(c, 2, 10, "       PERSONAL CHECK & CHARGES ENTRY ROUTINE      ");
}

void checkNumberScreen(Console& c, Decimal& M_NO) {
  screens::inReverse(c, [&] {
    c.say(7, 1, " CHECK NO. ");
    c.get(7, 12, M_NO);
    c.say(7, 30, " Enter <0> to EXIT ");
  });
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

  std::string CH_DAT = entry::openAtLastDate(rt);
  findLastCheck(t);

  for (;;) {
    c.clear();
    Decimal M_RECO = entry::nextRecordNumber(t);
    std::string CH_TO(reg::kCtoWidth, ' ');
    Decimal M_AMT = reg::amount(0);
    std::string CH_MEMO(reg::kMemoWidth, ' ');
    const Decimal proposal = (t.number(reg::NO) + Decimal::integer(1))
                                 .withFormat({.width = kCheckNumberWidth, .decimals = 0});
    Decimal M_NO = proposal;
    banner(c);

    for (;;) {
      checkNumberScreen(c, M_NO);
      if (M_NO.isZero()) return;
      if (t.fits(reg::NO, M_NO)) break;
      // The check number variable has one position more than the template's NO, so a
      // number NO cannot hold can be typed: it is refused rather than stored mangled.
      screens::message(c, kMessageRow, 1, reg::numberTooWide(t));
      M_NO = proposal;
    }
    c.blankRow(kMessageRow, 0);

    entry::editUntilItFits(c, t, kDetailForm,
                           {.CH_DAT = &CH_DAT,
                            .CH_TO = &CH_TO,
                            .M_AMT = &M_AMT,
                            .CH_MEMO = &CH_MEMO,
                            .M_RECO = &M_RECO},
                           kMessageRow, true);
    entry::appendRecord(t,
                        {.no = M_NO, .cto = CH_TO, .amt = M_AMT, .date = CH_DAT, .memo = CH_MEMO});
  }
}

}  // namespace zx
