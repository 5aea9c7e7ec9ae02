// The chart as CSV: one row per month and series (RFC 4180, as the export writes it), amounts
// with two decimals, spending positive.
#include "app/cli_csv.h"
#include "app/commands/chart.h"

namespace zx::cmd::chart {

std::string csv(const Chart& c) {
  std::string out = "month,series,amount\r\n";
  auto row = [&](const std::string& month, std::string_view series, std::int64_t cents) {
    out += month;
    out += ',';
    cli::appendCsvText(out, series);
    out += ',';
    cli::appendMoney(out, cents);
    out += "\r\n";
  };
  for (std::size_t i = 0; i < c.months(); ++i) {
    const std::string month = isoMonth(c.first + Month(i));
    for (const Series& s : c.spending) row(month, s.name, s.cents[i]);
    row(month, "deposits", c.deposits[i]);
    row(month, "register balance", c.registerBalance[i]);
    row(month, "bank balance", c.bankBalance[i]);
  }
  return out;
}

}  // namespace zx::cmd::chart
