// The small text tools of the bank's files and the report: case, blanks, digits, and what
// reaches the terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx::bank {

// Letters and digits only, in lower case: how header names and words are compared.
std::string lowerTrim(std::string_view s);
std::string lower(std::string_view s);
// Without blanks, tabs and line ends around it.
std::string_view trimmedView(std::string_view s);
std::string trim(std::string_view s);
// Without blanks and NULs after it and blanks before it (a register field's text).
std::string trimmed(std::string_view s);
inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
// Up to twelve digits and nothing else.
std::optional<std::int64_t> digitsOnly(std::string_view s);
// At most `max` bytes of UTF-8 text, cut on a character's start.
std::string shortened(const std::string& s, std::size_t max = 80);
// `s` widened to `width` with blanks, after it or (`right`) before it.
std::string pad(std::string s, std::size_t width, bool right = false);

// UTF-8 text with control characters shown as the PC shows them (as export writes them), so
// that no escape sequence from a bank's file reaches the terminal.
std::string visibleText(std::string_view utf8);

}  // namespace zx::bank
