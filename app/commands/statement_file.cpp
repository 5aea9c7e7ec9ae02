/*
 * Turns a bank's downloaded statement, OFX or CSV, into items carrying a day, signed cents, a
 * description, a check number and an id. The bytes are loaded and made UTF-8, then the start of
 * the text decides the format. OFX goes through a tag scanner, the choice of one account and a
 * per-transaction reader; CSV goes through a row splitter, a search for the header and one date
 * order settled for the whole file before an item is read. Problems with dates and amounts are
 * gathered and thrown together. Earlier answers on accounts, columns and date order come from an
 * optional memory object.
 */
#include "app/commands/statement_file.h"

#include <csv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>

#include "runtime/core/ascii.h"
#include "runtime/core/codepage.h"
#include "runtime/core/fnv1a.h"

namespace zx::cmd {

namespace {

namespace fs = std::filesystem;

// Drops everything but letters and digits, so "Posting Date", "posting-date" and "POSTINGDATE"
// compare equal as "postingdate". Names compared with the result must be spelled in that form.
std::string lowerTrim(std::string_view s) {
  std::string out;
  for (char c : s)
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Works byte by byte, so the length stays the same. The cast matters: tolower is undefined for a
// negative char, which a byte of a multi-byte character can be.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The result points into the caller's text and lives no longer than it. Text of blanks alone gives
// an empty view.
std::string_view trimmedView(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string trim(std::string_view s) {
  return std::string(trimmedView(s));
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Twelve digits at most, so the sum below cannot overflow. Leading zeros are accepted: "00001042"
// gives 1042. Empty text is no number, not zero.
std::optional<std::int64_t> digitsOnly(std::string_view s) {
  if (s.empty() || s.size() > 12) return std::nullopt;
  std::int64_t v = 0;
  for (char c : s) {
    if (!isDigit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A check number the register could hold: 1 to 999999.
std::optional<std::int64_t> checkNumber(std::string_view text) {
  std::string s = trim(text);
  // One leading '#' is dropped, so "#1042" is 1042 while "##1042" is refused by digitsOnly.
  if (!s.empty() && s[0] == '#') s.erase(0, 1);
  auto v = digitsOnly(s);
  // A check column filled with "0" or "000000" counts as no number, which lets the callers go on
  // to look in the description.
  if (!v || *v < 1 || *v > 999999) return std::nullopt;
  return v;
}

// "CHECK 1042", "CHK #1042", "Check No. 1042", "CHEQUE 1042" in a description.
std::optional<std::int64_t> checkInText(std::string_view text) {
  const std::string t = lower(text);
  // The words are tried one after the other over the whole text, so a usable number after "cheque"
  // wins over one after "check", wherever each stands.
  for (std::string_view word : {"cheque", "check", "chk"}) {
    for (std::size_t at = t.find(word); at != std::string::npos; at = t.find(word, at + 1)) {
      // The word must not be the tail of a longer one: "paycheck 1042" names no check.
      if (at > 0 && std::isalnum(static_cast<unsigned char>(t[at - 1]))) continue;
      std::size_t i = at + word.size();
      // Here i may equal the text's length; compare accepts that position and simply finds no
      // match, so a text ending in "check" needs no special case.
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
      // The digits must end there as well. "checking" has none, and "check 1042a" is a reference
      // of another kind; both send the search on to the next place.
      if (e == i || (e < t.size() && std::isalnum(static_cast<unsigned char>(t[e])))) continue;
      // A number out of range, such as "check 12345678", does not end the search; a later mention
      // can still give one.
      if (auto n = checkNumber(t.substr(i, e - i))) return n;
    }
  }
  return std::nullopt;
}

// Prints each problem on its own, then throws with their count. It does not return, and callers
// rely on that: the code after a call assumes the condition it reported is false.
[[noreturn]] void badInput(const std::string& file, const std::vector<std::string>& problems) {
  for (const std::string& p : problems) cli::message(p);
  throw cli::Failure(file + ": " + std::to_string(problems.size()) +
                     " problem(s) in the statement file; nothing written");
}

// ---- the file's bytes and their characters ----

std::string statementBytes(const fs::path& path) {
  const std::string name = path.string();
  // Non-blocking, so that a FIFO is refused rather than waited on.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw cli::Trouble(name + ": cannot be read (" + std::strerror(errno) + ")");
  // Closes the descriptor on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    throw cli::Trouble(name + ": cannot be read (" + std::strerror(errno) + ")");
  // The check is made on the open descriptor, so it holds for the very file that is read, even if
  // the path is replaced meanwhile.
  if (!S_ISREG(st.st_mode)) throw cli::Failure(name + ": not a regular file, not a statement");
  const std::string tooBig = name + ": larger than " + std::to_string(kStatementMaxBytes >> 20) +
                             " MiB, more than a statement holds";
  // Checked before the buffer is allocated, so a huge file costs no memory.
  if (std::uint64_t(st.st_size) > kStatementMaxBytes) throw cli::Failure(tooBig);
  // One byte more than the size: a file of 1000 bytes gets 1001, so the read that finds the end
  // still has room and the buffer need not be doubled.
  std::string bytes(std::size_t(st.st_size) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    // The buffer must grow before the next read: a read with no room left returns 0, which would
    // pass for the end of the file and cut the statement short.
    if (have == bytes.size()) {
      if (bytes.size() > kStatementMaxBytes) throw cli::Failure(tooBig);  // it grew meanwhile
      bytes.resize(bytes.size() * 2);
    }
    ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    // A signal interrupted the read before any byte came; it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw cli::Trouble(name + ": cannot be read (" + std::strerror(errno) + ")");
    if (n == 0) break;
    have += std::size_t(n);
  }
  // The buffer may be larger than the limit, so a file that grew during the reading is measured
  // once more by what was really read.
  if (have > kStatementMaxBytes) throw cli::Failure(tooBig);
  bytes.resize(have);
  return bytes;
}

// The bytes 0x80 to 0x9F go through the table, indexed by b - 0x80; the others equal their code
// point, so 0xE4 becomes U+00E4. Table entries of 0xFFFD are bytes without a character. No input
// fails.
std::string fromWindows1252(std::string_view s) {
  static const char16_t high[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  for (char ch : s) {
    const auto b = static_cast<unsigned char>(ch);
    appendUtf8(out, b >= 0x80 && b < 0xA0 ? char32_t(high[b - 0x80]) : char32_t(b));
  }
  return out;
}

// The text as UTF-8: as it is when it is valid UTF-8, else read as Windows-1252 (what banks'
// downloads that are not UTF-8 are written in), with a warning.
std::string asUtf8(std::string_view bytes, const std::string& file,
                   std::vector<std::string>& warnings) {
  // The byte order mark goes first; left in, it would become part of the first header cell or of
  // the first OFX line.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // ASCII is passed eight bytes at a time; the first byte past it starts a character.
  std::size_t ascii = 0;
  for (std::uint64_t w; ascii + 8 <= bytes.size(); ascii += 8) {
    std::memcpy(&w, bytes.data() + ascii, 8);
    // The mask tests the top bit of all eight bytes at once, so the byte order of the machine does
    // not matter. The last bytes, fewer than eight, are left to validUtf8.
    if (w & 0x8080808080808080ull) break;
  }
  if (validUtf8(bytes.substr(ascii))) return std::string(bytes);
  warnings.push_back(file + ": not UTF-8 text; read as Windows-1252");
  return fromWindows1252(bytes);
}

// At most `max` bytes of UTF-8 text, cut on a character's start.
std::string shortened(const std::string& s, std::size_t max = 80) {
  if (s.size() <= max) return s;
  // The limit counts bytes, not characters, and the "..." comes on top of it. If byte 80 is the
  // middle of a character, the cut moves back to that character's first byte and drops the
  // character whole.
  std::size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut) + "...";
}

// ---- amounts ----

struct Amount {
  // Signed: money leaving the account is negative. Whole cents keep comparisons exact.
  std::int64_t cents = 0;
  char mark = 0;  // the decimal mark the text shows ('.' or ','), 0 when it shows none
};

// On a match `len` is the mark's length in bytes, one for "." but two or three for the special
// blanks; the caller must advance by it. Without a match `len` is left alone.
bool amountSeparator(std::string_view s, std::size_t i, std::size_t& len) {
  static const std::string_view seps[] = {".",           ",", "'", " ", "\xC2\xA0", "\xE2\x80\xAF",
                                          "\xE2\x80\x89"};
  for (std::string_view sep : seps)
    if (s.substr(i, sep.size()) == sep) return len = sep.size(), true;
  return false;
}

// The digits with their thousands marks and one decimal mark: "1,234.56", "1.234,5", "12".
std::optional<Amount> amountNumber(std::string_view s) {
  // There is always one more group than there are marks: seps[i] stands between groups[i] and
  // groups[i + 1]. The code below relies on it, also when it takes a group and a mark away
  // together.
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
  // The last mark is the decimal one when one or two digits follow it. "1,50" is 1.50, whereas
  // "1,500" has three and is read as 1500.00; "1.234,5" is 1234.50.
  if (!seps.empty() && (seps.back() == "." || seps.back() == ",") &&
      (groups.back().size() == 1 || groups.back().size() == 2)) {
    a.mark = seps.back()[0];
    fraction = groups.back();
    groups.pop_back();
    seps.pop_back();
    if (groups.size() == 1 && groups[0].empty()) groups[0] = "0";  // ".50"
  }
  std::string digits = groups[0];
  // Text starting with a mark that is not the decimal one, such as ",500", has no first group and
  // is refused.
  if (digits.empty()) return std::nullopt;
  for (std::size_t i = 0; i < seps.size(); ++i) {
    // Thousands: one mark throughout, not the decimal mark, groups of three after 1-3 digits.
    if (seps[i] != seps[0] || (a.mark && seps[i][0] == a.mark) || groups[i + 1].size() != 3 ||
        groups[0].size() > 3 || groups[0][0] == '0')
      return std::nullopt;
    digits += groups[i + 1];
  }
  // A thousands mark alone tells the decimal mark too: "1,234" implies '.', and "1.234" implies
  // ','. CsvReader uses this to find a file that mixes both styles. Blanks and apostrophes imply
  // nothing.
  if (!a.mark && !seps.empty() && (seps[0] == "." || seps[0] == ","))
    a.mark = seps[0] == "." ? ',' : '.';
  // Thirteen digits and two of fraction make at most fifteen, well inside 64 bits, so the sum
  // below cannot overflow.
  if (digits.size() > 13) return std::nullopt;
  while (fraction.size() < 2) fraction += '0';
  // The fraction has been filled up to two digits, so the digits simply run on: "12" is read as
  // 1200 cents and "1.5" as 150.
  for (char c : digits + fraction) a.cents = a.cents * 10 + (c - '0');
  return a;
}

// Expects the word in lower case already; "USD" as such is not found.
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
  // At least "1.23" and at most thirteen digits before the point, the same limit as the general
  // grammar's. ".50" is too short and is left to that grammar.
  if (t.size() < 4 || t.size() > 16 || t[t.size() - 3] != '.') return std::nullopt;
  std::int64_t v = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // The point itself is skipped, so "-1234.56" adds up to 123456 and comes out as -123456. A
    // second point, as in "1.234.56", is no digit and ends the attempt.
    if (i == t.size() - 3) continue;
    if (!isDigit(t[i])) return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  return Amount{negative ? -v : v, '.'};
}

// Tries the plain form first, then takes the text apart: brackets, the stretch from the first
// digit to the last, and the words on either side. "USD 1,234.56 DR" has the sides "USD " and "
// DR" and gives -123456. Anything not recognized makes the whole text no amount.
std::optional<Amount> readAmount(std::string_view text) {
  if (auto plain = plainAmount(trimmedView(text))) return plain;
  std::string t = trim(text);
  int signs = 0;
  bool negative = false;
  // Brackets count as a sign, so "(5.00)" is -500 while "(-5.00)" carries two signs and is refused
  // below.
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')')
    negative = true, ++signs, t = trim(std::string_view(t).substr(1, t.size() - 2));
  std::size_t first = t.find_first_of("0123456789"), last = t.find_last_of("0123456789");
  if (first == std::string::npos) return std::nullopt;
  // Without this step back the mark would be taken for a word before the number and the amount
  // refused.
  if (first > 0 && (t[first - 1] == '.' || t[first - 1] == ',')) --first;  // ".50"
  auto number = amountNumber(std::string_view(t).substr(first, last - first + 1));
  if (!number) return std::nullopt;
  // Around the digits: at most one sign, one currency sign or code, one DR/CR-like word.
  int currencies = 0, words = 0;
  // Reads one side of the number and is false at the first word it does not know. The debit and
  // credit words are taken only after the digits, so `after` must be true for the right side
  // alone.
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
        // The character here is neither a blank nor a sign, so the word has at least one byte and
        // the loop always moves on.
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
  // Two marks of direction could contradict each other, so "-5.00 DR" is refused rather than
  // guessed at. "5.00-" and "5.00 DR" both have one and give -500.
  if (signs + words > 1 || currencies > 1) return std::nullopt;
  if (negative) number->cents = -number->cents;
  return number;
}

// ---- dates ----

enum Order { kMdy, kDmy, kYmd, kOrders };
// In the order of the enum, which indexes it. The names serve the option, the messages and the
// remembered answer alike, so a changed name would no longer match an answer remembered before.
const char* const kOrderNames[kOrders] = {"mdy", "dmy", "ymd"};

// The day the text names in each order (nullopt where it is no date in that order).
// "05 Nov 2024", "5-Nov-24", "Nov 5, 2024", "05. Dez. 2024": one day, whatever the order.
std::optional<cli::Day> withMonthName(const std::string& t) {
  static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug",
                                       "sep", "oct", "nov", "dec", "mai", "okt", "dez", "mrz"};
  // Runs parallel to `months`: "mai" is at index 12 in both and gives 5. A name added to one needs
  // its number in the other, and the loop's limit of 16 must follow.
  static const int monthOf[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 5, 10, 12, 3};
  std::vector<std::string> tokens{""};
  for (char c : t) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      tokens.back() += char(std::tolower(static_cast<unsigned char>(c)));
    else if (c == ' ' || c == '-' || c == '.' || c == ',' || c == '/')
      tokens.emplace_back();
    else
      return std::nullopt;
  }
  // A period and a blank in a row leave an empty token: "05. Dez. 2024" splits into "05", "",
  // "dez", "", "2024". With those gone, exactly three must remain.
  std::erase(tokens, std::string());
  if (tokens.size() != 3) return std::nullopt;
  int month = 0, day = 0, year = -1;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& k = tokens[i];
    if (std::isalpha(static_cast<unsigned char>(k[0]))) {
      // Three letters decide, so "Nov", "November" and "novem" are the same month.
      for (int m = 0; m < 16 && k.size() >= 3; ++m)
        if (k.compare(0, 3, months[m]) == 0) month = monthOf[m];
      // The month may stand first or second, not third; the last token is kept for the year.
      if (!month || i == 2) return std::nullopt;
      continue;
    }
    const bool number = std::all_of(k.begin(), k.end(), isDigit);
    // Two or four digits in the last place are the year; elsewhere a number has at most two digits
    // and is the day. "2024 Nov 05" is therefore refused.
    const bool isYear = i == 2 && (k.size() == 2 || k.size() == 4);
    if (!number || (!isYear && k.size() > 2)) return std::nullopt;
    if (isYear)
      year = k.size() == 2 ? cli::century(std::stoi(k)) : std::stoi(k);
    else
      day = std::stoi(k);
  }
  // Zero or -1 means that part did not turn up: "Nov Dec 2024" names two months and no day and
  // ends here.
  if (!month || !day || year < 0 || !cli::validDate(year, month, day)) return std::nullopt;
  return cli::dayNumber(year, month, day);
}

// The two forms of ten characters banks write most, "2024-11-05" and "11/05/2024", read as
// datesOf below reads them, without its allocations; false for any other text.
bool tenCharacterDate(std::string_view t, std::array<std::optional<cli::Day>, kOrders>& out) {
  // True means the form was recognized, not that a day was found: "2024-13-45" returns true with
  // `out` left empty, and the caller looks no further.
  if (t.size() != 10) return false;
  auto separator = [&](std::size_t at) { return t[at] == '/' || t[at] == '-' || t[at] == '.'; };
  auto digits = [&](std::size_t at, std::size_t n, int& v) {
    v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (!isDigit(t[i])) return false;
      v = v * 10 + (t[i] - '0');
    }
    return true;
  };
  // An order in which the numbers are no valid day keeps its nullopt: "25/11/2024" fills day-first
  // and leaves month-first empty.
  auto set = [&](Order o, int y, int m, int d) {
    if (cli::validDate(y, m, d)) out[o] = cli::dayNumber(y, m, d);
  };
  int a = 0, b = 0, c = 0;
  // The second separator must repeat the first; "2024-11/05" is no date here, nor in the general
  // reading.
  if (separator(4) && t[7] == t[4] && digits(0, 4, a) && digits(5, 2, b) && digits(8, 2, c)) {
    set(kYmd, a, b, c);
    return true;
  }
  if (separator(2) && t[5] == t[2] && digits(0, 2, a) && digits(3, 2, b) && digits(6, 4, c)) {
    set(kMdy, c, a, b);
    set(kDmy, c, b, a);
    return true;
  }
  return false;
}

// The result has one entry per order, and an empty one means the text is no date in that order.
// Callers narrow down the file's order from these, so ambiguous text must keep both readings:
// "11/05/2024" gives November 5 month-first and 11 May day-first.
std::array<std::optional<cli::Day>, kOrders> datesOf(std::string_view text) {
  std::array<std::optional<cli::Day>, kOrders> out;
  if (tenCharacterDate(text, out)) return out;
  std::string t = trim(text);
  // A named month leaves nothing to choose, so all orders get the same day and such a date rules
  // none of them out.
  if (auto day = withMonthName(t)) {
    out.fill(day);
    return out;
  }
  std::size_t cut = t.find_first_of(" T");
  // The shortest date, such as "1/5/24", has six characters; a blank or T before that cannot
  // follow a whole date.
  if (cut != std::string::npos && cut >= 6) t.resize(cut);  // a time after the date
  std::vector<std::string> parts{""};
  char sep = 0;
  for (char c : t) {
    if (isDigit(c)) {
      parts.back() += c;
    } else if (c == '/' || c == '-' || c == '.') {
      // Mixed separators or a fourth part make it no date at all; `out` is still empty at this
      // point.
      if ((sep && c != sep) || parts.size() == 3) return out;
      sep = c;
      parts.emplace_back();
    } else {
      return out;
    }
  }
  auto set = [&](Order o, int y, int m, int d) {
    if (cli::validDate(y, m, d)) out[o] = cli::dayNumber(y, m, d);
  };
  auto num = [](const std::string& s) { return std::stoi(s); };
  // Eight digits in a row are read year first alone: "20241105" is November 5, 2024.
  if (parts.size() == 1 && t.size() == 8) {
    set(kYmd, num(t.substr(0, 4)), num(t.substr(4, 2)), num(t.substr(6, 2)));
    return out;
  }
  if (parts.size() != 3) return out;
  // The limit of four digits also keeps stoi from overflowing and throwing.
  for (const std::string& p : parts)
    if (p.empty() || p.size() > 4) return out;
  // A four-digit first part can be nothing but the year, so the other two orders stay empty.
  if (parts[0].size() == 4) {
    if (parts[1].size() <= 2 && parts[2].size() <= 2)
      set(kYmd, num(parts[0]), num(parts[1]), num(parts[2]));
    return out;
  }
  if (parts[0].size() > 2 || parts[1].size() > 2) return out;
  int y = num(parts[2]);
  // Two digits go through cli::century and four are taken as they are; a year of one or three
  // digits is refused.
  if (parts[2].size() == 2)
    y = cli::century(y);
  else if (parts[2].size() != 4)
    return out;
  set(kMdy, y, num(parts[0]), num(parts[1]));
  set(kDmy, y, num(parts[1]), num(parts[0]));
  return out;
}

// "date-order" etc. as given on the command line; nullopt for none.
std::optional<Order> orderOption(const std::string& text) {
  // Empty text means the option was not given, which is different from a wrong one. The comparison
  // is exact, so "DMY" is refused.
  if (text.empty()) return std::nullopt;
  for (int o = 0; o < kOrders; ++o)
    if (text == kOrderNames[o]) return Order(o);
  throw cli::UsageError("--date-order takes dmy, mdy or ymd");
}

// A date as the file writes it, with its line, so that a message can point to it.
struct DatedText {
  std::size_t line;
  std::string text;
};

// One order for every date of the file: the only one they all fit, else the one given or
// remembered; a file that fits none, or more than one with nothing to choose by, is refused.
std::optional<Order> fileOrder(const std::vector<DatedText>& dates, std::optional<Order> chosen,
                               std::optional<Order> remembered, const std::string& file,
                               std::vector<std::string>& problems) {
  const std::string at = file + ": line ";
  // An order given by the user is checked, not questioned: each date that does not fit becomes a
  // problem. The order is returned even then, so the caller must look at `problems` before using
  // it.
  if (chosen) {
    for (const DatedText& d : dates)
      if (!datesOf(d.text)[*chosen])
        problems.push_back(at + std::to_string(d.line) + ": the date \"" + d.text +
                           "\" is no date in the order " + kOrderNames[*chosen]);
    return chosen;
  }
  // One bit per order, all set at first. Each date keeps the bits of the orders that read it:
  // "11/05/2024" leaves mdy and dmy, and a later "25/11/2024" leaves dmy alone.
  unsigned fits = (1u << kOrders) - 1;
  const DatedText* narrowed = nullptr;  // the date that last ruled an order out
  for (const DatedText& d : dates) {
    auto days = datesOf(d.text);
    unsigned mine = 0;
    for (int o = 0; o < kOrders; ++o)
      if (days[o]) mine |= 1u << o;
    if (mine == 0) {
      problems.push_back(at + std::to_string(d.line) + ": the date \"" + d.text +
                         "\" does not parse");
      // Text that is no date in any order narrows nothing; the loop goes on, so that all such
      // lines are reported in one run.
      continue;
    }
    if ((fits & mine) == 0) {
      problems.push_back(at + std::to_string(d.line) + ": the date \"" + d.text +
                         "\" is not written in the order of line " +
                         std::to_string(narrowed ? narrowed->line : dates.front().line) + " (\"" +
                         (narrowed ? narrowed->text : dates.front().text) +
                         "\"); the file's dates fit no single date order");
      // Stops at the first contradiction: no order is left to measure the remaining dates by.
      return std::nullopt;
    }
    if ((fits & mine) != fits) narrowed = &d;
    fits &= mine;
  }
  // No dates and no problems is a valid outcome, a file without transactions. The caller gets no
  // order then, and has no row to use it on.
  if (!problems.empty() || dates.empty()) return std::nullopt;
  std::vector<Order> left;
  for (int o = 0; o < kOrders; ++o)
    if (fits & (1u << o)) left.push_back(Order(o));
  if (left.size() == 1) return left[0];
  // Orders that read every date as the same day ("05/05/2026", "05 Nov 2026") are one.
  bool differ = false;
  // Two or more orders fit every date. They matter only if some date comes out as a different day:
  // "05/05/2026" does not, "11/05/2026" does.
  for (const DatedText& d : dates) {
    auto days = datesOf(d.text);
    for (Order o : left) differ |= days[o] != days[left[0]];
  }
  if (!differ) return left[0];
  // The remembered order is used only if this file's dates still allow it; otherwise the user is
  // asked.
  if (remembered && (fits & (1u << *remembered))) return remembered;
  std::string names;
  for (Order o : left) names += std::string(names.empty() ? "" : " or ") + kOrderNames[o];
  problems.push_back(at + std::to_string(dates.front().line) + ": every date (such as \"" +
                     dates.front().text + "\") can be read as " + names +
                     "; say which with --date-order " + kOrderNames[left[0]] + "|" +
                     kOrderNames[left[1]]);
  return std::nullopt;
}

// ---- what every item gets ----

// Fingerprint ids (for files without the bank's own), numbered for identical items of a day.
class Fingerprints {
 public:
  // One object must number all items of a file, in file order, because the sequence number depends
  // on what came before.
  explicit Fingerprints(std::string account) : account_(std::move(account)) {}
  // "fp:" 16 hex digits of the key's hash ":" the day ":" the sequence number.
  std::string operator()(const StatementItem& it) {
    std::string day;  // a short string: no allocation
    cli::appendIsoDate(day, it.day);
    // The key has to be put together the same way in every run: a change of its parts, their order
    // or the hash would give the same item a different id than before.
    key_.assign(account_);
    // The separator keeps neighboring parts from running together, as "1" and "23" would with "12"
    // and "3".
    key_ += '\x1f';
    key_ += day;
    key_ += '\x1f';
    char buf[24];
    key_.append(buf, std::size_t(cli::putInt(buf, it.cents) - buf));
    key_ += '\x1f';
    key_ += it.description;
    // Two equal purchases on one day share a key and get the numbers 1 and 2, so they stay two
    // items. The count goes by the whole key, not the hash, so a hash collision does not disturb
    // it.
    int seq = ++seen_[key_];
    static const char* hex = "0123456789abcdef";
    char id[64] = {'f', 'p', ':'};
    char* p = id + 3;
    // Writes the lowest four bits first, the reverse of the usual notation: a hash ending in 1f
    // starts with "f1". This is part of the id and must stay.
    for (std::uint64_t h = fnv1a(key_), i = 0; i < 16; ++i, h >>= 4) *p++ = hex[h & 15];
    *p++ = ':';
    p = std::copy(day.begin(), day.end(), p);
    *p++ = ':';
    p = cli::putInt(p, seq);
    return std::string(id, std::size_t(p - id));
  }

