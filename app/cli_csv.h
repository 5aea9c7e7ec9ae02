// CSV fields as the commands write them: RFC 4180's quoting, and the guard against text a
// spreadsheet would run as a formula.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/core/swar.h"

namespace zx::cli {

// RFC 4180: a field with a comma, a quote or a line break is quoted, quotes doubled.
inline bool needsQuotes(const char* b, const char* e) {
  constexpr std::uint64_t ones = swar::kOnes, high = swar::kHigh;
  auto hasByte = [&](std::uint64_t w, char c) {
    const std::uint64_t x = w ^ (std::uint64_t(std::uint8_t(c)) * ones);
    return ((x - ones) & ~x & high) != 0;
  };
  for (; e - b >= 8; b += 8) {
    std::uint64_t w;
    std::memcpy(&w, b, 8);
    if (hasByte(w, ',') || hasByte(w, '"') || hasByte(w, '\r') || hasByte(w, '\n')) break;
  }
  for (; b < e; ++b)
    if (*b == ',' || *b == '"' || *b == '\r' || *b == '\n') return true;
  return false;
}

// Text a spreadsheet would take for a formula (OWASP's list of leading characters).
inline bool formulaLead(char c) {
  // '=', '+', '-', '@', TAB and CR, all between 1 and 64: one bit each in a word, one byte less.
  constexpr std::uint64_t kLeads = std::uint64_t(1) << ('=' - 1) | std::uint64_t(1) << ('+' - 1) |
                                   std::uint64_t(1) << ('-' - 1) | std::uint64_t(1) << ('@' - 1) |
                                   std::uint64_t(1) << ('\t' - 1) | std::uint64_t(1) << ('\r' - 1);
  const unsigned at = unsigned(std::uint8_t(c)) - 1;  // a zero byte wraps far above 64
  return at < 64 && (kLeads >> at & 1) != 0;
}

// A UTF-8 text field: an apostrophe before text a spreadsheet would run (it shows the text
// behind it and runs nothing), quoted when it must be.
inline void appendCsvText(std::string& out, std::string_view text) {
  std::string field;
  if (!text.empty() && formulaLead(text[0])) field = "'";
  field += text;
  if (!needsQuotes(field.data(), field.data() + field.size())) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace zx::cli
