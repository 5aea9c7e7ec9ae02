/*
 * Small text helpers, most of them byte-wise, that share no state and depend only on their
 * arguments. The case, blank and digit tools look at single bytes, while shortened and visibleText
 * keep UTF-8 sequences whole. trimmedView points into the caller's characters and must not outlive
 * them; trim returns an owned copy of the same range.
 */
#include "bank/text.h"

#include <algorithm>
#include <cctype>

#include "runtime/core/codepage.h"

namespace zx::bank {

std::string lowerTrim(std::string_view s) {
  std::string out;
  // The cast matters: isalnum and tolower are undefined for the negative values a byte from 0x80
  // up can have. "Check No." gives "checkno".
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmedView(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string trim(std::string_view s) {
  return std::string(trimmedView(s));
}

std::optional<std::int64_t> digitsOnly(std::string_view s) {
  // Twelve digits stay below 10^12, so v cannot overflow. Empty text is no number, not 0.
  if (s.empty() || s.size() > 12) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (!isDigit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

std::string shortened(const std::string& s, std::size_t max) {
  if (s.size() <= max) return s;
  // Steps back over continuation bytes (10xxxxxx): with max 4, a three-byte character starting at
  // byte 3 is dropped whole.
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut) + "...";
}

std::string pad(std::string s, std::size_t width, bool right) {
  if (s.size() >= width) return s;
  return right ? std::string(width - s.size(), ' ') + s : s + std::string(width - s.size(), ' ');
}

std::string visibleText(std::string_view s) {
  // Printable ASCII (a statement's cells nearly always) is kept as it is.
  if (std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
    return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0, n = 1; i < s.size(); i += n) {
    const auto b = static_cast<unsigned char>(s[i]);
    // CSI arrives as the two bytes C2 9B, so C1 controls are tested on the decoded character, not
    // on b.
    const std::optional<char32_t> ch = firstUtf8(s.substr(i), n);
    if (b < 0x20 || b == 0x7F)
      appendUtf8(out, b == 0 ? char32_t(0x2400) : cp437ToUnicode(b));
    else if (!ch || (*ch >= 0x80 && *ch < 0xA0))
      appendUtf8(out, 0xFFFD);  // no character, or a C1 control (such as CSI)
    else
      out.append(s.substr(i, n));
  }
  return out;
}

}  // namespace zx::bank