 private:
  std::string account_, key_;
  std::unordered_map<std::string, int> seen_;
};

// ---- OFX ----

struct OfxTxn {
  // The transaction's position in the file, counted from 1, for messages.
  std::size_t where = 0;
  bool pending = false;
  std::map<std::string, std::string> leaf;  // the first value of each element inside
};

struct OfxStatement {
  std::string bankId, account, type;
  // Kept as text and read later, so that a bad balance is reported together with the bad
  // transactions.
  std::optional<std::string> balance;
  // Tells an empty transaction list, which is a valid statement, from a statement without one,
  // which is refused.
  bool hasList = false;
  std::vector<OfxTxn> txns;
};

struct OfxStatus {
  std::string code, severity, message;
};

// Replaces entities in one pass. What is not an entity stays as written: the '&' of "AT&T" has no
// semicolon after it and is copied.
std::string decodeEntities(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::size_t semi = s[i] == '&' ? s.find(';', i) : std::string_view::npos;
    // A semicolon far away belongs to other text, as in "A & B Hardware Store; paid", so the '&'
    // is taken literally.
    if (semi == std::string_view::npos || semi - i > 10) {
      out += s[i];
      continue;
    }
    std::string_view name = s.substr(i + 1, semi - i - 1);
    static const std::map<std::string_view, char> named = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}};
    char32_t c = 0;
    if (auto n = named.find(name); n != named.end()) {
      c = char32_t(n->second);
    } else if (name.size() > 1 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string digits(name.substr(hex ? 2 : 1));
      char* end = nullptr;
      unsigned long v = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      // A reference that is no number, zero, past the last code point or half of a surrogate pair
      // becomes the replacement character, so the output stays valid UTF-8. `end` is still null
      // when there were no digits.
      if (!end || *end || v == 0 || v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) v = 0xFFFD;
      c = char32_t(v);
    } else {
      out += s[i];
      continue;
    }
    appendUtf8(out, c);
    // Goes on after the semicolon, so the result is not decoded again: "&amp;lt;" gives "&lt;",
    // not "<".
    i = semi;
  }
  return out;
}

