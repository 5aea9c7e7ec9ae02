// CDEPCANC: deposit cancellation. Offers the uncanceled deposits one at a time in record
// order, earliest first; each one confirmed gets CAN set at once.
#include "cancel/cancel.h"

#include <cstdint>
#include <string>

#include "register/register.h"
#include "runtime/core/value.h"
#include "screens/look.h"
#include "screens/prompts.h"
#include "screens/record_form.h"

namespace zx {

namespace {

constexpr const char* kTitle = "           DEPOSIT CANCELLATION ROUTINE           ";
constexpr const char* kEarliest = " The Earliest Uncanceled Deposit is:  ";
constexpr const char* kCancelThisOne = "        Cancel this one? (Y/N)        ";
constexpr const char* kAnyMore = "       Any more deposits to cancel? (Y/N)     ";
constexpr const char* kNoneLeft = "            No more uncanceled deposits             ";
constexpr const char* kBackToMenu =
    "         ( Press <SPACE-BAR> to return to the Main Menu. )            ";
// The search examines at most this many records.
constexpr std::int64_t kSearchLimit = 65535;

const screens::RecordForm kDepositForm = {
    .date = {53, " DATE  ", 60},
    .depositLine = "    **  DEPOSIT **                                    ",
    .recordNo = screens::Labelled{44, " FILE RECORD NO. ", 61},
};

// The copies of the deposit shown.
struct Shown {
  Decimal M_RECO;
  Decimal M_AMT;
  std::string CH_DAT;
  std::string CH_MEMO;
};

void drawBanner(Console& c) {
  look::banner(c, 1, 10, kTitle);
  c.box(0, 5, 3, 64);
}

void showDeposit(Console& c, Shown& shown) {
  screens::reverseSay(c, 4, 0, kEarliest);
  screens::showRecord(c, kDepositForm,
                      {.CH_DAT = &shown.CH_DAT,
                       .M_AMT = &shown.M_AMT,
                       .CH_MEMO = &shown.CH_MEMO,
                       .M_RECO = &shown.M_RECO});
}

bool yes(const std::string& ANSWER) {
  return textEquals(upper(ANSWER), "Y");
}

void reportNoneLeft(Console& c) {
  c.newLine();
  screens::inReverse(c, [&] {
    c.newLine();
    c.say(5, 0, kNoneLeft);
  });
  c.newLine(2);
  screens::reverseWait(c, kBackToMenu);
}

}  // namespace

void CDEPCANC(Runtime& rt) {
  Console& c = rt.console;
  Tables& t = rt.tables;
  Shown shown;

  t.use(rt.DBF);
  t.goTop();
  c.clear();
  for (;;) {
    drawBanner(c);
    // From the current record on; after a cancellation that is the deposit just canceled,
    // which no longer matches.
    const bool found =
        t.locate([&] { return reg::isDeposit(t) && reg::isOutstanding(t); }, kSearchLimit);
    if (!found) {
      reportNoneLeft(c);
      return;
    }

    shown.M_RECO = Decimal::integer(t.recno());
    shown.M_AMT = t.number(reg::AMT);
    shown.CH_DAT = padRight(t.text(reg::DATE), reg::kDateWidth);
    shown.CH_MEMO = padRight(t.text(reg::MEMO), reg::kMemoWidth);
    showDeposit(c, shown);
    c.clearFrom(17, 0);
    if (!yes(screens::waitBelow(c, kCancelThisOne))) return;
    t.replace({{reg::CAN, true}});

    if (!yes(screens::waitBelow(c, kAnyMore))) return;
    c.clear();
  }
}

}  // namespace zx
