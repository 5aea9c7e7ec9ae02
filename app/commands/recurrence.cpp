/*
 * Turns a rule's text into a unit with its step or day, and computes dates from it on demand, with
 * no stored list. parse() leaves the first date and the end at their defaults, so the caller sets
 * them before asking for dates. nth() applies both ends, and firstOnOrAfter() searches through
 * nth(), so the two agree on where the dates stop.
 */
#include "app/commands/recurrence.h"

#include <algorithm>
#include <charconv>

namespace zx::cmd {

namespace {

int monthLength(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Day `day` of the month `months` after January of year 0, clipped to the month's length.
cli::Day inMonth(std::int64_t months, int day) {
  const int year = int(months / 12), month = int(months % 12) + 1;
  return cli::dayNumber(year, month, std::min(day, monthLength(year, month)));
}

std::optional<long> whole(std::string_view s) {
  long v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end check refuses trailing text such as "14x"; a number too large for long comes back in
  // ec.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Recurrence> Recurrence::parse(std::string_view every) {
  Recurrence r;
  if (every == "yearly") {
    r.unit = kYearly;
    return r;
  }
  if (every.rfind("monthly:", 0) == 0) {
    auto d = whole(every.substr(8));
    if (!d || *d < 1 || *d > 31) return std::nullopt;
    r.unit = kMonthly;
    r.day = int(*d);
    return r;
  }
  if (every.size() >= 2 && (every.back() == 'd' || every.back() == 'w')) {
    auto n = whole(every.substr(0, every.size() - 1));
    // At most about ten years between two dates.
    if (!n || *n < 1 || *n > (every.back() == 'w' ? 520 : 3650)) return std::nullopt;
    r.unit = kDays;
    r.step = int(*n) * (every.back() == 'w' ? 7 : 1);
    return r;
  }
  return std::nullopt;
}

std::string Recurrence::every() const {
  switch (unit) {
    case kMonthly:
      return "monthly:" + std::to_string(day);
    case kYearly:
      return "yearly";
    case kDays:
      // "14d" is held as step 14 and comes back as "2w", which parses to the same step.
      return step % 7 == 0 ? std::to_string(step / 7) + "w" : std::to_string(step) + "d";
  }
  return "";
}

std::optional<cli::Day> Recurrence::nth(std::int64_t n) const {
  if (n < 0 || (count && n >= *count)) return std::nullopt;
  int y, m, d;
  cli::civil(first, y, m, d);
  cli::Day at = first;
  switch (unit) {
    case kDays:
      at = first + n * step;
      break;
    case kMonthly: {
      std::int64_t months = std::int64_t(y) * 12 + (m - 1);
      // With day 15 and a first date of 01/20, 01/15 is too early, so index 0 is 02/15.
      if (inMonth(months, day) < first) ++months;
      // Counted from the starting month, not the previous date, so clipping does not carry over:
      // day 31 gives 01/31, 02/28, 03/31 in a common year.
      at = inMonth(months + n, day);
      break;
    }
    case kYearly:
      at = inMonth((std::int64_t(y) + n) * 12 + (m - 1), d);
      break;
  }
  if (until && at > *until) return std::nullopt;
  return at;
}

std::int64_t Recurrence::firstOnOrAfter(cli::Day d) const {
  if (d <= first) return 0;
  // An estimate from below (a month is at most 31 days, the first one counted from the first
  // date at most 31 more; a year at most 366), then forward.
  std::int64_t n = unit == kDays     ? (d - first) / step
                   : unit == kYearly ? (d - first) / 366
                                     : std::max<std::int64_t>(0, (d - first) / 31 - 1);
  // The loop only moves up, so an estimate too high would skip dates. First 100, step 14, d 130
  // starts at 2 (day 128) and returns 3 (day 142).
  for (;;) {
    auto at = nth(n);
    if (!at || *at >= d) return n;
    ++n;
  }
}

}  // namespace zx::cmd