// Reads the elements of an OFX file, SGML (leaf elements without end tags) or XML alike, in
// whatever order the bank wrote them; only what a statement needs is kept.
class OfxScanner {
 public:
  // Keeps a reference to the text, which must outlive the scanner; the file's name is copied.
  OfxScanner(const std::string& text, std::string file) : s_(text), file_(std::move(file)) {}

  // A start tag is held back until the next tag shows what it was. In
  // "<STMTTRN><TRNAMT>-12.50<FITID>7" nothing stands between the first two tags, so STMTTRN is an
  // aggregate; TRNAMT has text after it and is a leaf. This is how files without end tags for
  // their leaves can be read.
  void run() {
    std::size_t pos = 0;
    std::string startName;  // the last start tag, not yet known as a leaf or an aggregate
    bool started = false;
    while (pos < s_.size()) {
      std::size_t lt = s_.find('<', pos);
      std::string_view text = std::string_view(s_).substr(pos, lt == npos ? npos : lt - pos);
      if (lt == npos) {
        if (started) resolve(startName, text, "");
        break;
      }
      if (s_.compare(lt, 2, "<?") == 0 || s_.compare(lt, 2, "<!") == 0) {
        std::size_t end = s_.compare(lt, 4, "<!--") == 0 ? s_.find("-->", lt) : s_.find('>', lt);
        if (end == npos) fail("the file ends inside a comment or declaration (cut short)");
        pos = end + 1;
        continue;
      }
      std::size_t gt = s_.find('>', lt);
      if (gt == npos) fail("the file ends inside a tag (cut short)");
      std::string tag(s_.substr(lt + 1, gt - lt - 1));
      bool closing = !tag.empty() && tag[0] == '/';
      bool empty = !tag.empty() && tag.back() == '/';
      std::string name = tagName(tag);
      // The held tag is settled before the current one is acted on; an end tag must find the stack
      // as it is after that element was opened.
      if (started) resolve(startName, text, closing ? name : "");
      started = false;
      pos = gt + 1;
      if (name.empty()) continue;
      if (closing) {
        close(name);
      } else if (!empty) {
        // A self-closed tag such as "<MEMO/>" has neither text nor content and is not held.
        startName = name, started = true;
      }
    }
    // An element still open means the download broke off. It is refused, because a partly read
    // statement would look complete.
    if (!open_.empty()) fail("the file ends inside <" + open_.back() + "> (cut short)");
    if (!sawOfx_) fail("no closing </OFX>: the file is cut short");
  }

