// CCANCLI: individual-mode cancellation. The user types a check number from the bank
// statement; the check is found through the check-number index, shown, and canceled on Y.
#include "cancel/cancel.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "register/register.h"
#include "runtime/core/value.h"
#include "screens/look.h"
#include "screens/prompts.h"
#include "screens/record_form.h"

namespace zx {

namespace {

constexpr const char* kTitle = "    CHECK CANCELLATION ROUTINE  -  INDIVIDUAL MODE     ";
constexpr const char* kIndexing =
    "           Please be patient, I am indexing the check register   ";
constexpr const char* kIndexingWhy =
    "                to make this cancellation routine go faster.     ";
constexpr const char* kReindexing =
    "           Please be patient, I am REINDEXing the check register   ";
constexpr const char* kReindexingWhy =
    "                to make this cancellation routine go faster.       ";
constexpr const char* kNumberQuestion = " ENTER CANCELLED CHECK NO. ( 0 to exit )  ";
constexpr const char* kSorry = "   Sorry, Check No. ";
constexpr const char* kCannotBeFound = " cannot be found.  ";
constexpr const char* kAlreadyCanceled = " has already been canceled.  ";
constexpr const char* kContinueNotFound =
    "                   ( Press <SPACE-BAR> to Continue )              ";
constexpr const char* kContinueCanceled =
    "                    ( Press <SPACE-BAR> to continue )             ";
constexpr const char* kIsThisTheOne = "    Is this the one ?   (Y/N) ";
constexpr std::string_view kCheckPicture = "999999";

const screens::RecordForm kRecordForm = {
    .number = screens::Labelled{1, "  CHECK/CHARGE NO. ", 20},
    .date = {31, "                       DATE  ", 60},
    .recordNo = screens::Labelled{44, " FILE RECORD NO. ", 61},
};

// The copies of the record shown. They live as long as the module, because the display-only
// fields stay queued until the next screen clear.
struct Shown {
  Decimal M_NO;
  std::string CH_DAT;
  std::string CH_TO;
  Decimal M_AMT;
  std::string CH_MEMO;
  Decimal M_RECO;
};

void drawBanner(Console& c) {
  c.clear();
  look::banner(c, 2, 10, kTitle);
  c.box(1, 5, 4, 69);
}

// The numeric value of a typed answer: its leading number after blanks (an optional sign,
// digits, an optional point and decimals); no number at all is 0. A number too large to hold
// stands for one no check carries, with its sign kept.
Decimal leadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const std::size_t from = i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      digits = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return Decimal::integer(0);
  const std::string_view number = text.substr(from, i - from);
  if (std::optional<Decimal> d = Decimal::parse(number)) return *d;
  constexpr std::int64_t kCeiling = 999'999'999'999'999;
  return Decimal::integer(number[0] == '-' ? -kCeiling : kCeiling);
}

// First entry: builds the index file; later entries rebuild it. An index file that the runtime
// refuses as damaged is built afresh over it: it only ever holds what the register says.
void prepareIndex(Runtime& rt, const std::string& NDX) {
  Console& c = rt.console;
  Tables& t = rt.tables;
  drawBanner(c);
  const bool exists = t.file(NDX);
  c.newLine(4);
  c.say(8, 0, exists ? kReindexing : kIndexing);
  c.newLine();
  c.say(9, 0, exists ? kReindexingWhy : kIndexingWhy);
  c.newLine(2);
  // The lines are meant to be read while a large register is indexed: show them now.
  c.refresh();
  if (exists) {
    t.use(rt.DBF);
    // A file of that name keyed on another field would rebuild on that field: build it anew.
    if (t.openIndex(NDX) && t.indexKey() == reg::NO) {
      t.reindex();
      return;
    }
  }
  t.use(rt.DBF);
  t.indexOn(reg::NO, NDX);
}

void copyRecord(const Tables& t, Shown& shown) {
  shown.M_RECO = Decimal::integer(t.recno());
  shown.CH_TO = padRight(t.text(reg::CTO), reg::kCtoWidth);
  shown.M_AMT = t.number(reg::AMT);
  shown.CH_DAT = padRight(t.text(reg::DATE), reg::kDateWidth);
  shown.CH_MEMO = padRight(t.text(reg::MEMO), reg::kMemoWidth);
  shown.M_NO = t.number(reg::NO);
}

// The record in a box, its values as display-only fields.
void showRecord(Console& c, Shown& shown) {
  screens::showRecord(c, kRecordForm,
                      {.M_NO = &shown.M_NO,
                       .CH_DAT = &shown.CH_DAT,
                       .CH_TO = &shown.CH_TO,
                       .M_AMT = &shown.M_AMT,
                       .CH_MEMO = &shown.CH_MEMO,
                       .M_RECO = &shown.M_RECO});
}

// "Sorry, Check No. <number>" and what follows it, on `row` in the reverse pair.
void sorry(Console& c, int row, Decimal& C_CAN, std::string_view what) {
  screens::inReverse(c, [&] {
    c.say(row, 0, kSorry);
    c.get(row, 21, C_CAN, kCheckPicture);
    c.say(row, 28, what);
  });
}

void showNotFound(Console& c, Decimal& C_CAN) {
  c.clear();
  sorry(c, 8, C_CAN, kCannotBeFound);
  c.newLine(2);
  c.wait(kContinueNotFound);
}

void offerForCancel(Runtime& rt, Shown& shown) {
  Console& c = rt.console;
  Tables& t = rt.tables;
  copyRecord(t, shown);
  c.clearFrom(5, 0);
  showRecord(c, shown);
  c.clearFrom(17, 0);
  c.newLine();
  const std::string ANSWER = c.wait(kIsThisTheOne);
  c.newLine();
  if (textEquals(upper(ANSWER), "Y")) t.replace({{reg::CAN, true}});
}

void showAlreadyCanceled(Runtime& rt, Decimal& C_CAN, Shown& shown) {
  Console& c = rt.console;
  c.clear();
  sorry(c, 4, C_CAN, kAlreadyCanceled);
  copyRecord(rt.tables, shown);
  showRecord(c, shown);
  c.newLine(3);
  screens::inReverse(c, [&] {
    c.wait(kContinueCanceled);
    c.newLine();
  });
}

}  // namespace

void CCANCLI(Runtime& rt) {
  Console& c = rt.console;
  Tables& t = rt.tables;
  const std::string NDX = reg::checkIndexName(rt.DBF);
  prepareIndex(rt, NDX);

  Decimal C_CAN;
  Shown shown;
  for (;;) {
    drawBanner(c);
    c.newLine(3);
    const Decimal value = leadingNumber(c.accept(kNumberQuestion));
    if (value.isZero()) {
      c.clear();
      return;
    }
    if (value.isNegative()) continue;

    t.setIndex(NDX);
    C_CAN = value;
    t.seek(C_CAN);
    c.newLine(2);
    if (t.eof() || t.bof()) {
      showNotFound(c, C_CAN);
    } else if (!t.logical(reg::CAN)) {
      offerForCancel(rt, shown);
    } else {
      showAlreadyCanceled(rt, C_CAN, shown);
    }
  }
}

}  // namespace zx
