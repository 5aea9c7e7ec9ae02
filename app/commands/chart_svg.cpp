// The chart as an SVG picture: the spending by key and the deposits side by side in each
// month, and below them the two balance lines with the statements' dates marked.
#include "app/commands/chart.h"
#include "app/commands/chart_palette.h"
#include "app/commands/svg_plot.h"

namespace zx::cmd::chart {

std::string svg(const Chart& c) {
  plot::Picture p;
  const std::string window = shortMonth(c.first) + " to " + shortMonth(c.last);
  p.title = c.registerName + ": spending, deposits and balances, " + window;
  p.desc = "Per month from " + window +
           ": the checks' amounts stacked by memo key (the largest keys and other), the "
           "deposits beside them, and the register's and the bank's balance at each month's "
           "end. Every bar part and point carries its amount in cents.";
  for (std::size_t i = 0; i < c.months(); ++i)
    p.columns.push_back({shortMonth(c.first + Month(i)), isoMonth(c.first + Month(i))});
  p.barsHeading = "spending by memo key and deposits per month";
  p.linesHeading = "register and bank balance at each month's end";
  plot::Stack spending;
  for (const Series& s : c.spending)
    spending.layers.push_back(
        {s.name, std::string(kKeyColours[std::size_t(s.colour)].hex), s.cents});
  p.stacks = {spending, {{{"deposits", std::string(kDeposits.hex), c.deposits}}}};
  p.lines = {{"register balance", std::string(kRegisterLine.hex), c.registerBalance},
             {"bank balance", std::string(kBankLine.hex), c.bankBalance}};
  for (std::size_t i = 0; i < c.months(); ++i)
    for (const std::string& d : c.statements[i]) p.marks.push_back({1, i, "statement " + d});
  p.belowZero = std::string(kBelowZero);
  return plot::svg(p);
}

}  // namespace zx::cmd::chart
