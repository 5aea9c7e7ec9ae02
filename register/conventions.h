// The register's conventions for the people who fill it in: the memo key table and the refusals
// of a number the register cannot hold.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "runtime/tables.h"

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

// The refusals of a check number NO, or an amount AMT, of the open register cannot hold. They
// name that register's own limits: a register may have narrower fields than the template's.
std::string numberTooWide(const Tables& t);  // "... (at most 6 positions) "
// "Amount too large ... (at most 9999999.99) ", or for a negative amount "... too small ...
// (at least -999999.99) ".
std::string amountTooWide(const Tables& t, const Decimal& amount);

}  // namespace zx::reg