  std::vector<OfxStatement> statements;
  std::vector<OfxStatus> errors;  // statuses of severity ERROR

 private:
  static constexpr std::size_t npos = std::string::npos;

  [[noreturn]] void fail(const std::string& what) { badInput(file_, {file_ + ": " + what}); }

  // Takes the name up to the first character that cannot belong to it, so attributes fall away,
  // and in upper case, so the rest of the scanner compares one spelling.
  static std::string tagName(const std::string& tag) {
    std::string name;
    for (char c : tag) {
      if (c == '/' && name.empty()) continue;
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_') break;
      name += upperAscii(c);
    }
    return name;
  }

  bool inside(std::string_view name) const {
    return std::find(open_.begin(), open_.end(), name) != open_.end();
  }

  // The element just started holds text (a leaf), is closed at once (an empty leaf) or holds
  // other elements (an aggregate, opened).
  void resolve(const std::string& name, std::string_view text, const std::string& closedNext) {
    std::string value = trim(text);
    if (!value.empty()) return leaf(name, decodeEntities(value));
    // "<MEMO></MEMO>" is an empty leaf: nothing is stored or opened, and the end tag then finds
    // nothing to close.
    if (closedNext == name) return;
    // In "<STMTTRN>...<STMTTRN>" the second start closes the first, which stores the first
    // transaction before the next one replaces it.
    if (inside(name)) close(name);  // no aggregate holds its own kind: the end tag was left out
    if (open_.size() >= kOfxMaxDepth)
      fail("elements nested deeper than " + std::to_string(kOfxMaxDepth) +
           ", more than a statement holds");
    // An empty leaf without an end tag lands here as well. It does no harm to the structure: close
    // takes it off again with the element around it.
    open_.push_back(name);
    opened(name);
  }

