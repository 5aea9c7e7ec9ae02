// Entry and correction: checks and charges, deposits, and fixing any record.
#pragma once

#include <string>
#include <string_view>

#include "runtime/runtime.h"

namespace zx {

void ZRBXENTR(Runtime& rt);
void CDEPOSIT(Runtime& rt);
void ZRBXEDIT(Runtime& rt);

// The memo key table: the legend of purpose codes on rows 17 to 23 from column 0, drawn in the
// reverse pair (the pair stays set). The correction form shows its first row without the
// trailing blank (`trailingBlank` false).
void memoKeyTable(Console& c, bool trailingBlank = true);

// A refusal the user must see before answering again: `text` at row,col in the reverse pair,
// the rest of the row blanked; the normal pair is set afterwards.
void entryMessage(Console& c, int row, int col, std::string_view text);
// The refusals of a check number NO, or an amount AMT, of the open register cannot hold. They
// name that register's own limits: a register may have narrower fields than the template's.
std::string numberTooWide(const Tables& t);  // "... (at most 6 positions) "
std::string amountTooWide(const Tables& t);  // "... (at most 9999999.99) "

}  // namespace zx
