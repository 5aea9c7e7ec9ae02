// The memo key of a record as every command reads it: the journal's accounts, the QIF
// categories and the chart's series all come from one reading of MEMO.
#pragma once

#include <cstddef>
#include <string_view>

#include "register/conventions.h"

namespace zx::cli {

// A MEMO's slot: the character of a one-character memo (blanks and zero bytes around it
// allowed), or kOwnMemo for a memo of the user's own. Stored text of Register::forEachStored.
inline constexpr std::size_t kOwnMemo = 256;
std::size_t memoSlot(std::string_view memo);
// The memo key of a slot, as reg::memoKey reads it (either case); nullptr for a character that
// is no key and for kOwnMemo.
const reg::MemoKey* slotKey(std::size_t slot);

}  // namespace zx::cli
