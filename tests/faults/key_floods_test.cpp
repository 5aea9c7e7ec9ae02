// Whatever a keyboard can send, through the entry forms: a flood of keys, text pasted longer
// than a field, control characters and code page 437 letters in every kind of field. Nothing
// crashes, and every record stored holds what the form showed (payee and memo in upper case),
// in the shape of its field: never a control character, never a mangled date or amount.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <cctype>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "tests/support/harness.h"

namespace zx::test {
namespace {

using End = Harness::End;

constexpr std::string_view kDetailForm = "Enter <RETURN>";

// Every stored byte is a character (code page 437 has no control characters in a table).
bool printableText(const std::string& s) {
  for (unsigned char ch : s)
    if (ch < 32 || ch == 127) return false;
  return true;
}

// The shape of each field of a record the entry forms stored.
void expectWellFormed(const Rec& r) {
  SCOPED_TRACE(::testing::PrintToString(r));
  EXPECT_TRUE(printableText(r.cto));
  EXPECT_TRUE(printableText(r.memo));
  EXPECT_EQ(r.cto, upper(r.cto));
  EXPECT_EQ(r.memo, upper(r.memo));
  EXPECT_LE(r.cto.size(), 25u);
  EXPECT_LE(r.memo.size(), 12u);
  // As typed through 99/99/99: digits or blanks around the slashes (trailing blanks trimmed).
  const std::string date = r.date.empty() ? r.date : padRight(r.date, 8);
  for (std::size_t i = 0; i < date.size(); ++i)
    EXPECT_TRUE(i == 2 || i == 5
                    ? date[i] == '/'
                    : date[i] == ' ' || std::isdigit(static_cast<unsigned char>(date[i])))
        << r.date;
  // An amount: digits, a point and two decimals, perhaps a sign.
  const std::size_t point = r.amt.find('.');
  EXPECT_TRUE(point != std::string::npos && point + 3 == r.amt.size()) << r.amt;
  EXPECT_EQ(r.amt.find_first_not_of("-0123456789."), std::string::npos) << r.amt;
  EXPECT_GE(r.no, -99999);
  EXPECT_LE(r.no, 999999);
}

// The keys a keyboard sends, the dangerous ones well represented; no Esc (the terminate
// question is tested elsewhere) so that a flood runs its whole length.
int randomKey(std::mt19937& rng) {
  static const std::vector<int> special = {
      key::kEnter, key::kUp,    key::kDown,  key::kLeft,  key::kRight, key::kHome,
      key::kEnd,   key::kPgUp,  key::kPgDn,  key::kIns,   key::kDel,   key::kBackspace,
      key::kTab,   key::kCtrlW, key::kCtrlA, key::kCtrlD, key::kCtrlE, key::kCtrlX,
      key::kCtrlV, key::kCtrlG, key::kCtrlP, key::kCtrlC, 127,         0,
      1,           2,           10,          11,          12,          31};
  switch (rng() % 4) {
    case 0:
      return special[rng() % special.size()];
    case 1:
      return int(rng() % 256);  // any byte: code page 437 letters, symbols, controls
    default:
      return " 0123456789.-/+*abcXYZ$"[rng() % 23];
  }
}

TEST(KeyFlood, EntryFormsStoreOnlyWellFormedRecords) {
  for (auto* module : {&ZRBXENTR, &CDEPOSIT}) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      Harness h;
      h.makeRegister("CHECKS.DBF", {check(101, "GROCER", "12.50", "03/05/24", "F")});
      std::mt19937 rng(seed);
      for (int i = 0; i < 3000; ++i) h.press(randomKey(rng));
      // The module is entered again each time the flood leaves it, until the keys run out.
      End end = End::kReturned;
      while (end == End::kReturned && !h.term.exhausted()) end = h.runModule(*module, "CHECKS");
      EXPECT_TRUE(end == End::kReturned || end == End::kExhausted) << int(end);
      std::vector<Rec> stored = h.readRegister("CHECKS.DBF");
      ASSERT_GE(stored.size(), 1u);
      EXPECT_EQ(stored[0], check(101, "GROCER", "12.50", "03/05/24", "F"));
      for (const Rec& r : stored) expectWellFormed(r);
    }
  }
}

