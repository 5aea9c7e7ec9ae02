#include "app/commands/forecast_svg.h"

#include <algorithm>

#include "app/cli_money.h"

namespace zx::cmd {

namespace {

constexpr int kWidth = 800, kHeight = 300, kLeft = 90, kRight = 20, kTop = 20, kBottom = 40;

// A coordinate with one decimal, written the same on every machine.
std::string coord(std::int64_t tenths) {
  std::string s = std::to_string(tenths / 10) + "." + std::to_string(std::abs(tenths % 10));
  if (tenths < 0 && tenths > -10) s.insert(0, "-");
  return s;
}

}  // namespace

std::string forecastSvg(cli::Day first, const std::vector<std::int64_t>& registerDay,
                        const std::vector<std::int64_t>& bankDay) {
  const std::size_t n = registerDay.size();
  std::int64_t lo = 0, hi = 0;
  for (std::size_t i = 0; i < n; ++i) {
    lo = std::min({lo, registerDay[i], bankDay[i]});
    hi = std::max({hi, registerDay[i], bankDay[i]});
  }
  if (hi == lo) hi = lo + 100;
  const std::int64_t plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  // Tenths of a pixel in integers: the same picture from the same figures.
  auto x = [&](std::size_t i) {
    return std::int64_t(kLeft) * 10 +
           (n > 1 ? std::int64_t(i) * plotW * 10 / std::int64_t(n - 1) : 0);
  };
  auto y = [&](std::int64_t cents) {
    const __int128 num = __int128(hi - cents) * plotH * 10;
    return std::int64_t(kTop) * 10 + std::int64_t(num / (hi - lo));
  };
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      std::to_string(kWidth) + "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " +
      std::to_string(kWidth) + " " + std::to_string(kHeight) +
      "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      "<title>Forecast of the register and bank balances</title>\n"
      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  const std::int64_t zero = y(0);
  s += "<line x1=\"" + coord(std::int64_t(kLeft) * 10) + "\" y1=\"" + coord(zero) + "\" x2=\"" +
       coord(std::int64_t(kWidth - kRight) * 10) + "\" y2=\"" + coord(zero) +
       "\" stroke=\"#999999\" stroke-dasharray=\"4 3\"/>\n";
  s += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + coord(y(hi)) +
       "\" text-anchor=\"end\">" + cli::money(hi) + "</text>\n";
  s += "<text x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + coord(y(lo)) +
       "\" text-anchor=\"end\">" + cli::money(lo) + "</text>\n";
  if (n > 0) {
    s += "<text x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kHeight - 15) + "\">" +
         cli::isoDate(first) + "</text>\n";
    s += "<text x=\"" + std::to_string(kWidth - kRight) + "\" y=\"" + std::to_string(kHeight - 15) +
         "\" text-anchor=\"end\">" + cli::isoDate(first + std::int64_t(n) - 1) + "</text>\n";
  }
  struct Series {
    const char* name;
    const char* colour;
    const std::vector<std::int64_t>* days;
  } series[] = {{"register", "#1f5fbf", &registerDay}, {"bank", "#c0392b", &bankDay}};
  for (const Series& se : series) {
    s += "<g data-series=\"" + std::string(se.name) + "\">\n<polyline fill=\"none\" stroke=\"" +
         se.colour + "\" stroke-width=\"1.5\" points=\"";
    // Steps: a day's balance holds until the next day's.
    for (std::size_t i = 0; i < n; ++i) {
      if (i) s += " " + coord(x(i)) + "," + coord(y((*se.days)[i - 1])) + " ";
      s += coord(x(i)) + "," + coord(y((*se.days)[i]));
    }
    s += "\"/>\n";
    for (std::size_t i = 0; i < n; ++i)
      s += "<circle cx=\"" + coord(x(i)) + "\" cy=\"" + coord(y((*se.days)[i])) +
           "\" r=\"1\" fill=\"" + se.colour + "\" data-date=\"" +
           cli::isoDate(first + std::int64_t(i)) + "\" data-series=\"" + se.name +
           "\" data-cents=\"" + std::to_string((*se.days)[i]) + "\"/>\n";
    s += "</g>\n";
  }
  s += "<text x=\"" + std::to_string(kLeft + 10) + "\" y=\"" + std::to_string(kTop + 14) +
       "\" fill=\"#1f5fbf\">register balance</text>\n";
  s += "<text x=\"" + std::to_string(kLeft + 140) + "\" y=\"" + std::to_string(kTop + 14) +
       "\" fill=\"#c0392b\">bank balance</text>\n";
  s += "</svg>\n";
  return s;
}

}  // namespace zx::cmd
