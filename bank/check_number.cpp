/*
 * Reads a check number from a field of its own or from a description. checkInText only finds the
 * digits after a check word and leaves the range to checkNumber, so both accept the same numbers.
 */
#include "bank/check_number.h"

#include <cctype>
#include <string>

#include "bank/text.h"

namespace zx::bank {

std::optional<std::int64_t> checkNumber(std::string_view text) {
  std::string s = trim(text);
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  auto v = digitsOnly(s);
  if (!v || *v < 1 || *v > 999999) return std::nullopt;
  return v;
}

std::optional<std::int64_t> checkInText(std::string_view text) {
  const std::string t = lower(text);
  for (std::string_view word : {"cheque", "check", "chk"}) {
    // A rejected occurrence does not end the search: in "paycheck check 1042" the first is part of
    // a longer word, and the second gives 1042.
    for (std::size_t at = t.find(word); at != std::string::npos; at = t.find(word, at + 1)) {
      if (at > 0 && std::isalnum(static_cast<unsigned char>(t[at - 1]))) continue;
      std::size_t i = at + word.size();
      auto skip = [&](std::string_view s) {
        if (t.compare(i, s.size(), s) == 0) i += s.size();
      };
      while (i < t.size() && t[i] == ' ') ++i;
      skip("no.");
      skip("number");
      skip("nr.");
      while (i < t.size() && (t[i] == ' ' || t[i] == '#')) ++i;
      std::size_t e = i;
      while (e < t.size() && isDigit(t[e])) ++e;
      // Digits that run into a letter are no number: "check 12th" does not give 12.
      if (e == i || (e < t.size() && std::isalnum(static_cast<unsigned char>(t[e])))) continue;
      if (auto n = checkNumber(t.substr(i, e - i))) return n;
    }
  }
  return std::nullopt;
}

}  // namespace zx::bank