  void close(const std::string& name) {
    if (!inside(name)) return;  // the end tag of a leaf (XML), or a stray one
    // Closes everything opened after the named element too, and runs `closed` for each, so a
    // transaction without its own end tag is still stored when its list ends.
    while (!open_.empty()) {
      std::string top = open_.back();
      open_.pop_back();
      closed(top);
      if (top == name) break;
    }
  }

  void opened(const std::string& name) {
    if (name == "STMTRS" || name == "CCSTMTRS") {
      statements.emplace_back();
      // The pointer goes into a vector that may move its elements when it grows, so it is set
      // again after each addition.
      stmt_ = &statements.back();
    } else if (name == "STMTTRN" || name == "STMTTRNP") {
      // Counts the transactions of all accounts in the file, not just those of the one chosen
      // later.
      if (++count_ > kStatementMaxItems)
        fail("more than " + std::to_string(kStatementMaxItems) +
             " transactions, more than a statement holds");
      txn_ = OfxTxn{};
      txn_->where = count_;
      // Pending either by its own tag or by the list it stands in, at whatever depth.
      txn_->pending = name == "STMTTRNP" || inside("BANKTRANLISTP");
    } else if (name == "BANKTRANLIST" && stmt_) {
      stmt_->hasList = true;
    } else if (name == "STATUS") {
      status_ = OfxStatus{};
    }
  }

  void closed(const std::string& name) {
    if ((name == "STMTTRN" || name == "STMTTRNP") && txn_) {
      // A transaction outside a statement belongs to no account and is dropped.
      if (stmt_) stmt_->txns.push_back(std::move(*txn_));
      txn_.reset();
    } else if (name == "STMTRS" || name == "CCSTMTRS") {
      // From here on, a balance or account element has no statement to go to and is ignored.
      stmt_ = nullptr;
    } else if (name == "STATUS" && status_) {
      if (lower(status_->severity) == "error") errors.push_back(*status_);
      status_.reset();
    } else if (name == "OFX") {
      sawOfx_ = true;
    }
  }

  void leaf(const std::string& name, std::string value) {
    // The innermost open element decides what a leaf means: BALAMT counts under LEDGERBAL and not
    // under another kind of balance.
    const std::string& parent = open_.empty() ? name : open_.back();
    // Comes first, so that a leaf inside a transaction goes to it, even from a nested element.
    // emplace keeps the first value of a name and ignores later ones.
    if (txn_) {
      txn_->leaf.emplace(name, std::move(value));
    } else if (status_ && parent == "STATUS") {
      if (name == "CODE") status_->code = value;
      if (name == "SEVERITY") status_->severity = value;
      if (name == "MESSAGE") status_->message = value;
    } else if (stmt_ && (parent == "BANKACCTFROM" || parent == "CCACCTFROM")) {
      if (name == "BANKID") stmt_->bankId = value;
      if (name == "ACCTID") stmt_->account = value;
      if (name == "ACCTTYPE") stmt_->type = value;
    } else if (stmt_ && parent == "LEDGERBAL" && name == "BALAMT") {
      stmt_->balance = value;
    }
  }

  const std::string& s_;
  std::string file_;
  std::vector<std::string> open_;
  // Points into `statements` while one is open, otherwise null.
  OfxStatement* stmt_ = nullptr;
  std::optional<OfxTxn> txn_;
  std::optional<OfxStatus> status_;
  std::size_t count_ = 0;
  bool sawOfx_ = false;
};

// Gives text ready to append to a message: nothing when there are no errors, else one pair of
// brackets with the statuses parted by semicolons.
std::string bankSays(const std::vector<OfxStatus>& errors) {
  std::string s;
  for (const OfxStatus& e : errors) {
    s += s.empty() ? " (" : "; ";
    s += "the bank says: code " + visibleText(e.code) + ", severity " + visibleText(e.severity);
    if (!e.message.empty()) s += ": " + visibleText(e.message);
  }
  return s.empty() ? s : s + ")";
}

// The statements of the one account the register is: the only one, the one --account names
// (its id or the id's last digits), or the one remembered for the bank.
std::vector<const OfxStatement*> chooseAccount(const std::vector<OfxStatement>& all,
                                               const ReadOptions& options,
                                               const std::string& file) {
  std::vector<std::string> ids;
  std::set<std::string> banks;
  for (const OfxStatement& s : all) {
    if (std::find(ids.begin(), ids.end(), s.account) == ids.end()) ids.push_back(s.account);
    banks.insert(s.bankId);
  }
  std::vector<std::string> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  // The name the answer is remembered under: the bank's id when the file has exactly one, else the
  // account ids. Those are sorted, so the same accounts in another order give the same key.
  std::string key = banks.size() == 1 && !banks.begin()->empty() ? "bank " + *banks.begin() : "";
  if (key.empty())
    for (const std::string& id : sorted) key += (key.empty() ? "accounts " : " ") + id;
  auto list = [&] {
    std::string s;
    for (const OfxStatement& st : all) {
      std::string one = visibleText(st.account);
      if (!st.type.empty()) one += " (" + visibleText(st.type) + ")";
      if (s.find(one) == std::string::npos) s += (s.empty() ? "" : ", ") + one;
    }
    return s;
  };
  std::string chosen;
  if (!options.account.empty()) {
    std::vector<std::string> hits;
    for (const std::string& id : ids)
      if (id == options.account ||
          (id.size() > options.account.size() && id.ends_with(options.account)))
        hits.push_back(id);
    // An ending that fits no account or several is refused with the list of what the file holds;
    // nothing is picked by position.
    if (hits.size() != 1)
      badInput(file, {file + ": " +
                      (hits.empty() ? "no account " + options.account
                                    : "more than one account ends in " + options.account) +
                      " in the file; it holds " + list()});
    chosen = hits[0];
    // Remembered only when the file really offered a choice.
    if (ids.size() > 1 && options.memory) options.memory->remember("account", key, chosen);
  } else if (ids.size() == 1) {
    chosen = ids[0];
  } else {
    auto recalled = options.memory ? options.memory->recall("account", key) : std::nullopt;
    // The remembered account must still be in this file; if it is not, the user has to name one.
    if (recalled && std::find(ids.begin(), ids.end(), *recalled) != ids.end())
      chosen = *recalled;
    else
      badInput(file, {file + ": the file holds the statements of " + std::to_string(ids.size()) +
                      " accounts: " + list() +
                      "; name the register's with --account ID (or its last digits)"});
  }
  // One account may have several statements in the file, and all are returned in file order. The
  // result is never empty, which readOfx relies on, and its pointers go into `all`, which must
  // stay alive and unchanged.
  std::vector<const OfxStatement*> out;
  for (const OfxStatement& s : all)
    if (s.account == chosen) out.push_back(&s);
  return out;
}

std::optional<cli::Day> ofxDate(const std::string& text) {
  // YYYYMMDD[HHMMSS[.XXX]][[gmt offset:tz name]]: the bank's calendar day is the first eight
  // digits, whatever the time and zone after them.
  if (text.size() < 8) return std::nullopt;
  for (int i = 0; i < 8; ++i)
    if (!isDigit(text[std::size_t(i)])) return std::nullopt;
  // Eight digits are read year first, so that is the one entry to look at; an impossible day such
  // as 20241399 comes back empty.
  return datesOf(text.substr(0, 8))[kYmd];
}

// One transaction, nullopt (with the problem) when it has no amount or date that parses.
std::optional<StatementItem> ofxItem(const OfxTxn& t, const std::string& file,
                                     std::vector<std::string>& problems) {
  // A missing element reads as empty text, so the code below treats absent and empty alike.
  auto get = [&](const char* name) -> std::string {
    auto f = t.leaf.find(name);
    return f == t.leaf.end() ? std::string() : visibleText(f->second);
  };
  std::string where = file + ": transaction " + std::to_string(t.where) + ": ";
  StatementItem it;
  it.where = t.where;
  std::string amount = get("TRNAMT");
  auto cents = readAmount(amount);
  if (!cents) {
    problems.push_back(where.append(
        amount.empty() ? "no amount" : "the amount \"" + amount + "\" does not parse"));
    return std::nullopt;
  }
  it.cents = cents->cents;
  std::string date;
  // The first of these that has text is used. If it does not parse, the next is not tried; the
  // transaction is reported.
  for (const char* d : {"DTPOSTED", "DTUSER", "DTTRAN"})
    if (date.empty()) date = get(d);
  auto day = ofxDate(date);
  if (!day) {
    problems.push_back(where.append(date.empty() ? "no posting date"
                                                 : "the date \"" + date + "\" does not parse"));
    return std::nullopt;
  }
  it.day = *day;
  // The three are alternatives, not joined: the memo is used only when name and payee are both
  // empty.
  it.description = get("NAME");
  if (it.description.empty()) it.description = get("PAYEEID");
  if (it.description.empty()) it.description = get("MEMO");
  it.check = checkNumber(get("CHECKNUM"));
  if (!it.check) it.check = checkInText(it.description);
  // May be empty; readOfx then puts a fingerprint in its place.
  it.id = get("FITID");
  return it;
}

