/*
 * Reads a bank's amount text into signed integer cents, without floating point. readAmount first
 * tries plainAmount, a short path for the plain form; failing that it strips parentheses, gives
 * the span from the first digit to the last to amountNumber, and checks the signs and words left
 * on either side. amountNumber decides which mark is the decimal one and which are thousands. Text
 * outside the grammar gives nullopt, not a partial value.
 */
#include "bank/amount.h"

#include <set>
#include <string>
#include <vector>

#include "bank/text.h"

namespace zx::bank {

namespace {

bool amountSeparator(std::string_view s, std::size_t i, std::size_t& len) {
  // The multi-byte entries are the UTF-8 no-break, narrow no-break and thin spaces, so the caller
  // must step by len, not by one.
  static const std::string_view seps[] = {".",           ",", "'", " ", "\xC2\xA0", "\xE2\x80\xAF",
                                          "\xE2\x80\x89"};
  for (std::string_view sep : seps)
    if (s.substr(i, sep.size()) == sep) return len = sep.size(), true;
  return false;
}

// Whether every mark of `seps` is one thousands mark between groups of three after 1-3 digits.
bool thousandsGroups(const std::vector<std::string>& groups, const std::vector<std::string>& seps) {
  // "1.234" passes, while "0.234" and "1234.567" do not, and so amountNumber takes their last
  // group as a long decimal fraction. The caller's groups hold one entry more than seps, which
  // keeps groups[i + 1] in range.
  if (groups[0].empty() || groups[0].size() > 3 || groups[0][0] == '0') return false;
  for (std::size_t i = 0; i < seps.size(); ++i)
    if (seps[i] != seps[0] || groups[i + 1].size() != 3) return false;
  return true;
}

// The digits with their thousands marks and one decimal mark: "1,234.56", "1.234,5", "12".
std::optional<Amount> amountNumber(std::string_view s, bool* subCent) {
  // Each separator opens a new group, so there is one group more than separators; the first is
  // empty in ".50".
  std::vector<std::string> groups{""};
  std::vector<std::string> seps;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t len = 0;
    if (isDigit(s[i])) {
      groups.back() += s[i++];
    } else if (amountSeparator(s, i, len)) {
      seps.emplace_back(s.substr(i, len));
      groups.emplace_back();
      i += len;
    } else {
      return std::nullopt;
    }
  }
  Amount a;
  std::string fraction;
  // More decimals than cents (OFX 2 files, credit unions: "-64.2000", "3262.81000"): a decimal
  // fraction unless the last group reads as thousands ("1.234").
  const bool longFraction = !seps.empty() && (seps.back() == "." || seps.back() == ",") &&
                            groups.back().size() >= 3 && !thousandsGroups(groups, seps);
  // In "1,234.56" the two digits after the point make it the decimal mark, leaving 1 and 234 as
  // thousands groups. In "3262.81000" the point is decimal too, since 3262 is too long for a
  // leading thousands group.
  if (!seps.empty() && (seps.back() == "." || seps.back() == ",") &&
      (groups.back().size() == 1 || groups.back().size() == 2 || longFraction)) {
    a.mark = seps.back()[0];
    fraction = groups.back();
    groups.pop_back();
    seps.pop_back();
    if (groups.size() == 1 && groups[0].empty()) groups[0].assign(1, '0');  // ".50"
  }
  std::string digits = groups[0];
  if (digits.empty()) return std::nullopt;
  for (std::size_t i = 0; i < seps.size(); ++i) {
    // Thousands: one mark throughout, not the decimal mark, groups of three after 1-3 digits.
    if (seps[i] != seps[0] || (a.mark && seps[i][0] == a.mark) || groups[i + 1].size() != 3 ||
        groups[0].size() > 3 || groups[0][0] == '0')
      return std::nullopt;
    digits += groups[i + 1];
  }
  // A point or comma used for thousands leaves the other as the decimal mark: "1.234" gives 123400
  // cents and the mark ','. CsvReader can then refuse a later "1,234.56" in the same file.
  if (!a.mark && !seps.empty() && (seps[0] == "." || seps[0] == ","))
    a.mark = seps[0] == "." ? ',' : '.';
  // Thirteen digits and two of cents make fifteen at most, which std::int64_t holds.
  if (digits.size() > 13) return std::nullopt;
  if (fraction.size() > 2) {
    // "64.2000" is cut to the fraction "20"; "64.2050" has a 5 past the cents and is refused, not
    // rounded.
    if (fraction.find_first_not_of('0', 2) != std::string::npos) {
      if (subCent) *subCent = true;
      return std::nullopt;
    }
    fraction.resize(2);
  }
  while (fraction.size() < 2) fraction += '0';
  for (char c : digits + fraction) a.cents = a.cents * 10 + (c - '0');
  return a;
}

// The codes are in lower case, so the word must be lowered before the call.
bool isCurrency(const std::string& word) {
  static const std::set<std::string> codes = {
      "usd", "eur", "gbp", "cad", "aud", "nzd", "chf", "jpy", "sek", "nok", "dkk",
      "pln", "czk", "huf", "mxn", "brl", "inr", "zar", "sgd", "hkd", "cny", "ils",
      "try", "krw", "kr",  "$",   "us$", "ca$", "c$",  "a$",  "au$", "nz$", "hk$",
      "s$",  "r$",  "fr",  "€",   "£",   "¥",   "₹",   "sfr", "chf."};
  return codes.count(word) > 0;
}

// The plain form "-1234.56" (what most banks' files hold), read without the general grammar's
// strings: as the grammar reads it.
std::optional<Amount> plainAmount(std::string_view t) {
  const bool negative = !t.empty() && t[0] == '-';
  if (negative) t.remove_prefix(1);
  // After the minus, 4 to 16 characters mean 1 to 13 digits before the point, the same limit
  // amountNumber keeps. A nullopt here only means that the text is not of the plain form; the
  // general grammar then decides.
  if (t.size() < 4 || t.size() > 16 || t[t.size() - 3] != '.') return std::nullopt;
  std::int64_t v = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i == t.size() - 3) continue;
    if (!isDigit(t[i])) return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  return Amount{negative ? -v : v, '.'};
}

}  // namespace

