/*
 * Reads a date's text into one slot per Order and then settles a single order for a whole file.
 * datesOf tries the fixed ten-character forms first, then month names, then general digit groups;
 * an empty slot means that order cannot read the text. fileOrder intersects the orders that fit
 * each date, and uses the remembered one only when the dates leave a real choice.
 * parseStatementDate picks from the same slots for one date on its own.
 */
#include "bank/dates.h"

#include <algorithm>
#include <cctype>

#include "bank/text.h"

namespace zx::bank {

namespace {

// The day the text names in each order (nullopt where it is no date in that order).
// "05 Nov 2024", "5-Nov-24", "Nov 5, 2024", "05. Dez. 2024": one day, whatever the order.
std::optional<cli::Day> withMonthName(const std::string& t) {
  static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug",
                                       "sep", "oct", "nov", "dec", "mai", "okt", "dez", "mrz"};
  // Parallel to months: index 12, "mai", gives 5 and index 15, "mrz", gives 3, so both tables must
  // change together.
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
  // "05. Dez. 2024" splits with empty tokens between its period and space; dropping them leaves
  // three, and makes k[0] below valid.
  std::erase(tokens, std::string());
  if (tokens.size() != 3) return std::nullopt;
  int month = 0, day = 0, year = -1;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& k = tokens[i];
    if (std::isalpha(static_cast<unsigned char>(k[0]))) {
      for (int m = 0; m < 16 && k.size() >= 3; ++m)
        if (k.compare(0, 3, months[m]) == 0) month = monthOf[m];
      // The month may come first or second, but the last token has to be the year.
      if (!month || i == 2) return std::nullopt;
      continue;
    }
    const bool number = std::all_of(k.begin(), k.end(), isDigit);
    const bool isYear = i == 2 && (k.size() == 2 || k.size() == 4);
    if (!number || (!isYear && k.size() > 2)) return std::nullopt;
    if (isYear)
      year = k.size() == 2 ? cli::century(std::stoi(k)) : std::stoi(k);
    else
      day = std::stoi(k);
  }
  // An all-number date such as "5/11/2024" ends here with month still 0, which sends datesOf on to
  // its digit parsing.
  if (!month || !day || year < 0 || !cli::validDate(year, month, day)) return std::nullopt;
  return cli::dayNumber(year, month, day);
}

// The two forms of ten characters banks write most, "2024-11-05" and "11/05/2024", read as
// datesOf below reads them, without its allocations; false for any other text.
bool tenCharacterDate(std::string_view t, std::array<std::optional<cli::Day>, kOrders>& out) {
  // The fixed indexes below rely on this length.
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
  auto set = [&](Order o, int y, int m, int d) {
    if (cli::validDate(y, m, d)) out[o] = cli::dayNumber(y, m, d);
  };
  int a = 0, b = 0, c = 0;
  if (separator(4) && t[7] == t[4] && digits(0, 4, a) && digits(5, 2, b) && digits(8, 2, c)) {
    set(kYmd, a, b, c);
    // The shape alone decides: "2024-13-05" returns true with every slot empty, and datesOf looks
    // no further.
    return true;
  }
  if (separator(2) && t[5] == t[2] && digits(0, 2, a) && digits(3, 2, b) && digits(6, 4, c)) {
    if (t[2] != '.') set(kMdy, c, a, b);  // with dots, day first
    set(kDmy, c, b, a);
    return true;
  }
  return false;
}

}  // namespace

