// The dates of a scheduled item: its rule (`monthly:D`, `Nd`, `Nw`, `yearly`), its first date
// and its end (a last date or a count), as day numbers. Pure arithmetic on the one calendar.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/cli_dates.h"

namespace zx::cmd {

struct Recurrence {
  enum Unit { kMonthly, kDays, kYearly };
  Unit unit = kMonthly;
  int step = 1;  // kDays: the days between two dates (a week is 7)
  int day = 1;   // kMonthly: the day of the month; a shorter month takes its last day
  cli::Day first = 0;
  std::optional<cli::Day> until;      // the last date it may fall on
  std::optional<std::int64_t> count;  // how many dates it has in all

  // "monthly:31", "14d", "2w", "yearly"; nullopt for anything else.
  static std::optional<Recurrence> parse(std::string_view every);
  // The rule as parse() reads it.
  std::string every() const;

  // The n-th date (n from 0): for monthly, the first day D on or after the first date and one
  // month apart from there; for yearly, the first date's month and day (02/29 is 02/28 in a
  // common year). nullopt past the end.
  std::optional<cli::Day> nth(std::int64_t n) const;
  // The index of the first date on or after `d` (a date past the end gives an index nth()
  // refuses).
  std::int64_t firstOnOrAfter(cli::Day d) const;
};

}  // namespace zx::cmd