std::optional<Amount> readAmount(std::string_view text, bool* subCent) {
  // Cleared first, so that a true left from an earlier call does not describe this text.
  if (subCent) *subCent = false;
  if (auto plain = plainAmount(trimmedView(text))) return plain;
  std::string t = trim(text);
  // Parentheses count as a sign, so "(-45.10)" has two and is refused below instead of turning
  // positive.
  int signs = 0;
  bool negative = false;
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')')
    negative = true, ++signs, t = trim(std::string_view(t).substr(1, t.size() - 2));
  std::size_t first = t.find_first_of("0123456789"), last = t.find_last_of("0123456789");
  if (first == std::string::npos) return std::nullopt;
  if (first > 0 && (t[first - 1] == '.' || t[first - 1] == ',')) --first;  // ".50"
  bool fractionOfCent = false;
  auto number = amountNumber(std::string_view(t).substr(first, last - first + 1), &fractionOfCent);
  // A fraction of a cent is held back until the text around the digits has passed, so subCent is
  // set only for what is otherwise an amount. Until then number may be empty and must not be
  // dereferenced.
  if (!number && !fractionOfCent) return std::nullopt;
  // Around the digits: at most one sign, one currency sign or code, one DR/CR-like word.
  int currencies = 0, words = 0;
  // Takes one side of the digits apart, updating the sign and the counts, and returns false at a
  // word it does not know. Words like DR and CR are accepted after the digits only: "47.35 DR" is
  // -4735 cents, "DR 47.35" is refused.
  auto tokens = [&](std::string_view side, bool after) {
    std::size_t i = 0;
    while (i < side.size()) {
      if (side[i] == ' ') {
        ++i;
      } else if (side[i] == '-' || side[i] == '+') {
        negative ^= side[i] == '-';
        ++signs, ++i;
      } else if (side.substr(i, 3) == "\xE2\x88\x92") {  // the minus sign of typesetting
        negative = !negative;
        ++signs, i += 3;
      } else {
        std::size_t e = i;
        while (e < side.size() && side[e] != ' ' && side[e] != '-' && side[e] != '+' &&
               !(e > i && isDigit(side[e])))
          ++e;
        const std::string word = lower(side.substr(i, e - i));
        i = e;
        if (isCurrency(word)) {
          ++currencies;
        } else if (after && (word == "dr" || word == "debit" || word == "s")) {
          negative = true, ++words;
        } else if (after && (word == "cr" || word == "credit" || word == "h")) {
          ++words;
        } else {
          return false;
        }
      }
    }
    return true;
  };
  if (!tokens(std::string_view(t).substr(0, first), false) ||
      !tokens(std::string_view(t).substr(last + 1), true))
    return std::nullopt;
  // A DR or CR word states the side as a sign does, so they share one limit: "-47.35 DR" is
  // refused. So is "$12 USD", with two currencies.
  if (signs + words > 1 || currencies > 1) return std::nullopt;
  if (fractionOfCent) {
    if (subCent) *subCent = true;
    return std::nullopt;
  }
  if (negative) number->cents = -number->cents;
  return number;
}

std::optional<std::int64_t> parseAmount(std::string_view text) {
  auto a = readAmount(text);
  if (!a) return std::nullopt;
  return a->cents;
}

}  // namespace zx::bank
