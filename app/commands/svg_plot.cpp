/*
 * Draws a Picture as one SVG string, stacking a bar panel, a line panel and a legend from top to
 * bottom. The horizontal layout is fixed once, from the counts of stacks and columns, so both
 * panels share the same columns. A running y goes by reference through the panels, and each moves
 * it past what it drew. Its last value is the height of the image, so the body is built before the
 * header. Positions are rounded to whole pixels, while the exact cents travel in data attributes
 * and hover titles.
 */
#include "app/commands/svg_plot.h"

#include <algorithm>

#include "app/cli_money.h"

namespace zx::plot {

namespace {

// The layout, in pixels (whole numbers: every edge lies on the pixel grid).
constexpr std::int64_t kLeft = 84, kRight = 16, kTop = 34, kBarWidth = 14, kBarGap = 2,
                       kColumnGap = 10, kBarsHeight = 200, kLinesHeight = 160, kPad = 12,
                       kHeading = 18, kLabels = 20, kLegendRow = 18, kLeastWidth = 600;

// round(a * b / c) for a, b >= 0 and c > 0.
std::int64_t scaled(__int128 a, std::int64_t b, __int128 c) {
  // Adding c before dividing by 2c rounds halves up: a = 1, b = 200, c = 3 gives 403 / 6 = 67. The
  // product is formed in 128 bits because cents times pixels can exceed 64.
  return std::int64_t((2 * a * b + c) / (2 * c));
}

// Text for XML: the markup characters escaped; control bytes and bytes that are not UTF-8
// become '?', so that the file is always well-formed.
std::string xml(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length; 0 marks a byte that cannot start one. A truncated
    // sequence or a wrong continuation byte also sets n to 0, which ends the loop below.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    for (std::size_t k = 1; n && k < n; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) n = 0;
    // Tabs and newlines are replaced too. Only one byte is skipped, so reading resumes at the very
    // next one: C3 41 becomes "?A".
    if (n == 0 || (n == 1 && (c < 0x20 || c == 0x7F))) {
      out += '?';
      ++i;
      continue;
    }
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string num(std::int64_t v) {
  return std::to_string(v);
}

class Writer {
 public:
  // Treating zero stacks or columns as one keeps the group width positive and the division
  // defined. With 2 stacks and 3 columns the group is 30, the column max(40, 500 / 3) = 166, and
  // the width 598 is raised to 600. With 20 columns the column stays at 40 and the image grows to
  // 900.
  explicit Writer(const Picture& p) : p_(p) {
    const std::int64_t stacks = std::max<std::int64_t>(1, std::int64_t(p.stacks.size()));
    group_ = stacks * kBarWidth + (stacks - 1) * kBarGap;
    // A few columns share the least width among them.
    const std::int64_t n = std::max<std::int64_t>(1, std::int64_t(p.columns.size()));
    column_ = std::max(group_ + kColumnGap, (kLeastWidth - kLeft - kRight) / n);
    width_ = std::max(kLeastWidth, kLeft + column_ * n + kRight);
  }

  std::string write() {
    std::int64_t y = kTop;
    std::string body;
    if (!p_.stacks.empty()) body += bars(y);
    if (!p_.lines.empty()) body += lines(y);
    body += legend(y);
    // Read only now, after legend() has moved y to the bottom edge.
    const std::string w = num(width_), h = num(y);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h +
           "\" font-family=\"DejaVu Sans, Verdana, sans-serif\" font-size=\"11\" role=\"img\" "
           "aria-labelledby=\"title desc\">\n<title id=\"title\">" +
           xml(p_.title) + "</title>\n<desc id=\"desc\">" + xml(p_.desc) +
           "</desc>\n<rect width=\"" + w + "\" height=\"" + h +
           "\" fill=\"#ffffff\"/>\n<text x=\"" + num(kLeft) +
           "\" y=\"22\" font-size=\"14\" "
           "fill=\"#222222\">" +
           xml(p_.title) + "</text>\n" + body + "</svg>\n";
  }

 private:
  // Where column c's bars start: the group in the middle of its column.
  std::int64_t columnX(std::size_t c) const {
    return kLeft + column_ * std::int64_t(c) + (column_ - group_) / 2;
  }
  // Line points, marks and month labels use this too, so they line up with the bars above them.
  std::int64_t centre(std::size_t c) const { return columnX(c) + group_ / 2; }

  static std::string text(std::int64_t x, std::int64_t y, const std::string& s,
                          const char* anchor = "start") {
    return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"" + anchor +
           "\" fill=\"#333333\">" + xml(s) + "</text>\n";
  }
  std::string heading(std::int64_t& y, const std::string& s) {
    std::string out = text(kLeft, y + 12, s);
    y += kHeading;
    return out;
  }
  std::string rule(std::int64_t y) const {
    return "<rect x=\"" + num(kLeft) + "\" y=\"" + num(y) + "\" width=\"" +
           num(width_ - kLeft - kRight) + "\" height=\"1\" fill=\"#999999\"/>\n";
  }
  std::string labels(std::int64_t& y) {
    std::string out;
    for (std::size_t c = 0; c < p_.columns.size(); ++c)
      out += text(centre(c), y + 14, p_.columns[c].label, "middle");
    y += kLabels;
    return out;
  }
  // Continues a start tag the caller has left open, closes it and adds the hover title; the caller
  // still has to write the end tag. c must be a valid column.
  std::string point(const std::string& series, std::size_t c, std::int64_t cents) const {
    return "data-month=\"" + xml(p_.columns[c].key) + "\" data-series=\"" + xml(series) +
           "\" data-cents=\"" + num(cents) + "\"><title>" + xml(series) + ", " +
           xml(p_.columns[c].label) + ": " + cli::money(cents) + "</title>";
  }

  std::string bars(std::int64_t& y) {
    std::string out = heading(y, p_.barsHeading);
    // The tallest stack in any column sets one scale for all stacks. Negative amounts count as
    // zero height here and below, but keep their real value in data-cents.
    std::int64_t most = 0;
    for (const Stack& s : p_.stacks)
      for (std::size_t c = 0; c < p_.columns.size(); ++c) {
        std::int64_t sum = 0;
        for (const Layer& l : s.layers) sum += std::max<std::int64_t>(l.cents[c], 0);
        most = std::max(most, sum);
      }
    const std::int64_t base = y + kPad + kBarsHeight;
    out += text(kLeft - 6, y + kPad + 4, cli::money(most), "end");
    out += text(kLeft - 6, base + 4, cli::money(0), "end");
    out += "<g shape-rendering=\"crispEdges\" data-baseline=\"" + num(base) + "\" data-height=\"" +
           num(kBarsHeight) + "\" data-most=\"" + num(most) + "\">\n";
    for (std::size_t s = 0; s < p_.stacks.size(); ++s)
      for (std::size_t c = 0; c < p_.columns.size(); ++c) {
        const std::int64_t x = columnX(c) + std::int64_t(s) * (kBarWidth + kBarGap);
        __int128 sum = 0;
        std::int64_t below = base;  // the edge of the part drawn last
        for (const Layer& l : p_.stacks[s].layers) {
          sum += std::max<std::int64_t>(l.cents[c], 0);
          // Edges come from the running sum, not from separately rounded heights, so parts meet
          // without gaps and the tallest stack fills the panel exactly. Three parts of 1 cent with
          // most = 3 have edges at 67, 133 and 200, where rounding each alone would reach 201. If
          // most is 0, everything stays flat on the baseline.
          const std::int64_t top = most > 0 ? base - scaled(sum, kBarsHeight, most) : base;
          out += "<rect x=\"" + num(x) + "\" y=\"" + num(top) + "\" width=\"" + num(kBarWidth) +
                 "\" height=\"" + num(below - top) + "\" fill=\"" + l.colour + "\" " +
                 point(l.series, c, l.cents[c]) + "</rect>\n";
          below = top;
        }
      }
    out += "</g>\n";
    out += rule(base);
    y = base;
    return out + labels(y);
  }

  std::string lines(std::int64_t& y) {
    std::string out = heading(y, p_.linesHeading);
    // Starting both at 0 keeps the zero line inside the panel.
    std::int64_t lo = 0, hi = 0;
    for (const Line& l : p_.lines)
      for (std::int64_t v : l.cents) lo = std::min(lo, v), hi = std::max(hi, v);
    const __int128 range = hi > lo ? __int128(hi) - lo : 100;
    const std::int64_t top = y + kPad;
    // Measures down from hi, so the first argument is never negative, as scaled() needs. With hi =
    // 300 and lo = -100, zero lies 300 * 160 / 400 = 120 pixels below top.
    auto at = [&](std::int64_t v) { return top + scaled(__int128(hi) - v, kLinesHeight, range); };
    const std::int64_t zero = at(0), bottom = top + kLinesHeight;
    // Drawn before the lines so that it stays behind them.
    if (lo < 0 && !p_.belowZero.empty())
      out += "<rect x=\"" + num(kLeft) + "\" y=\"" + num(zero) + "\" width=\"" +
             num(width_ - kLeft - kRight) + "\" height=\"" + num(bottom - zero) + "\" fill=\"" +
             p_.belowZero +
             "\" shape-rendering=\"crispEdges\"><title>below "
             "zero</title></rect>\n";
    out += text(kLeft - 6, top + 4, cli::money(hi), "end");
    if (lo < 0) out += text(kLeft - 6, bottom + 4, cli::money(lo), "end");
    out += text(kLeft - 6, zero + 4, cli::money(0), "end");
    out += rule(zero);
    for (const Line& l : p_.lines) {
      std::string pts;
      // A line with fewer amounts than columns simply ends early; it must not have more, because
      // point() looks up the column.
      for (std::size_t c = 0; c < l.cents.size(); ++c)
        pts += (c ? " " : "") + num(centre(c)) + "," + num(at(l.cents[c]));
      out += "<polyline points=\"" + pts + "\" fill=\"none\" stroke=\"" + l.colour +
             "\" stroke-width=\"2\" data-series=\"" + xml(l.series) + "\"/>\n";
      for (std::size_t c = 0; c < l.cents.size(); ++c)
        out += "<circle cx=\"" + num(centre(c)) + "\" cy=\"" + num(at(l.cents[c])) +
               "\" r=\"3\" fill=\"" + l.colour + "\" " + point(l.series, c, l.cents[c]) +
               "</circle>\n";
    }
    for (const Mark& m : p_.marks) {
      // A mark that refers to no existing line or amount is skipped.
      if (m.line >= p_.lines.size() || m.column >= p_.lines[m.line].cents.size()) continue;
      // The diamond's lower tip ends 6 pixels above the point's centre, clear of the circle of
      // radius 3.
      const std::int64_t x = centre(m.column), my = at(p_.lines[m.line].cents[m.column]) - 6;
      out += "<path d=\"M" + num(x) + "," + num(my - 10) +
             " l5,5 l-5,5 l-5,-5 z\" fill=\"none\" "
             "stroke=\"#000000\" data-month=\"" +
             xml(p_.columns[m.column].key) + "\"><title>" + xml(m.text) + "</title></path>\n";
    }
    y = bottom;
    return out + labels(y);
  }

  std::string legend(std::int64_t& y) {
    std::string out;
    std::int64_t x = kLeft;
    auto item = [&](const std::string& name, const std::string& colour) {
      // Estimated width: 22 for the swatch and gaps plus 7 per byte, so "Rent" takes 50. Non-ASCII
      // letters count more than once and just get extra room.
      const std::int64_t w = 22 + 7 * std::int64_t(name.size());
      // The first item of a row never wraps, so an overlong name leaves no empty row.
      if (x > kLeft && x + w > width_ - kRight) x = kLeft, y += kLegendRow;
      out += "<rect x=\"" + num(x) + "\" y=\"" + num(y + 4) +
             "\" width=\"10\" height=\"10\" fill=\"" + colour +
             "\" shape-rendering=\"crispEdges\"/>\n" + text(x + 14, y + 13, name);
      x += w;
    };
    for (const Stack& s : p_.stacks)
      for (const Layer& l : s.layers) item(l.series, l.colour);
    for (const Line& l : p_.lines) item(l.series, l.colour);
    y += kLegendRow + 6;
    return out;
  }

  // Held by reference, so the picture must outlive the writer.
  const Picture& p_;
  std::int64_t group_ = 0, column_ = 0, width_ = 0;
};

}  // namespace

std::string svg(const Picture& p) {
  return Writer(p).write();
}

}  // namespace zx::plot