Statement readOfx(const std::string& text, const std::string& file, const ReadOptions& options,
                  std::vector<std::string> warnings) {
  OfxScanner scan(text, file);
  scan.run();
  if (scan.statements.empty())
    badInput(file, {file + ": no statement in the OFX file" + bankSays(scan.errors)});
  std::vector<const OfxStatement*> mine = chooseAccount(scan.statements, options, file);
  Statement st;
  st.whereWord = "transaction";
  st.account = visibleText(mine.front()->account);
  st.warnings = std::move(warnings);
  bool hasList = false;
  for (const OfxStatement* s : mine) hasList |= s->hasList;
  // An empty list passes this test, since a quiet month is still a statement. No list at all
  // usually goes with an error status, so the bank's own words are added.
  if (!hasList)
    badInput(file,
             {file + ": no transaction list in the statement" +
              (st.account.empty() ? "" : " of account " + st.account) + bankSays(scan.errors)});
  if (!scan.errors.empty())
    st.warnings.push_back(file + ": a status of severity ERROR in the file" +
                          bankSays(scan.errors));
  std::vector<std::string> problems;
  std::map<std::string, std::size_t> fitids;
  // Shared by all statements of the account, so equal items in two of them still get different
  // sequence numbers.
  Fingerprints fingerprint(mine.front()->account);
  for (const OfxStatement* s : mine) {
    if (s->balance) {
      auto b = readAmount(*s->balance);
      if (!b)
        problems.push_back(file + ": the ending balance \"" + visibleText(*s->balance) +
                           "\" is no amount");
      else
        st.endingBalance = b->cents;
    }
    for (const OfxTxn& t : s->txns) {
      auto item = ofxItem(t, file, problems);
      // The problem is already noted; the loop goes on, so that one run reports every bad
      // transaction.
      if (!item) continue;
      StatementItem& it = *item;
      if (it.id.empty()) it.id = fingerprint(it);
      // Ids are compared across all statements of the account, so an item that two overlapping
      // periods both list is kept once, the first time. Fingerprints carry a sequence number and
      // do not collide here.
      auto [first, isNew] = fitids.emplace(it.id, t.where);
      if (!isNew) {
        st.warnings.push_back(file + ": transaction " + std::to_string(t.where) +
                              ": the bank's id " + it.id + " is listed again (transaction " +
                              std::to_string(first->second) + "); read once");
        continue;
      }
      (t.pending ? st.pending : st.items).push_back(std::move(it));
    }
  }
  if (!problems.empty()) badInput(file, problems);
  return st;
}

// ---- CSV ----

enum Role { kDate, kAmount, kDebit, kCredit, kCheck, kDescription, kKind, kStatus, kRoles };
// In the order of Role, which indexes it. These are also the names --columns takes.
const char* const kRoleNames[kRoles] = {"date",  "amount",      "debit", "credit",
                                        "check", "description", "kind",  "status"};

// Header names taken for each role, compared in lower case without blanks or punctuation, the
// first found of the list winning ("Posting Date" over "Transaction Date").
const std::vector<std::string>& knownNames(Role r) {
  // One list per role, in the order of Role. The entries must be written as lowerTrim leaves a
  // header, or they would not match.
  static const std::vector<std::string> names[kRoles] = {
      {"date", "postingdate", "posteddate", "posted", "dateposted", "buchungstag", "buchungsdatum",
       "bookingdate", "transactiondate", "datum", "valuedate", "valuta", "wertstellung"},
      {"amount", "amt", "transactionamount", "betrag", "betrageur", "umsatz", "value", "montant",
       "importe"},
      {"debit", "debits", "withdrawal", "withdrawals", "paidout", "moneyout", "debitamount", "out",
       "soll"},
      {"credit", "credits", "deposit", "deposits", "paidin", "moneyin", "creditamount", "in",
       "haben"},
      {"checkorslip", "checknumber", "checkno", "check", "checknum", "cheque", "chequenumber",
       "chequeno", "chk", "num", "number", "no", "schecknummer"},
      {"description", "verwendungszweck", "payee", "name", "narrative", "memo", "transaction",
       "merchant", "text", "beguenstigterzahlungspflichtiger"},
      {"details", "type", "transactiontype", "buchungstext", "kind", "umsatzart"},
      {"status", "transactionstatus", "state"},
  };
  return names[r];
}

struct CsvRow {
  std::size_t line;
  std::vector<std::string> fields;
};

// What the two callbacks of libcsv share with csvRows, handed through its void pointer.
struct CsvState {
  std::vector<CsvRow> rows;
  std::vector<std::string> current;
  // The line being fed, counted from 1, and the line the row under way is reported by.
  std::size_t line = 0, rowLine = 0;
  bool rowOpen = false;
  bool tooMany = false;
};

// Cells are trimmed and made visible as they arrive, so the rest of the reader, its comparisons
// and its messages see the same text.
void onField(void* s, std::size_t len, void* data) {
  auto& st = *static_cast<CsvState*>(data);
  st.current.push_back(
      visibleText(trimmedView(std::string_view(static_cast<const char*>(s), len))));
}
void onRow(int, void* data) {
  auto& st = *static_cast<CsvState*>(data);
  // The extra hundred leaves room for the header and the rows around the transactions. Past the
  // limit rows are dropped and a flag is set, and csvRows stops once the parser has returned.
  if (st.rows.size() >= kStatementMaxItems + 100) st.tooMany = true;
  const std::size_t fields = st.current.size();
  if (!st.tooMany) st.rows.push_back({st.rowLine, std::move(st.current)});
  st.current.clear();
  st.current.reserve(fields);  // the next row's cells in one allocation
  st.rowOpen = false;
}

// The delimiter the first lines use most: ',', ';' or a tab.
unsigned char delimiterOf(std::string_view header) {
  std::size_t comma = 0, semi = 0, tab = 0;
  bool quoted = false;
  for (char c : header) {
    // Marks inside quotes are text and are not counted. A doubled quote flips the state twice and
    // so leaves it as it was.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    comma += c == ',', semi += c == ';', tab += c == '\t';
  }
  // In "Datum;Betrag" over "05.11.2024;-12,50" there are two semicolons and one comma, so ';' wins
  // despite the decimal comma. A comma wins a tie with either of the others, and is the answer
  // when no mark is found.
  if (semi > comma && semi >= tab) return ';';
  if (tab > comma && tab > semi) return '\t';
  return ',';
}

