/*
 * Converts dates between fields, day numbers and text, and does arithmetic on them. Day arithmetic
 * goes through a count of days since 1970: addDays turns the date into a number, adds, turns the
 * sum back and checks it with validDate. An empty Date stands for no date: parseDate and
 * dateFromStored return it for text they cannot read, and the functions that write text show it as
 * blanks.
 */
#include "runtime/date.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "runtime/ascii.h"

namespace zx {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(int y, int m, int d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day falls at its end. 2000-03-01 then has era 5 and day 0 in it, which gives 5 * 146097 -
  // 719468 = 11017.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, with the same 400-year eras of 146097 days and years that start in
// March.
Date civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the calendar year that they were taken out of.
  return Date{static_cast<int>(y + (m <= 2)), m, d};
}

}  // namespace

Date Date::today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string Date::dtoc() const {
  if (empty()) return "  /  /  ";
  return mmddyy(month, day, year);
}

int compareDates(const Date& a, const Date& b) {
  // The fields are packed in order of weight, so 2024-03-05 compares as 20240305.
  auto key = [](const Date& d) { return (d.year * 100 + d.month) * 100 + d.day; };
  return key(a) < key(b) ? -1 : key(a) > key(b) ? 1 : 0;
}

std::string mmddyy(int month, int day, int year) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
  return buf;
}

bool validDate(int y, int m, int d) {
  // The month must be checked before it indexes the table below.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::int64_t dayNumber(const Date& d) {
  return daysFromCivil(d.year, d.month, d.day);
}

std::optional<Date> addDays(const Date& date, std::int64_t days) {
  if (date.empty()) return date;
  // The years 1 to 9999 span about 3.65 million days, so a larger step cannot end in a valid date.
  // The limit also keeps the sum and the year within their types.
  if (days > 3'700'000 || days < -3'700'000) return std::nullopt;
  Date r = civilFromDays(dayNumber(date) + days);
  if (!validDate(r.year, r.month, r.day)) return std::nullopt;
  return r;
}

Date parseDate(std::string_view text) {
  int part[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int k = 0;
  for (char c : text) {
    if (isAsciiDigit(c)) {
      // At most four digits are taken per part, which also keeps the number small.
      if (digits[k] >= 4) return Date{};
      part[k] = part[k] * 10 + (c - '0');
      ++digits[k];
    } else if ((c == '/' || c == '-' || c == '.') && k < 2) {
      ++k;
    } else if (c != ' ') {
      return Date{};
    }
  }
  // All three parts are required, in the order month, day, year.
  if (k != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return Date{};
  int year = part[2];
  // A year of one or two digits is placed between 1950 and 2049: 49 gives 2049 and 50 gives 1950.
  if (digits[2] <= 2) year += year < 50 ? 2000 : 1900;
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
    // Eight zeros and other dates with year 0 count as no date.
    if (d.year == 0) d = Date{};
  }
  return d;
}

std::string storedDate(const Date& d) {
  if (d.empty()) return std::string(8, ' ');
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", d.year % 10000, d.month % 100, d.day % 100);
  return b;
}

double julianDay(std::string_view s) {
  int y = 0, m = 0, d = 0;
  if (s.size() < 8 ||
      std::sscanf(std::string(s.substr(0, 8)).c_str(), "%4d%2d%2d", &y, &m, &d) != 3)
    return 0;
  // This again counts from March: for 20000101, a is 1, yy is 6799 and mm is 10, which gives
  // 2451545. Text that does not yield three numbers has returned 0 above.
  int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  int day = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  return day;
}

}  // namespace zx
