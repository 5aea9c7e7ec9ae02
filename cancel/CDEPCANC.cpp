// CDEPCANC: deposit cancellation. Offers the uncanceled deposits one at a time in record
// order, earliest first; each one confirmed gets CAN set at once.
#include "cancel/cancel.h"

#include <cstdint>
#include <string>

#include "register/conventions.h"
#include "register/register.h"
#include "runtime/value.h"

namespace zx {

namespace {

constexpr const char* kTitle = "           DEPOSIT CANCELLATION ROUTINE           ";
constexpr const char* kEarliest = " The Earliest Uncanceled Deposit is:  ";
constexpr const char* kDepositLine = "    **  DEPOSIT **                                    ";
constexpr const char* kCancelThisOne = "        Cancel this one? (Y/N)        ";
constexpr const char* kAnyMore = "       Any more deposits to cancel? (Y/N)     ";
constexpr const char* kNoneLeft = "            No more uncanceled deposits             ";
constexpr const char* kBackToMenu =
    "         ( Press <SPACE-BAR> to return to the Main Menu. )            ";
// The search examines at most this many records.
constexpr std::int64_t kSearchLimit = 65535;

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
  look::reverse(c);
  c.say(4, 0, kEarliest);
  c.box(5, 0, 16, 79);
  c.say(7, 53, " DATE  ");
  c.get(7, 60, shown.CH_DAT, "99/99/99");
  c.say(10, 1, kDepositLine);
  c.say(10, 52, "AMOUNT $");
  c.get(10, 60, shown.M_AMT);
  c.say(14, 1, "    MEMO ");
  c.get(14, 10, shown.CH_MEMO);
  c.say(14, 44, " FILE RECORD NO. ");
  c.get(14, 61, shown.M_RECO);
}

bool yes(const std::string& ANSWER) {
  return textEquals(upper(ANSWER), "Y");
}

void reportNoneLeft(Console& c) {
  c.newLine();
  look::reverse(c);
  c.newLine();
  c.say(5, 0, kNoneLeft);
  look::normal(c);
  c.newLine(2);
  look::reverse(c);
  c.wait(kBackToMenu);
  look::normal(c);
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
    look::normal(c);
    c.clearFrom(17, 0);
    c.newLine();
    look::reverse(c);
    std::string ANSWER = c.wait(kCancelThisOne);
    look::normal(c);
    if (!yes(ANSWER)) return;
    t.replace({{reg::CAN, true}});

    c.newLine();
    look::reverse(c);
    ANSWER = c.wait(kAnyMore);
    look::normal(c);
    if (!yes(ANSWER)) return;
    c.clear();
  }
}

}  // namespace zx
