// The chart's figures: for each month of a window, the checks' amounts by memo key (the largest
// keys and "other"), the deposits, and the register's and the bank's balance at the month's
// end, all in cents; read in one pass over the register (chart_months.cpp) and written as
// text, CSV or SVG (chart_text.cpp, chart_csv.cpp, chart_svg.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/cli.h"

namespace zx::cmd::chart {

// A month as a count of months: year * 12 + (month - 1).
using Month = int;
constexpr Month monthOf(int year, int month) {
  return year * 12 + month - 1;
}
std::string isoMonth(Month m);    // "2026-03"
std::string shortMonth(Month m);  // "03/26", as the register writes dates

// One series of spending: a memo key's (or "other"), its amount in each month of the window.
struct Series {
  std::string name;  // as the journal export names the key: "food", "medical", "other"
  char letter;       // the key's character ('F', '$'), 'O' for "other"
  int colour;        // an index of the palette (chart_palette.h), the same for a key each time
  std::vector<std::int64_t> cents;
};

struct Chart {
  std::string registerName;
  Month first = 0, last = 0;     // the window, both included
  std::vector<Series> spending;  // largest first, "other" last
  // Per month of the window; the balances at the month's end: every record the balance
  // inquiry counts, and the canceled ones alone.
  std::vector<std::int64_t> deposits, registerBalance, bankBalance;
  // Per month of the window: the statements' dates ("2026-03-31") the database knows.
  std::vector<std::vector<std::string>> statements;
  std::size_t months() const { return std::size_t(last - first + 1); }
  std::int64_t spent(std::size_t month) const;
};

// What the pass found: the register's amounts per month, over every month the century rule
// reaches, and the records left out (named on standard error as they are met).
class Months {
 public:
  // One pass over `reg`.
  explicit Months(const cli::Register& reg);
  std::size_t leftOut() const { return leftOut_; }
  bool empty() const { return firstUsed_ > lastUsed_; }
  Month firstUsed() const { return firstUsed_; }
  Month lastUsed() const { return lastUsed_; }
  // The chart of the window [first, last] with the `top` largest keys of that window and
  // "other".
  Chart chart(Month first, Month last, std::size_t top) const;

 private:
  // Every memo key of the table, then the memo of the user's own.
  static constexpr std::size_t kKeys = 16, kOwn = kKeys - 1;
  struct Totals {
    std::int64_t key[kKeys] = {};
    std::int64_t deposits = 0, registerChange = 0, bankChange = 0;
  };
  const Totals* at(Month m) const;
  std::string name_;
  Month base_ = 0;  // the first month the table holds
  std::vector<Totals> table_;
  Month firstUsed_, lastUsed_;
  std::size_t leftOut_ = 0;
};

// The writers. `width`: the terminal's columns; `utf8`: block characters; `colour`: SGR codes.
std::string text(const Chart& c, std::size_t width, bool utf8, bool colour);
std::string csv(const Chart& c);
std::string svg(const Chart& c);

}  // namespace zx::cmd::chart