std::array<std::optional<cli::Day>, kOrders> datesOf(std::string_view text) {
  std::array<std::optional<cli::Day>, kOrders> out;
  if (tenCharacterDate(text, out)) return out;
  std::string t = trim(text);
  if (auto day = withMonthName(t)) {
    out.fill(day);
    return out;
  }
  std::size_t cut = t.find_first_of(" T");
  // The shortest numeric date, "5/1/24", has six characters, so an earlier space or T cannot start
  // a time; the loop below then rejects it.
  if (cut != std::string::npos && cut >= 6) t.resize(cut);  // a time after the date
  std::vector<std::string> parts{""};
  char sep = 0;
  for (char c : t) {
    if (isDigit(c)) {
      parts.back() += c;
    } else if (c == '/' || c == '-' || c == '.') {
      // Mixed separators or a fourth part make the text no date in any order.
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
  // One part of eight characters is all digits by now: "20241105" gives 2024, 11, 05.
  if (parts.size() == 1 && t.size() == 8) {
    set(kYmd, num(t.substr(0, 4)), num(t.substr(4, 2)), num(t.substr(6, 2)));
    return out;
  }
  if (parts.size() != 3) return out;
  // These bounds keep std::stoi from throwing on an empty or oversized part.
  for (const std::string& p : parts)
    if (p.empty() || p.size() > 4) return out;
  if (parts[0].size() == 4) {
    if (parts[1].size() <= 2 && parts[2].size() <= 2)
      set(kYmd, num(parts[0]), num(parts[1]), num(parts[2]));
    return out;
  }
  if (parts[0].size() > 2 || parts[1].size() > 2) return out;
  int y = num(parts[2]);
  if (parts[2].size() == 2)
    y = cli::century(y);
  else if (parts[2].size() != 4)
    return out;
  // Dates written with dots are day first wherever they are written so ("06.11.2026").
  if (sep != '.') set(kMdy, y, num(parts[0]), num(parts[1]));
  set(kDmy, y, num(parts[1]), num(parts[0]));
  return out;
}

std::optional<Order> orderOption(const std::string& text) {
  if (text.empty()) return std::nullopt;
  for (int o = 0; o < kOrders; ++o)
    if (text == kOrderNames[o]) return Order(o);
  throw cli::UsageError("--date-order takes dmy, mdy or ymd");
}

std::optional<Order> fileOrder(const std::vector<DatedText>& dates, std::optional<Order> chosen,
                               std::optional<Order> remembered, const std::string& file,
                               std::vector<std::string>& problems) {
  const std::string at = file + ": line ";
  // The chosen order is returned even when dates fail it, so a caller must look at problems as
  // well as the result.
  if (chosen) {
    for (const DatedText& d : dates)
      if (!datesOf(d.text)[*chosen])
        problems.push_back(at + std::to_string(d.line) + ": the date \"" + d.text +
                           "\" is no date in the order " + kOrderNames[*chosen]);
    return chosen;
  }
  // Bit o stays set while order o reads every parsable date so far. "11/05/2024" leaves mdy and
  // dmy (7 & 3 = 3); a later "13/05/2024" leaves only dmy (3 & 2 = 2).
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
      // Skipping without touching fits lets later unreadable dates be reported too.
      continue;
    }
    if ((fits & mine) == 0) {
      problems.push_back(at + std::to_string(d.line) + ": the date \"" + d.text +
                         "\" is not written in the order of line " +
                         std::to_string(narrowed ? narrowed->line : dates.front().line) + " (\"" +
                         (narrowed ? narrowed->text : dates.front().text) +
                         "\"); the file's dates fit no single date order");
      return std::nullopt;
    }
    if ((fits & mine) != fits) narrowed = &d;
    fits &= mine;
  }
  // Entries the caller had already put in problems also stop the choice here.
  if (!problems.empty() || dates.empty()) return std::nullopt;
  std::vector<Order> left;
  for (int o = 0; o < kOrders; ++o)
    if (fits & (1u << o)) left.push_back(Order(o));
  if (left.size() == 1) return left[0];
  // Orders that read every date as the same day ("05/05/2026", "05 Nov 2026") are one.
  bool differ = false;
  // Each date parsed and fits every order in left, so these comparisons are between real days.
  for (const DatedText& d : dates) {
    auto days = datesOf(d.text);
    for (Order o : left) differ |= days[o] != days[left[0]];
  }
  if (!differ) return left[0];
  // A remembered order that some date has ruled out is ignored.
  if (remembered && (fits & (1u << *remembered))) return remembered;
  std::string names;
  for (Order o : left) names += std::string(names.empty() ? "" : " or ") + kOrderNames[o];
  // left holds exactly mdy and dmy here: datesOf fills ymd beside them only for month names, where
  // all three agree, so left[1] exists.
  problems.push_back(at + std::to_string(dates.front().line) + ": every date (such as \"" +
                     dates.front().text + "\") can be read as " + names +
                     "; say which with --date-order " + kOrderNames[left[0]] + "|" +
                     kOrderNames[left[1]]);
  return std::nullopt;
}

std::optional<cli::Day> parseStatementDate(std::string_view text) {
  // One date alone: year first, day first with periods or when the first part is no month,
  // else month first.
  auto days = datesOf(text);
  // Month-name dates leave here too, since all their slots hold the same day.
  if (days[kYmd]) return days[kYmd];
  std::string t = trim(text);
  bool periods = t.find('.') != std::string::npos;
  if (periods || !days[kMdy]) return days[kDmy];
  return days[kMdy];
}

}  // namespace zx::bank
