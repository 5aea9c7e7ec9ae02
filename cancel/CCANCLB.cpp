// CCANCLB: browse-mode cancellation. Ten records at a time on one editable form (painted by
// SHOW10); the user sets CAN, corrects the other fields, and pages forward or back. A page is
// written back only when it is left with E, N or P.
#include "cancel/cancel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "register/register.h"
#include "runtime/core/value.h"
#include "screens/look.h"
#include "screens/prompts.h"

namespace zx {

namespace {

constexpr const char* kTitle = "  CHECK & DEPOSIT CANCELLATION/EDIT ROUTINE  -  BROWSE MODE  ";
constexpr const char* kStartQuestion =
    " AT WHAT FILE RECORD NUMBER DO YOU WISH TO START ? ( 0 TO EXIT )  ";
constexpr const char* kPatience = "     PLEASE BE PATIENT WHILE I INITIALIZE THE VARIABLES....   ";
constexpr const char* kEmptyRegister = " The register has no records. ";
constexpr const char* kActions = "<E>XIT/SAVE, <N>EXT-10, <P>REVIOUS-10, <Q>UIT/ABANDON ";
constexpr const char* kPgDnHint = " Then <PgDn> for Action ";

constexpr int kSlots = 10;
constexpr int kFirstLineRow = 8;  // line k is on row 7 + k
constexpr int kFlagCol = 78;

// The pictures of the numeric fields of a line.
constexpr std::string_view kRecoPicture = "9999";
constexpr std::string_view kNoPicture = "999999";
constexpr std::string_view kAmtPicture = "9999999.99";

// Each field of a line starts two columns after the end of the one before.
constexpr int kRecoCol = 1;
constexpr int kNoCol = kRecoCol + static_cast<int>(kRecoPicture.size()) + 2;
constexpr int kCtoCol = kNoCol + static_cast<int>(kNoPicture.size()) + 2;
constexpr int kMemoCol = kCtoCol + reg::kCtoWidth + 2;
constexpr int kDateCol = kMemoCol + reg::kMemoWidth + 2;
constexpr int kAmtCol = kDateCol + reg::kDateWidth + 2;
static_assert(kNoCol == 7 && kCtoCol == 15 && kMemoCol == 42 && kDateCol == 56 && kAmtCol == 66);

// One line of the form: the working copy of one record (stems mRECO, mNo, mCto ...).
struct Slot {
  Decimal mRECO = Decimal::integer(1, static_cast<int>(kRecoPicture.size()));
  Decimal mNo = Decimal::integer(0, reg::kNoWidth);
  std::string mCto = std::string(reg::kCtoWidth, ' ');
  std::string mMemo = std::string(reg::kMemoWidth, ' ');
  std::string mDate = std::string(reg::kDateWidth, ' ');
  Decimal mAmt = reg::amount(0);
  bool mCan = false;
};
using Slots = std::array<Slot, kSlots>;

void drawBanner(Console& c) {
  look::banner(c, 2, 10, kTitle);
  c.box(1, 5, 4, 75);
}

// SHOW10: paints the form and queues its fields: the action, the ten flags, then line by line.
void SHOW10(Console& c, std::string& ans, Slots& slot) {
  drawBanner(c);
  c.say(5, 0, kActions);
  c.get(5, 55, ans);
  c.say(5, 57, kPgDnHint);
  // The headings, each written over the end of the one before.
  c.say(7, 1, "REC#   ");
  c.say(7, 7, "  No     ");
  c.say(7, 15, "          TO             ");
  c.say(7, 40, "     MEMO     ");
  c.say(7, 56, "  DATE     ");
  c.say(7, 63, "     AMOUNT     ");
  c.say(7, 77, "CAN");
  for (int k = 0; k < kSlots; ++k) c.get(kFirstLineRow + k, kFlagCol, slot[k].mCan);
  for (int k = 0; k < kSlots; ++k) {
    const int row = kFirstLineRow + k;
    c.get(row, kRecoCol, slot[k].mRECO, kRecoPicture);
    c.get(row, kNoCol, slot[k].mNo, kNoPicture);
    c.get(row, kCtoCol, slot[k].mCto);
    c.get(row, kMemoCol, slot[k].mMemo);
    c.get(row, kDateCol, slot[k].mDate);
    c.get(row, kAmtCol, slot[k].mAmt, kAmtPicture);
  }
}

// Copies the records from the current one into the slots from `line` on, up to the end of the
// page or of the file.
void fill(Tables& t, Slots& slot, int& line) {
  while (line < kSlots + 1 && !t.eof()) {
    Slot& s = slot[line - 1];
    s.mRECO = Decimal::integer(t.recno(), static_cast<int>(kRecoPicture.size()));
    s.mNo = t.number(reg::NO);
    s.mCto = padRight(t.text(reg::CTO), reg::kCtoWidth);
    s.mMemo = padRight(t.text(reg::MEMO), reg::kMemoWidth);
    s.mDate = padRight(t.text(reg::DATE), reg::kDateWidth);
    s.mAmt = t.number(reg::AMT);
    s.mCan = t.logical(reg::CAN);
    ++line;
    t.skip(1);
  }
}

// Rewrites every record of the page from its slot, the texts in upper case. Starts ten records
// back from the position the fill left; slots past the end of the file are never written.
void writeBack(Tables& t, const Slots& slot) {
  t.skip(-kSlots);
  for (int line = 1; line <= kSlots && !t.eof(); ++line) {
    const Slot& s = slot[line - 1];
    t.replace({{reg::NO, s.mNo},
               {reg::CTO, upper(s.mCto)},
               {reg::MEMO, upper(s.mMemo)},
               {reg::DATE, upper(s.mDate)},
               {reg::AMT, s.mAmt},
               {reg::CAN, s.mCan}});
    t.skip(1);
  }
}

// The bell goes back on, and the form (which refers to this module's slots) is dropped, on
// every way out, a runtime error or QUIT included.
struct LeaveBrowse {
  Console& c;
  ~LeaveBrowse() {
    c.setFormat({});
    c.setBell(true);
  }
};

// The register is empty: there is no record to start from. Say so, write nothing.
void reportEmptyRegister(Console& c) {
  screens::reverseSay(c, 12, 10, kEmptyRegister);
  c.wait();
  c.clear();
}

}  // namespace

void CCANCLB(Runtime& rt) {
  Console& c = rt.console;
  Tables& t = rt.tables;

  c.clear();
  t.use(rt.DBF);
  LeaveBrowse leave{c};
  c.setBell(false);

  c.clear();
  drawBanner(c);
  const std::int64_t N = t.reccount();
  Decimal M_RECO = Decimal::integer(N);
  c.sayGet(10, 0, kStartQuestion, M_RECO);
  c.read();
  if (M_RECO.isZero()) {
    c.clear();
    return;
  }
  if (N == 0) {
    reportEmptyRegister(c);
    return;
  }

  const std::int64_t answer = M_RECO.withFormat({.width = M_RECO.width(), .decimals = 0}).units();
  std::int64_t target = answer > N - kSlots ? N - (kSlots - 1) : answer;
  t.go(std::max<std::int64_t>(target, 1));

  Slots slot;
  for (int number = 1; number <= kSlots; ++number) {
    screens::reverseSay(c, 16, 10, kPatience);
    slot[number - 1] = Slot{};
  }
  int line = 1;

  for (;;) {
    std::string ans = " ";
    fill(t, slot, line);
    c.setFormat([&] { SHOW10(c, ans, slot); });
    c.read();
    const std::string action = upper(ans);

    if (textEquals(action, "Q") || textEquals(action, "0")) {
      return;
    }
    if (textEquals(action, "E")) {
      writeBack(t, slot);
      c.clear();
      return;
    }
    if (textEquals(action, "N")) {
      writeBack(t, slot);
      c.clear();
      M_RECO = Decimal::integer(t.recno());
      if (t.recno() > N - kSlots) t.go(std::max<std::int64_t>(N - (kSlots - 1), 1));
      line = 1;
    } else if (textEquals(action, "P")) {
      writeBack(t, slot);
      c.clear();
      line = 1;
      t.skip(-2 * std::int64_t{kSlots});
    }
    // Any other action: the slots are kept as edited and the form is shown again.
  }
}

}  // namespace zx
