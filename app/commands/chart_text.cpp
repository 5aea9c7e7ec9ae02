// The chart for the terminal: a row per month, its bar as long as its amount against the
// widest, which fills the width given. In a UTF-8 locale a cell holds eighths of a block, so a
// bar's length is its amount to an eighth of a cell; otherwise whole cells of '#'. Each key's
// part starts with its letter unless colours tell the keys apart. Every edge is the rounded
// running total, so the parts of a bar add up to its length.
#include <algorithm>

#include "app/commands/chart.h"
#include "app/commands/chart_palette.h"

namespace zx::cmd::chart {

namespace {

constexpr std::size_t kLabel = 6;  // "03/26 "
constexpr const char* kEighths[9] = {"",       "\u258F", "\u258E", "\u258D", "\u258C",
                                     "\u258B", "\u258A", "\u2589", "\u2588"};

struct Part {
  char letter;
  int sgr;
  std::int64_t cents;
};

struct Style {
  bool utf8, colour;
  std::size_t width;   // the bars' cells
  std::size_t amount;  // the widest amount
};

std::string sgr(int code) {
  return "\x1b[" + std::to_string(code) + "m";
}
constexpr const char* kReset = "\x1b[0m";

// round(a * b / c) for a, b >= 0 and c > 0, without overflow.
std::int64_t scaled(std::int64_t a, std::int64_t b, std::int64_t c) {
  return std::int64_t((2 * __int128(a) * b + c) / (2 * __int128(c)));
}

std::string padLeft(const std::string& s, std::size_t w) {
  return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

// One bar: `parts` against the largest total `most`.
std::string bar(const std::vector<Part>& parts, std::int64_t most, const Style& st) {
  const std::int64_t unit = st.utf8 ? 8 : 1;
  const std::int64_t units = std::int64_t(st.width) * unit;
  std::vector<std::int64_t> edge;
  std::int64_t sum = 0;
  for (const Part& p : parts) {
    sum += std::max<std::int64_t>(p.cents, 0);
    edge.push_back(most > 0 ? scaled(sum, units, most) : 0);
  }
  const std::int64_t end = edge.empty() ? 0 : edge.back();
  const bool letters = !st.utf8 || !st.colour;
  std::string out;
  std::size_t k = 0, cells = 0;
  int shown = -1;  // the part whose colour is on
  auto partAt = [&](std::int64_t u) {
    while (k < edge.size() && edge[k] <= u) ++k;
    return k;
  };
  std::size_t started = SIZE_MAX;
  for (std::int64_t c = 0; c * unit < end; ++c, ++cells) {
    const std::size_t p = partAt(c * unit);
    const std::int64_t fill = std::min(unit, end - c * unit);
    if (st.colour && int(p) != shown) out += sgr(parts[p].sgr), shown = int(p);
    if (letters && p != started && fill == unit)
      out += parts[p].letter, started = p;
    else
      out += st.utf8 ? kEighths[fill] : "#";
  }
  if (st.colour && shown >= 0) out += kReset;
  out += std::string(st.width - std::min(cells, st.width), ' ');
  return out;
}

std::string row(Month m, const std::vector<Part>& parts, std::int64_t most, std::int64_t total,
                const Style& st) {
  return shortMonth(m) + " " + bar(parts, most, st) + " " + padLeft(cli::money(total), st.amount) +
         "\n";
}

// The keys, as many to a line as the width takes.
std::string legend(const Chart& c, const Style& st, std::size_t width) {
  std::string s = "keys:";
  std::size_t used = s.size();
  for (const Series& k : c.spending) {
    const Colour& colour = kKeyColours[std::size_t(k.colour)];
    const std::size_t w = 2 + 2 + k.name.size();
    if (used + w > width && used > 0) s += "\n", used = 0;
    s += used ? "  " : "";
    if (st.colour) s += sgr(colour.sgr);
    s += st.utf8 && st.colour ? std::string(kEighths[8]) : std::string(1, k.letter);
    if (st.colour) s += kReset;
    s += " " + k.name;
    used += used ? w : w - 2;
  }
  return s + "\n";
}

std::string balances(const Chart& c, const Style& st) {
  constexpr std::size_t w = 14;
  std::string s = "balance at the month's end\n" + std::string(kLabel, ' ') +
                  padLeft("register", w) + padLeft("bank", w) + padLeft("outstanding", w) + "\n";
  auto amount = [&](std::int64_t cents) {
    const std::string a = padLeft(cli::money(cents), w);
    return st.colour && cents < 0 ? sgr(31) + a + kReset : a;
  };
  for (std::size_t i = 0; i < c.months(); ++i) {
    s += shortMonth(c.first + Month(i)) + " " + amount(c.registerBalance[i]) +
         amount(c.bankBalance[i]) + amount(c.registerBalance[i] - c.bankBalance[i]);
    for (const std::string& d : c.statements[i]) s += "  statement " + d;
    s += "\n";
  }
  return s;
}

}  // namespace

std::string text(const Chart& c, std::size_t width, bool utf8, bool colour) {
  std::int64_t mostSpent = 0, mostIn = 0;
  std::size_t amount = 4;
  for (std::size_t i = 0; i < c.months(); ++i) {
    // The bars draw no refund (a part below zero): the widest is the widest drawn.
    std::int64_t drawn = 0;
    for (const Series& k : c.spending) drawn += std::max<std::int64_t>(k.cents[i], 0);
    mostSpent = std::max(mostSpent, drawn);
    mostIn = std::max(mostIn, c.deposits[i]);
    amount = std::max({amount, cli::money(c.spent(i)).size(), cli::money(c.deposits[i]).size()});
  }
  const std::size_t fixed = kLabel + 1 + amount;
  Style st{utf8, colour, width > fixed ? width - fixed : 1, amount};
  std::string s = c.registerName + ": spending by memo key, " + shortMonth(c.first) + " to " +
                  shortMonth(c.last) + "\n" + legend(c, st, width);
  for (std::size_t i = 0; i < c.months(); ++i) {
    std::vector<Part> parts;
    for (const Series& k : c.spending)
      parts.push_back({k.letter, kKeyColours[std::size_t(k.colour)].sgr, k.cents[i]});
    s += row(c.first + Month(i), parts, mostSpent, c.spent(i), st);
  }
  s += "deposits\n";
  for (std::size_t i = 0; i < c.months(); ++i)
    s += row(c.first + Month(i), {{'+', kDeposits.sgr, c.deposits[i]}}, mostIn, c.deposits[i], st);
  return s + balances(c, st);
}

}  // namespace zx::cmd::chart