std::vector<CsvRow> csvRows(const std::string& file, std::string_view body) {
  // The strict flags make a misplaced or unclosed quote an error instead of letting the parser
  // swallow the following rows into one cell.
  struct csv_parser p;
  if (csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) != 0) throw cli::Failure("out of memory");
  // Finds the end of about the first ten lines; a shorter body gives npos and is looked at whole.
  // Several lines are used because an account summary may stand above the header.
  std::size_t tenth = 0;
  for (int i = 0; i < 10 && tenth != std::string_view::npos; ++i)
    tenth = body.find('\n', tenth + 1);
  csv_set_delim(&p, delimiterOf(body.substr(0, tenth)));
  CsvState st;
  std::string problem;
  // Fed a line at a time, so each row knows the line it starts on.
  for (std::size_t at = 0; at < body.size() && problem.empty() && !st.tooMany;) {
    std::size_t nl = body.find('\n', at);
    std::size_t end = nl == std::string_view::npos ? body.size() : nl + 1;
    ++st.line;
    if (!st.rowOpen) st.rowLine = st.line, st.rowOpen = true;
    std::string_view piece = body.substr(at, end - at);
    // A count smaller than what was fed is how libcsv reports an error; its text is taken at once,
    // while the parser still exists.
    if (csv_parse(&p, piece.data(), piece.size(), onField, onRow, &st) != piece.size())
      problem = file + ": line " + std::to_string(st.line) + ": " + csv_strerror(csv_error(&p));
    at = end;
  }
  // Needed even after clean input: a last row without a line end is handed over only here, and an
  // open quote shows up only here.
  if (problem.empty() && !st.tooMany && csv_fini(&p, onField, onRow, &st) != 0)
    problem = file + ": line " + std::to_string(st.rowLine) + ": " + csv_strerror(csv_error(&p)) +
              " (a quote is not closed)";
  // Comes before badInput, whose throw would otherwise leave the parser's buffer behind.
  csv_free(&p);
  if (st.tooMany)
    problem = file + ": more than " + std::to_string(kStatementMaxItems) +
              " rows, more than a statement holds";
  if (!problem.empty()) badInput(file, {problem});
  return st.rows;
}

// A row for a message: empty cells are left out and the whole is cut to a readable length.
std::string rowText(const CsvRow& row) {
  std::string s;
  for (const std::string& f : row.fields) {
    std::string t = trim(f);
    if (!t.empty()) s += (s.empty() ? "" : ", ") + t;
  }
  return shortened(s);
}

// What a header row is remembered by: its names, trimmed, joined by commas.
std::string headerKey(const CsvRow& row) {
  std::string s;
  for (std::size_t i = 0; i < row.fields.size(); ++i) s += (i ? "," : "") + trim(row.fields[i]);
  return s;
}

// The column of each role: named by `roles` (--columns or remembered), else found by its header
// name. `probe`: nullopt instead of the message when the row is no header.
std::optional<std::vector<int>> columnsOf(const std::string& file, const CsvRow& header,
                                          const std::string& roles, bool probe) {
  // -1 means the file has no column for that role; `get` turns that into empty text.
  std::vector<int> col(kRoles, -1);
  // `wanted` is in the form headers are compared in, `asGiven` keeps the user's spelling for the
  // message.
  std::map<Role, std::string> wanted, asGiven;
  std::stringstream ss(roles);
  // The text is split at each comma, as in "date=Buchungstag,amount=Betrag". Empty text gives no
  // pairs, and everything is then found by name.
  for (std::string part; std::getline(ss, part, ',');) {
    std::size_t eq = part.find('=');
    int role = -1;
    for (int r = 0; r < kRoles && eq != std::string::npos; ++r)
      if (lowerTrim(part.substr(0, eq)) == kRoleNames[r]) role = r;
    if (role < 0)
      throw cli::UsageError(
          "--columns takes ROLE=NAME pairs, roles date, amount, debit, credit, check, "
          "description, kind, status");
    wanted[Role(role)] = lowerTrim(part.substr(eq + 1));
    asGiven[Role(role)] = trim(part.substr(eq + 1));
  }
  // A column serves one role at most; what an earlier role took is passed over by later ones.
  auto taken = [&](std::size_t i) {
    return std::find(col.begin(), col.end(), int(i)) != col.end();
  };
  auto find = [&](const std::string& name) {
    for (std::size_t i = 0; i < header.fields.size(); ++i)
      if (lowerTrim(header.fields[i]) == name && !taken(i)) return int(i);
    return -1;
  };
  // The named columns are settled first, so that a role found by its usual name cannot take a
  // column the user gave to another.
  for (int r = 0; r < kRoles; ++r) {
    if (wanted.count(Role(r))) {
      col[r] = find(wanted[Role(r)]);
      // While probing, a missing name only means that this row is not the header, and the search
      // moves to the next row.
      if (col[r] < 0 && probe) return std::nullopt;
      if (col[r] < 0)
        badInput(file, {file + ": line " + std::to_string(header.line) + ": no column \"" +
                        asGiven[Role(r)] + "\" in the header"});
    }
  }
  // With "Transaction Date,Posting Date" the list for dates has "postingdate" earlier, so the
  // second column is taken. A role that was named is not searched for.
  for (int r = 0; r < kRoles; ++r)
    for (const std::string& n : knownNames(Role(r)))
      if (col[r] < 0 && !wanted.count(Role(r))) col[r] = find(n);
  // A header needs a date and at least one source of amounts; the other roles are optional.
  if (probe && (col[kDate] < 0 || (col[kAmount] < 0 && col[kDebit] < 0 && col[kCredit] < 0)))
    return std::nullopt;
  std::string where = file + ": line " + std::to_string(header.line) + ": ";
  if (col[kDate] < 0)
    badInput(file, {where + "no date column in the header (name it with --columns date=NAME)"});
  if (col[kAmount] < 0 && col[kDebit] < 0 && col[kCredit] < 0)
    badInput(file, {where + "no amount column, nor debit and credit columns, in the header "
                            "(name them with --columns amount=NAME)"});
  return col;
}

// Compared through lowerTrim, so "Not Posted" matches "notposted". An empty status, or a file
// without that column, counts as posted.
bool pendingStatus(const std::string& status) {
  static const std::set<std::string> words = {
      "pending",    "pend",       "notposted",  "unposted",  "authorized",
      "authorised", "vorgemerkt", "ausstehend", "inprocess", "processing"};
  return words.count(lowerTrim(status)) > 0;
}

// Reads one file: `read` fills the members step by step and moves the statement out at the end, so
// it is to be called once. The name and the options are held by reference and must outlive it.
class CsvReader {
 public:
  CsvReader(const std::string& file, const ReadOptions& options) : file_(file), options_(options) {}

  Statement read(std::string_view text, std::vector<std::string> warnings) {
    st_.warnings = std::move(warnings);
    st_.account = visibleText(options_.account);
    rows_ = csvRows(file_, text);
    if (rows_.empty()) badInput(file_, {file_ + ": empty, not a statement"});
    // Sets the columns and the key that answers are remembered under; `get`, `recall` and
    // `remember` depend on it.
    findHeader();
    std::vector<const CsvRow*> dated = transactionRows();
    std::vector<DatedText> dates;
    dates.reserve(dated.size());
    for (const CsvRow* row : dated) dates.push_back({row->line, get(*row, kDate)});
    std::optional<Order> remembered;
    if (auto r = recall("date-order"))
      for (int o = 0; o < kOrders; ++o)
        if (*r == kOrderNames[o]) remembered = Order(o);
    auto order = fileOrder(dates, orderOption(options_.dateOrder), remembered, file_, problems_);
    // Has to come before the rows are read: with no problems, and with rows to read, an order is
    // certain to exist, and the loop dereferences it.
    if (!problems_.empty()) badInput(file_, problems_);
    // An order worked out from clear dates is remembered too, so a later file with the same header
    // but ambiguous dates can use it.
    if (order && (!options_.dateOrder.empty() || !remembered || *remembered != *order))
      remember("date-order", kOrderNames[*order]);
    Fingerprints fingerprint(options_.account);
    // True when there is a check column, even an empty one, or when a description named a check.
    // When false, the report says that checks can be matched by amount and date alone.
    bool numbers = col_[kCheck] >= 0;
    for (const CsvRow* row : dated) {
      auto it = item(*row, *order);
      if (!it) continue;
      numbers |= it->check.has_value();
      // Pending rows are numbered along with the rest, in row order.
      it->id = fingerprint(*it);
      (pendingStatus(get(*row, kStatus)) ? st_.pending : st_.items).push_back(std::move(*it));
    }
    if (!problems_.empty()) badInput(file_, problems_);
    st_.checkNumbers = numbers;
    return std::move(st_);
  }

 private:
  std::optional<std::string> recall(std::string_view topic) {
    // Answers are kept per header text, so downloads with different headers do not share them.
    return options_.memory ? options_.memory->recall(topic, key_) : std::nullopt;
  }
  void remember(std::string_view topic, const std::string& value) {
    if (options_.memory) options_.memory->remember(topic, key_, value);
  }

