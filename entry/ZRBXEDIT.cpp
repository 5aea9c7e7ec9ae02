// ZRBXEDIT: corrects any register record chosen by its record number, all six fields on one
// form, written back however the form ends; the record number 0 leaves.
#include "entry/entry.h"
#include "entry/entry_steps.h"

#include "register/conventions.h"
#include "register/register.h"
#include "screens/look.h"
#include "screens/prompts.h"
#include "screens/record_form.h"

namespace zx {

namespace {

constexpr int kMessageRow = 6;
constexpr int kFormMessageRow = 9;

const screens::RecordForm kCorrectionForm = {
    .number = screens::Labelled{1, " CHECK/DEPOSIT NO. ", 20},
    .date = {31, "                       DATE  ", 60},
    .canceled = screens::Labelled{47, " CANCELED (T/F) ? ", 66},
    .memoKeys = screens::MemoKeys::kTableTrimmed,
};

void banner(Console& c) {
  look::banner(c, 1, 10, "  PERSONAL CHECK REGISTER DATA CORRECTION/EDITING ROUTINE   ");
}

void recordNumberQuestion(Console& c, Decimal& M_RECO) {
  screens::inReverse(
      c, [&] { c.sayGet(4, 0, "FILE RECORD NUMBER OF CHECK/DEPOSIT ? (0 to EXIT) ", M_RECO); });
  c.read();
}

// A record number the register does not have would end the program with a runtime error in
// GOTO; the user is told the valid range and asked again instead.
std::string outOfRange(std::int64_t count) {
  if (count == 0) return " The register has no records yet: enter 0 to EXIT ";
  return " Record number out of range (1 to " + std::to_string(count) + ") ";
}

}  // namespace

void ZRBXEDIT(Runtime& rt) {
  auto& t = rt.tables;
  auto& c = rt.console;

  t.use(rt.DBF);
  for (;;) {
    c.clear();
    c.newLine();
    Decimal M_RECO = Decimal::integer(t.reccount());  // RECCOUNT(): a whole number
    banner(c);

    for (;;) {
      recordNumberQuestion(c, M_RECO);
      if (M_RECO.isZero()) {
        c.clear();
        return;
      }
      if (M_RECO.sign() > 0 && M_RECO.units() <= t.reccount()) break;
      screens::message(c, kMessageRow, 0, outOfRange(t.reccount()));
      M_RECO = Decimal::fromUnits(t.reccount(), {.width = 10, .decimals = 0});
    }
    c.blankRow(kMessageRow, 0);

    t.go(M_RECO.units());
    Decimal M_NO = t.number(reg::NO);
    std::string CH_DAT = padRight(t.text(reg::DATE), reg::kDateWidth);
    std::string CH_TO = padRight(t.text(reg::CTO), reg::kCtoWidth);
    Decimal M_AMT = t.number(reg::AMT);
    std::string CH_MEMO = padRight(t.text(reg::MEMO), reg::kMemoWidth);
    bool M_CAN = t.logical(reg::CAN);

    // The variables have their fields' widths, so a typed value fits; checked all the same so
    // that nothing is ever stored mangled.
    entry::editUntilItFits(c, t, kCorrectionForm,
                           {.M_NO = &M_NO,
                            .CH_DAT = &CH_DAT,
                            .CH_TO = &CH_TO,
                            .M_AMT = &M_AMT,
                            .CH_MEMO = &CH_MEMO,
                            .M_CAN = &M_CAN},
                           kFormMessageRow, true);
    entry::replaceRecord(
        t, {.no = M_NO, .cto = CH_TO, .amt = M_AMT, .date = CH_DAT, .can = M_CAN, .memo = CH_MEMO});
  }
}

}  // namespace zx
