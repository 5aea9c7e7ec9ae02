// A value of the runtime: character text (code page 437 bytes), number, logical or date.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "runtime/core/ascii.h"
#include "runtime/core/date.h"
#include "runtime/core/decimal.h"

namespace zx {

using Value = std::variant<std::string, Decimal, bool, Date>;

// A value read in place: text is a view of bytes held elsewhere (a record being read).
using ValueView = std::variant<std::string_view, Decimal, bool, Date>;

// The value itself, its text copied.
inline Value toValue(const ValueView& v) {
  if (const auto* text = std::get_if<std::string_view>(&v)) return std::string(*text);
  if (const auto* number = std::get_if<Decimal>(&v)) return *number;
  if (const auto* logical = std::get_if<bool>(&v)) return *logical;
  return std::get<Date>(v);
}

inline bool isText(const Value& v) {
  return std::holds_alternative<std::string>(v);
}
inline bool isNumber(const Value& v) {
  return std::holds_alternative<Decimal>(v);
}
inline bool isLogical(const Value& v) {
  return std::holds_alternative<bool>(v);
}

// String equality of the runtime: true when `right` is a prefix of `left`
// ("AB" = "A" is true, "" = "0" is false, "A" = "" is true).
bool textEquals(std::string_view left, std::string_view right);

// Trailing blanks removed.
std::string trimRight(std::string_view text);
// `text` cut or padded with blanks to exactly `width` bytes.
std::string padRight(std::string_view text, std::size_t width);
std::string padLeft(std::string_view text, std::size_t width);

}  // namespace zx