  std::string get(const CsvRow& row, Role r) const {
    // A row may be shorter than the header; its missing cells read as empty.
    return col_[r] >= 0 && std::size_t(col_[r]) < row.fields.size() ? trim(row.fields[col_[r]])
                                                                    : std::string();
  }

  std::string where(const CsvRow& row) const {
    return file_ + ": line " + std::to_string(row.line) + ": ";
  }

  static bool blank(const CsvRow& row) {
    for (const std::string& f : row.fields)
      if (!trim(f).empty()) return false;
    return true;
  }

  // The header row: the first of the first rows that names the columns (banks put the
  // account's details and a summary above it). Rows above it are passed over, with a warning.
  void findHeader() {
    // Only the first forty rows are tried, so a file without a header is given up early.
    const std::size_t scan = std::min<std::size_t>(rows_.size(), 40);
    std::optional<std::vector<int>> found;
    std::string roles;
    // The step runs once more after the header is found, which leaves `head_` on the first row
    // below it.
    for (; head_ < scan && !found; ++head_) {
      // Set for each row tried, since columns may be remembered under that very row's text. When
      // the loop stops at a header, the key is the header's.
      key_ = headerKey(rows_[head_]);
      roles = options_.columns;
      if (roles.empty()) roles = recall("columns").value_or("");
      found = columnsOf(file_, rows_[head_], roles, true);
    }
    if (!found) columnsOf(file_, rows_[0], options_.columns, false);  // says what is missing
    col_ = *found;
    if (!options_.columns.empty()) remember("columns", options_.columns);
    // The header is at head_ - 1, so this covers just the rows above it.
    for (std::size_t i = 0; i + 1 < head_; ++i)
      if (!blank(rows_[i]))
        st_.warnings.push_back(where(rows_[i]) +
                               "passed over, above the header: " + rowText(rows_[i]));
  }

  // The rows that are transactions: the others (a balance or total row without an amount or
  // without a date) are passed over with a warning.
  std::vector<const CsvRow*> transactionRows() {
    std::vector<const CsvRow*> out;
    for (std::size_t i = head_; i < rows_.size(); ++i) {
      const CsvRow& row = rows_[i];
      if (blank(row)) continue;
      std::string date = get(row, kDate);
      bool noAmount =
          get(row, kAmount).empty() && get(row, kDebit).empty() && get(row, kCredit).empty();
      // A date cell without any digit, such as "Total", marks a summary row. One with digits that
      // is still no date is kept, and fileOrder reports it as a problem.
      if (noAmount || date.find_first_of("0123456789") == std::string::npos) {
        st_.warnings.push_back(where(row) + "passed over, no " + (noAmount ? "amount" : "date") +
                               ": " + rowText(row));
        continue;
      }
      // Points into `rows_`, which must not change from here on.
      out.push_back(&row);
    }
    return out;
  }

  std::optional<std::int64_t> amount(const CsvRow& row, const std::string& text) {
    auto a = readAmount(text);
    if (!a) {
      problems_.push_back(where(row) + "no amount that parses (\"" + text + "\")");
      return std::nullopt;
    }
    // All amounts of a file must agree on the decimal mark. After "1.234,50" a "12.50" is refused,
    // and so is "1,234", which implies a decimal point; reading on could misjudge amounts a
    // thousandfold.
    if (a->mark && mark_ && a->mark != mark_) {
      problems_.push_back(where(row) + "the amount \"" + text + "\" has '" + a->mark +
                          "' as its decimal mark, line " + std::to_string(markLine_) + " '" +
                          mark_ + "'");
      return std::nullopt;
    }
    // The first amount that shows a mark sets it for the file. Amounts such as "12" show none and
    // fit either style.
    if (a->mark && !mark_) mark_ = a->mark, markLine_ = row.line;
    return a->cents;
  }

  std::optional<StatementItem> item(const CsvRow& row, Order order) {
    StatementItem it;
    it.where = row.line;
    // Both dereferences rest on fileOrder, which has checked this same cell in this order.
    it.day = *datesOf(get(row, kDate))[order];
    std::string a = get(row, kAmount), debit = get(row, kDebit), credit = get(row, kCredit);
    // A filled amount cell decides alone; debit and credit are looked at only when it is empty.
    if (!a.empty()) {
      auto cents = amount(row, a);
      if (!cents) return std::nullopt;
      it.cents = *cents;
    } else {
      // An empty cell is zero. Both cells are read before either is judged, so two bad ones give
      // two messages.
      auto d = debit.empty() ? std::optional<std::int64_t>(0) : amount(row, debit);
      auto c = credit.empty() ? std::optional<std::int64_t>(0) : amount(row, credit);
      if (!d || !c) return std::nullopt;
      // The column tells the direction, not the sign: a debit written "12.50" or "-12.50" gives
      // -1250 either way.
      it.cents = std::llabs(*c) - std::llabs(*d);
    }
    // The kind stands in only when the file has no description column, not when a single
    // description is empty.
    it.description = get(row, col_[kDescription] >= 0 ? kDescription : kKind);
    it.check = checkNumber(get(row, kCheck));
    if (!it.check) it.check = checkInText(it.description);
    return it;
  }

  const std::string& file_;
  const ReadOptions& options_;
  Statement st_;
  std::vector<CsvRow> rows_;
  std::size_t head_ = 0;  // the row after the header
  std::vector<int> col_;
  std::string key_;  // the header's text
  std::vector<std::string> problems_;
  char mark_ = 0;  // the file's decimal mark, once an amount shows it
  // The line that set `mark_`, named in the message when a later amount disagrees.
  std::size_t markLine_ = 0;
};

bool looksLikeOfx(std::string_view text) {
  // Looks at the start only: the header's keyword or the root tag, in any case. Whatever shows
  // neither is read as CSV.
  std::string head = lower(text.substr(0, 4096));
  return head.find("ofxheader") != std::string::npos || head.find("<ofx>") != std::string::npos;
}

}  // namespace

// Makes text from the file fit to print and compare: control characters become visible signs and
// bytes that form no character become U+FFFD, so an escape sequence in a cell shows up as text
// instead of acting on the terminal.
std::string visibleText(std::string_view s) {
  // Printable ASCII (a statement's cells nearly always) is kept as it is.
  if (std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
    return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0, n = 1; i < s.size(); i += n) {
    const auto b = static_cast<unsigned char>(s[i]);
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

// For one amount standing alone, with no file to compare its decimal mark with: "2345.67" gives
// 234567, and "1,234" is taken as 1234.00.
std::optional<std::int64_t> parseAmount(std::string_view text) {
  auto a = readAmount(text);
  if (!a) return std::nullopt;
  return a->cents;
}

std::optional<cli::Day> parseStatementDate(std::string_view text) {
  // One date alone: year first, day first with periods or when the first part is no month,
  // else month first.
  auto days = datesOf(text);
  if (days[kYmd]) return days[kYmd];
  std::string t = trim(text);
  bool periods = t.find('.') != std::string::npos;
  // "05.11.2024" is 5 November because of its periods, "25/11/2024" is 25 November because there
  // is no month 25, and "11/05/2024" is November 5. A date with a month's name has returned above
  // already.
  if (periods || !days[kMdy]) return days[kDmy];
  return days[kMdy];
}

Statement readStatementText(std::string_view bytes, const std::string& name,
                            const ReadOptions& options) {
  std::vector<std::string> warnings;
  // The text must live until the reader is done, since the OFX scanner refers to it.
  std::string text = asUtf8(bytes, name, warnings);
  if (looksLikeOfx(text)) {
    // An option that cannot apply is refused rather than ignored, so the user does not believe it
    // had an effect.
    if (!options.columns.empty()) throw cli::UsageError("--columns is for CSV statements");
    if (!options.dateOrder.empty()) throw cli::UsageError("--date-order is for CSV statements");
    return readOfx(text, name, options, std::move(warnings));
  }
  return CsvReader(name, options).read(text, std::move(warnings));
}

Statement readStatement(const fs::path& path, const ReadOptions& options) {
  return readStatementText(statementBytes(path), path.string(), options);
}

}  // namespace zx::cmd
