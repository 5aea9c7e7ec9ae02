/*
 * Cuts a form's texts into parts and turns values into the text of report cells. The cell writers
 * append to the caller's string, so a line can grow cell by cell in one buffer. appendCell() picks
 * the writer by the value's type: numbers that do not fit become asterisks, while other values are
 * cut or padded to the width. Totals take their own path, which gives up the width rather than the
 * digits.
 */
#include "runtime/report/report_cells.h"

#include <algorithm>
#include <optional>
#include <variant>

namespace zx::report {

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    // There is one part more than there are semicolons: empty text gives one empty part, and "A;"
    // gives "A" and an empty one.
    std::size_t semi = text.find(';', start);
    parts.emplace_back(text.substr(start, semi == text.npos ? text.npos : semi - start));
    if (semi == text.npos) return parts;
    start = semi + 1;
  }
}

std::vector<std::string> splitExpressions(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  char close = 0;
  for (char c : text) {
    // Inside a literal only its own closing character counts, so "a;b";C splits into "a;b" and C.
    // A literal left open runs to the end, and no later semicolon splits.
    if (close) {
      if (c == close) close = 0;
    } else if (c == '"' || c == '\'') {
      close = c;
    } else if (c == '[') {
      close = ']';
    } else if (c == ';') {
      parts.push_back(std::move(current));
      // A moved-from string has no promised content, so it is emptied before reuse.
      current.clear();
      continue;
    }
    current += c;
  }
  parts.push_back(std::move(current));
  return parts;
}

Part compilePart(std::string_view text) {
  // The values follow the order of Part's members. Position -1 makes eval() compute the expression
  // until a field's position is set.
  return Part{std::string(text),
              Expression::compile(text),
              -1,
              false,
              false,
              0,
              0,
              FixedNumber(),
              0,
              Value{}};
}

bool plainStored(std::string_view text, int decimals, std::int64_t& units) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == text.npos) return false;
  const bool negative = text[i] == '-';
  if (negative) ++i;
  // The point's place is counted from the right: "  -12.50" with 2 decimals has 8 characters, so
  // it must be at index 5, and the units are -1250. For a text too short the subtraction wraps, so
  // the next line checks the size before it looks at that index.
  const std::size_t point = decimals ? text.size() - std::size_t(decimals) - 1 : text.size();
  if (decimals && (text.size() < std::size_t(decimals) + 1 || text[point] != '.')) return false;
  // Refuses a text with no whole digit, such as ".50", and more than 18 digits in all, which keeps
  // v within 64 bits.
  if (point <= i || point - i > 18 - std::size_t(decimals)) return false;
  if (point - i > 1 && text[i] == '0') return false;
  std::int64_t v = 0;
  auto digits = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      // A character below '0' wraps to a large unsigned value, so one comparison refuses
      // everything but digits, trailing blanks included.
      const unsigned d = unsigned(std::uint8_t(text[k])) - '0';
      if (d > 9) return false;
      v = v * 10 + d;
    }
    return true;
  };
  if (!digits(i, point) || !digits(decimals ? point + 1 : point, text.size())) return false;
  if (negative && v == 0) return false;
  units = negative ? -v : v;
  return true;
}

void appendNumberCell(std::string& out, const Decimal& d, int width, int decimals) {
  std::optional<Decimal> shown = d.checkedFormat({.width = width, .decimals = decimals});
  if (shown)
    shown->appendDisplay(out);
  else
    out.append(static_cast<std::size_t>(width), '*');
}

void appendPadded(std::string& out, std::string_view text, int width) {
  const auto w = static_cast<std::size_t>(width);
  out.append(text.substr(0, w));
  out.append(w - std::min(w, text.size()), ' ');
}

std::string totalCell(const Decimal& d, int width, int decimals) {
  const std::optional<Decimal> shown = d.checkedFormat({.width = width, .decimals = decimals});
  // Without a fitting format the number's own plain text is returned, so the result can be longer
  // than `width`.
  if (!shown) return d.plain();
  std::string cell = shown->display();
  return cell.find('*') == std::string::npos ? cell : shown->plain();
}

void appendCell(std::string& out, const ValueView& v, int width, int decimals) {
  if (const auto* d = std::get_if<Decimal>(&v)) return appendNumberCell(out, *d, width, decimals);
  if (const auto* text = std::get_if<std::string_view>(&v)) return appendPadded(out, *text, width);
  if (const auto* logical = std::get_if<bool>(&v)) {
    // Too narrow for ".T.": the letter alone still tells true from false.
    const bool t = *logical;
    return appendPadded(out, width < 3 ? (t ? "T" : "F") : (t ? ".T." : ".F."), width);
  }
  // Only a date is left here. A further type in ValueView would need its own branch above, or
  // std::get throws.
  appendPadded(out, std::get<Date>(v).dtoc(), width);
}

// Replaces what `out` held and applies no width, so long texts that differ only near their end
// stay different.
void assignKeyText(std::string& out, const ValueView& v) {
  if (const auto* d = std::get_if<Decimal>(&v)) return void(out = d->plain());
  if (const auto* text = std::get_if<std::string_view>(&v)) return void(out.assign(*text));
  if (const auto* logical = std::get_if<bool>(&v)) return void(out = *logical ? ".T." : ".F.");
  out = std::get<Date>(v).dtoc();
}

}  // namespace zx::report
