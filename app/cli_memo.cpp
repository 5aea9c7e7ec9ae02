/*
 * Gives each memo a slot number, its single character's byte or kOwnMemo for other text, so that
 * slotKey finds the memo key by index.
 */
#include "app/cli_memo.h"

#include <array>

#include "app/cli_utf8.h"

namespace zx::cli {

std::size_t memoSlot(std::string_view memo) {
  const std::string_view text = trimmed(memo);
  if (text.size() != 1) return kOwnMemo;
  if (memo.find('\0') != std::string_view::npos) {  // trimmed() drops zero bytes, memoKey not
    const reg::MemoKey* key = reg::memoKey(memo);
    return key ? std::uint8_t(key->key) : kOwnMemo;
  }
  // The cast keeps bytes above 127 at 128 to 255 instead of a huge index.
  return std::uint8_t(text[0]);
}

const reg::MemoKey* slotKey(std::size_t slot) {
  static const std::array<const reg::MemoKey*, kOwnMemo + 1> keys = [] {
    std::array<const reg::MemoKey*, kOwnMemo + 1> k{};
    // The last slot, kOwnMemo, is not filled and stays null.
    for (std::size_t c = 0; c < kOwnMemo; ++c) {
      const char ch = char(c);
      k[c] = reg::memoKey(std::string_view(&ch, 1));
    }
    return k;
  }();
  return slot <= kOwnMemo ? keys[slot] : nullptr;
}

}  // namespace zx::cli
