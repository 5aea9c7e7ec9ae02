// The register's conventions for the people who fill it in: the memo key table and the refusals
// of a number the register cannot hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/tables/tables.h"

namespace zx::reg {

// The memo key table: the legend of the purpose codes, one line per screen row, shown under
// the forms where MEMO is typed. A guide only: MEMO takes any text.
inline constexpr std::array<std::string_view, 7> kMemoKeyTable = {
    "KEY for MEMO/PURPOSE of Check ",
    "A - MORTGAGE PAYMENT     B - BANK CHARGES     C - CAR EXP., etc.",
    "D - DUES & PUBLICATIONS  F - FOOD STORE, etc. I - INSURANCE     ",
    "L - LEGAL EXPENSES       P - CREDIT CARD PYTS U - UTILITIES     ",
    "M - MOTORCYCLE EXP, etc. T - TELEPHONE        X - TAXES         ",
    "H - HOUSEHOLD EXP, etc.  Z - MEDICAL, etc.    $ - CASH ADV.     ",
    "For Other Items - Make a Notation....  ",
};

// The keys of that table as the books of other programs name them: what each one pays, or the
// account of the user's own it moves money to (a credit card paid, cash drawn).
struct MemoKey {
  enum Kind { kExpense, kLiability, kAsset };
  char key;
  Kind kind;
  std::string_view name;
};
inline constexpr std::array<MemoKey, 15> kMemoKeys = {{
    {'A', MemoKey::kExpense, "mortgage"},
    {'B', MemoKey::kExpense, "bank charges"},
    {'C', MemoKey::kExpense, "car"},
    {'D', MemoKey::kExpense, "dues and publications"},
    {'F', MemoKey::kExpense, "food"},
    {'I', MemoKey::kExpense, "insurance"},
    {'L', MemoKey::kExpense, "legal"},
    {'P', MemoKey::kLiability, "credit card"},
    {'U', MemoKey::kExpense, "utilities"},
    {'M', MemoKey::kExpense, "motorcycle"},
    {'T', MemoKey::kExpense, "telephone"},
    {'X', MemoKey::kExpense, "taxes"},
    {'H', MemoKey::kExpense, "household"},
    {'Z', MemoKey::kExpense, "medical"},
    {'$', MemoKey::kAsset, "cash"},
}};
// The key a MEMO holds: one character of the table, either case, blanks around it allowed;
// nullptr for a memo of the user's own.
const MemoKey* memoKey(std::string_view memo);

// The kinds of record, by the check number NO, for every reader of the register (the table
// layer's passes test the same with the field tests of register.h): NO = 0 a deposit, NO > 0 a
// check, NO < 0 a negative number, which the balance inquiry and `statement` leave out and the
// activity report and `export` take as a charge.
enum class RecordKind { kDeposit, kCheck, kNegativeNumber };
constexpr RecordKind recordKind(std::int64_t no) {
  return no == 0 ? RecordKind::kDeposit : no > 0 ? RecordKind::kCheck : RecordKind::kNegativeNumber;
}
// Checks and charges take money out; deposits bring it in.
constexpr bool takesMoneyOut(RecordKind kind) {
  return kind != RecordKind::kDeposit;
}

// The refusals of a check number NO, or an amount AMT, of the open register cannot hold. They
// name that register's own limits: a register may have narrower fields than the template's.
std::string numberTooWide(const Tables& t);  // "... (at most 6 positions) "
// "Amount too large ... (at most 9999999.99) ", or for a negative amount "... too small ...
// (at least -999999.99) ".
std::string amountTooWide(const Tables& t, const Decimal& amount);

}  // namespace zx::reg
