/*
 * Moves dates between typed, stored, shown and day-number forms. Text that cannot be read becomes
 * the empty Date, recognised by its zero year, so callers test empty() instead of catching errors.
 * Arithmetic goes through dayNumber and back through dateOfDay. Only today() looks outside its
 * arguments, at the environment first and then the clock, and the shorter parseDate takes the
 * current year from it.
 */
#include "runtime/core/date.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "runtime/core/ascii.h"

namespace zx {
namespace {

namespace chr = std::chrono;

// Julian day number of 1970-01-01.
constexpr std::int64_t kJulianDayOfEpoch = 2440588;

// The date set in ZORBIX_TODAY (YYYY-MM-DD), if it holds one.
std::optional<Date> todayFromEnvironment() {
  const char* set = std::getenv("ZORBIX_TODAY");
  if (!set) return std::nullopt;
  const std::string_view t(set);
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  const Date d = dateFromStored(std::string(t.substr(0, 4)) + std::string(t.substr(5, 2)) +
                                std::string(t.substr(8, 2)));
  // dateFromStored checks digits only, so 2026-02-30 gets this far; refusing it makes today() use
  // the clock.
  if (!validDate(d.year, d.month, d.day)) return std::nullopt;
  return d;
}

}  // namespace

Date Date::today() {
  if (std::optional<Date> set = todayFromEnvironment()) return *set;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string Date::dtoc() const {
  if (empty()) return "  /  /  ";
  return mmddyy(month, day, year);
}

int compareDates(const Date& a, const Date& b) {
  // 2026-03-15 becomes 20260315, and the empty date 0, which sorts it first.
  auto key = [](const Date& d) { return (d.year * 100 + d.month) * 100 + d.day; };
  return key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0;
}

std::string mmddyy(int month, int day, int year) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
  return buf;
}

bool validDate(int y, int m, int d) {
  // Ranges come first, as chrono's month and day hold small unsigned values that a large or
  // negative number could wrap into. ok() then finds the short months.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  return chr::year_month_day{chr::year{y}, chr::month{static_cast<unsigned>(m)},
                             chr::day{static_cast<unsigned>(d)}}
      .ok();
}

// Any month and day count on from the year's first day: a damaged field still gets a number.
std::int64_t dayNumber(const Date& d) {
  // In 2026, month 13 counts on to January 2027, and February 30 becomes March 2.
  const chr::year_month first = chr::year{d.year} / chr::January + chr::months{d.month - 1};
  return (chr::sys_days{first / 1} + chr::days{d.day - 1}).time_since_epoch().count();
}

Date dateOfDay(std::int64_t days) {
  const chr::year_month_day ymd{chr::sys_days{chr::days{days}}};
  return Date{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
              static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

std::optional<Date> addDays(const Date& date, std::int64_t days) {
  if (date.empty()) return date;
  // More days than the years 1 to 9999 hold, so no valid result is lost, and the sum below cannot
  // overflow.
  if (days > 3'700'000 || days < -3'700'000) return std::nullopt;
  Date r = dateOfDay(dayNumber(date) + days);
  if (!validDate(r.year, r.month, r.day)) return std::nullopt;
  return r;
}

int fullYear(int twoDigitYear, int thisYear) {
  // In 2026, 80 gives 2080, past 2075, and becomes 1980. In 2060, 5 gives 2005, before 2010, and
  // becomes 2105.
  int year = thisYear - thisYear % 100 + twoDigitYear;
  if (year > thisYear + 49) year -= 100;
  if (year < thisYear - 50) year += 100;
  return year;
}

Date parseDate(std::string_view text) {
  return parseDate(text, Date::today());
}

Date parseDate(std::string_view text, const Date& today) {
  int part[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int k = 0;
  for (char c : text) {
    if (isAsciiDigit(c)) {
      // Four digits at most in each part, which also keeps the number small.
      if (digits[k] >= 4) return Date{};
      part[k] = part[k] * 10 + (c - '0');
      ++digits[k];
    } else if ((c == '/' || c == '-' || c == '.') && k < 2) {
      // A third separator fails the test above and ends in the empty date; blanks are skipped
      // wherever they stand.
      ++k;
    } else if (c != ' ') {
      return Date{};
    }
  }
  if (k != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return Date{};
  int year = part[2];
  // Digits typed decide, not the value: 26 goes through the century rule, 0026 stays the year 26.
  if (digits[2] <= 2) year = fullYear(year, today.year);
  if (!validDate(year, part[0], part[1])) return Date{};
  return Date{year, part[0], part[1]};
}

Date dateFromStored(std::string_view s) {
  Date d;
  if (s.size() >= 8 && std::all_of(s.begin(), s.begin() + 8, isAsciiDigit)) {
    auto number = [&](std::size_t at, std::size_t n) {
      int v = 0;
      for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
      return v;
    };
    d.year = number(0, 4);
    d.month = number(4, 2);
    d.day = number(6, 2);
    // Clears month and day too, so that the result equals Date{}.
    if (d.year == 0) d = Date{};
  }
  return d;
}

std::string storedDate(const Date& d) {
  if (d.empty()) return std::string(8, ' ');
  char b[16];
  // The remainders hold large parts to their columns: a year of 12026 is written as 2026.
  std::snprintf(b, sizeof b, "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
  return b;
}

double julianDay(std::string_view s) {
  int y = 0, m = 0, d = 0;
  // Eight blanks hold no number and give 0.
  if (s.size() < 8 ||
      std::sscanf(std::string(s.substr(0, 8)).c_str(), "%4d%2d%2d", &y, &m, &d) != 3)
    return 0;
  return static_cast<double>(dayNumber(Date{y, m, d}) + kJulianDayOfEpoch);
}

}  // namespace zx