struct FieldCase {
  const char* name;
  std::vector<int> payee;                 // keys typed into PAY TO (then Enter)
  std::vector<int> memo;                  // keys typed into MEMO (then PgDn)
  std::string cto;                        // as stored
  std::optional<std::string> storedMemo;  // as stored, when the case decides it
  bool amountAsTyped = true;              // the 9.99 typed after the payee reached its field
};
void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<int> keys(std::string_view s) {
  return {s.begin(), s.end()};
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Fields : public ::testing::TestWithParam<FieldCase> {};

// The check form: number, date, then the case's payee and memo; the stored record holds
// exactly what the form showed.
TEST_P(Fields, StoredAsShownNeverMangled) {
  const FieldCase& fc = GetParam();
  Harness h;
  h.makeRegister("CHECKS.DBF", {});
  h.type("321");
  h.enter();
  h.type("010224");
  for (int k : fc.payee) h.press(k);
  h.enter();
  h.type("9.99");
  h.enter();
  for (int k : fc.memo) h.press(k);
  h.press(key::kPgDn);
  h.type("0");
  h.enter();
  ASSERT_EQ(h.runModule(ZRBXENTR, "CHECKS"), End::kReturned);

  // The form as it was when PgDn ended it.
  int last = -1;
  for (std::size_t i = 0; i < h.waits(); ++i)
    if (h.waitScreen(i).rowText(14).find(kDetailForm) != std::string::npos) last = int(i);
  ASSERT_GE(last, 0);
  const Screen& form = h.waitScreen(std::size_t(last));
  std::vector<Rec> stored = h.readRegister("CHECKS.DBF");
  ASSERT_EQ(stored.size(), 1u);
  expectWellFormed(stored[0]);
  EXPECT_EQ(stored[0].cto, fc.cto);
  if (fc.storedMemo) {
    EXPECT_EQ(stored[0].memo, *fc.storedMemo);
  }
  EXPECT_EQ(stored[0].cto, upper(trimRight(form.text(10, 10, 25))));
  EXPECT_EQ(stored[0].memo, upper(trimRight(form.text(14, 10, 12))));
  EXPECT_EQ(stored[0].date, "01/02/24");
  if (fc.amountAsTyped) {
    EXPECT_EQ(stored[0].amt, "9.99");
  }
  EXPECT_EQ(*Decimal::parse(stored[0].amt), *Decimal::parse(trimRight(form.text(10, 60, 10))));
}

const std::string kLong = "PASTED TEXT FAR LONGER THAN THE TWENTY-FIVE POSITIONS OF THE FIELD";

INSTANTIATE_TEST_SUITE_P(
    Keyboard, Fields,
    ::testing::Values(
        FieldCase{"Plain", keys("acme"), keys("h"), "ACME", "H"},
        // A paste fills the field; the rest goes on into the next fields as typing does,
        // where the amount refuses letters: what the form shows is what is stored.
        FieldCase{"PastedPayeeLongerThanField", keys("acme hardware and lumber supply company"),
                  keys("h"), "ACME HARDWARE AND LUMBER", std::nullopt, false},
        FieldCase{"PastedMemoLongerThanField", keys("acme"), keys("household expenses of march"),
                  "ACME", "HOUSEHOLD EX"},
        // Control characters without an editing meaning leave the text alone.
        FieldCase{"ControlCharactersIgnored",
                  keys("a") + std::vector<int>{0, 11, 12, 14, 15, 17, 28, 29, 30, 31} + keys("b"),
                  std::vector<int>{0, 15, 28} + keys("z"), "AB", "Z"},
        // Code page 437 letters are text like any other, stored as their 437 bytes (upper
        // case, like UPPER(), changes a to z and the letters whose capital the code page has).
        FieldCase{"CodePage437Letters", std::vector<int>{'j', 'o', 's', 0x82},
                  std::vector<int>{0xA4}, std::string("JOS") + char(0x90),
                  std::string(1, char(0xA5))}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace zx::test
