/*
 * Turns a forecast's daily balances into a picture by months: up to twelve month-end values taken
 * from the register, then one value for each forecast month, continuing the same two lines. Both
 * stretches share one row of columns, so a forecast month's column is its distance from the start
 * month plus the number of history columns. The two vectors must hold the same number of days, at
 * least one, since they are indexed without a check.
 */
#include "app/commands/forecast_svg.h"

#include <algorithm>

#include "app/commands/chart.h"
#include "app/commands/chart_palette.h"
#include "app/commands/schedule_entry.h"
#include "app/commands/svg_plot.h"

namespace zx::cmd {

namespace {

constexpr chart::Month kHistory = 12;  // months of the register's own before the forecast

chart::Month monthOfDay(cli::Day d) {
  int y, m, dd;
  cli::civil(d, y, m, dd);
  return chart::monthOf(y, m);
}

// The lowest day of `days` (the first of equals).
std::size_t lowest(const std::vector<std::int64_t>& days) {
  return std::size_t(std::min_element(days.begin(), days.end()) - days.begin());
}

}  // namespace

std::string forecastSvg(const cli::Register& reg, cli::Day first,
                        const std::vector<std::int64_t>& registerDay,
                        const std::vector<std::int64_t>& bankDay) {
  const chart::Month start = monthOfDay(first);
  const chart::Month end = monthOfDay(first + std::int64_t(registerDay.size()) - 1);
  // The months before the forecast, as the chart has them.
  const chart::Months months(reg);
  // Unless the register's months begin before the start month, this stays at start and there are
  // no history columns. Otherwise a forecast starting in March 2025 reaches back to March 2024 at
  // most.
  chart::Month from = start;
  if (!months.empty() && months.firstUsed() < start)
    from = std::max(months.firstUsed(), start - kHistory);
  plot::Picture p;
  p.title = reg.name() + ": balances, forecast from " + shortDate(first) + " to " +
            shortDate(first + std::int64_t(registerDay.size()) - 1);
  p.desc = "The register's and the bank's balance at each month's end: from the register up to " +
           chart::shortMonth(start - 1) +
           ", then forecast with the scheduled items, the last month at the forecast's last day. "
           "Every point carries its amount in cents.";
  p.linesHeading = "register and bank balance at each month's end, then forecast";
  plot::Line regLine{"register balance", std::string(chart::kRegisterLine.hex), {}};
  plot::Line bankLine{"bank balance", std::string(chart::kBankLine.hex), {}};
  if (from < start) {
    const chart::Chart c = months.chart(from, start - 1, 0);
    for (chart::Month m = from; m < start; ++m) {
      p.columns.push_back({chart::shortMonth(m), chart::isoMonth(m)});
      regLine.cents.push_back(c.registerBalance[std::size_t(m - from)]);
      bankLine.cents.push_back(c.bankBalance[std::size_t(m - from)]);
    }
  }
  const std::size_t forecastFrom = p.columns.size();
  // Each forecast month's value is its last day's in the forecast.
  std::size_t day = 0;
  // Each turn finds day on the first forecast day of month m. With a start on January 30 and five
  // days, January takes index 1 (the 31st) and February index 4 (the 3rd).
  for (chart::Month m = start; m <= end; ++m) {
    while (day + 1 < registerDay.size() && monthOfDay(first + std::int64_t(day) + 1) == m) ++day;
    p.columns.push_back({chart::shortMonth(m), chart::isoMonth(m)});
    regLine.cents.push_back(registerDay[day]);
    bankLine.cents.push_back(bankDay[day]);
    if (day + 1 < registerDay.size()) ++day;
  }
  // The marks below name a line by its place here, 0 for the register and 1 for the bank, so the
  // order has to stay.
  p.lines = {regLine, bankLine};
  p.marks.push_back({0, forecastFrom, "forecast from " + shortDate(first)});
  const std::size_t lowReg = lowest(registerDay), lowBank = lowest(bankDay);
  p.marks.push_back({0,
                     forecastFrom + std::size_t(monthOfDay(first + std::int64_t(lowReg)) - start),
                     "lowest register balance " + cli::money(registerDay[lowReg]) + " on " +
                         shortDate(first + std::int64_t(lowReg))});
  p.marks.push_back({1,
                     forecastFrom + std::size_t(monthOfDay(first + std::int64_t(lowBank)) - start),
                     "lowest bank balance " + cli::money(bankDay[lowBank]) + " on " +
                         shortDate(first + std::int64_t(lowBank))});
  p.belowZero = std::string(chart::kBelowZero);
  return plot::svg(p);
}

}  // namespace zx::cmd
