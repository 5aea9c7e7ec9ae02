#include "app/cli_dates.h"

#include <cstring>

#include "runtime/core/date.h"
#include "runtime/core/swar.h"

namespace zx::cli {

// The runtime's calendar, under the names the commands use.
Day dayNumber(int y, int m, int d) {
  return zx::dayNumber(Date{y, m, d});
}

void civil(Day z, int& year, int& month, int& day) {
  const Date d = dateOfDay(z);
  year = d.year, month = d.month, day = d.day;
}

bool validDate(int y, int m, int d) {
  return zx::validDate(y, m, d);
}

namespace {
// The full years of 00-99, from today's year: one command runs within one day.
struct Centuries {
  int thisYear = Date::today().year;
  int year[100];
  Centuries() {
    for (int yy = 0; yy < 100; ++yy) year[yy] = fullYear(yy, thisYear);
  }
};
// Built on the first call and kept, so today's date is asked for once, not for each record.
const Centuries& centuries() {
  static const Centuries c;
  return c;
}
}  // namespace

int century(int yy) {
  // Values outside 0 to 99 would index past the table, so they go to fullYear directly.
  if (yy >= 0 && yy < 100) return centuries().year[yy];
  return fullYear(yy, centuries().thisYear);
}

int registerYear(std::string_view t) {
  if (t.size() != 8) return 0;
  std::uint64_t w;
  std::memcpy(&w, t.data(), 8);
  // "mm/dd/yy": the slashes at bytes 2 and 5 become zero, the digits their values.
  constexpr std::uint64_t kSlashes = std::uint64_t(0xFF) << 16 | std::uint64_t(0xFF) << 40;
  constexpr std::uint64_t kDigitBytes = ~kSlashes;
  constexpr std::uint64_t kForm = (swar::each('0') & kDigitBytes) | (swar::each('/') & kSlashes);
  const std::uint64_t x = w ^ kForm;
  constexpr std::uint64_t kHighNibbles = swar::each(0xF0);
  // A digit's value is below 16, and below 10 where adding 6 keeps it below 16.
  if ((x & ~kDigitBytes) != 0 || (x & kHighNibbles) != 0 ||
      ((x + (swar::each(6) & kDigitBytes)) & kHighNibbles) != 0)
    return 0;
  auto pair = [&](int at) {
    return int((x >> 8 * at) & 0xFF) * 10 + int((x >> 8 * (at + 1)) & 0xFF);
  };
  const int month = pair(0), day = pair(3), year = century(pair(6));
  // The calendar's month lengths again, without a call: FieldText.RegisterDatesAreTheCalendarsDates
  // holds them to the runtime's calendar over every mm/dd/yy.
  static constexpr int kDays[13] = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month]) return 0;
  if (month == 2 && day == 29 && !(year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))) return 0;
  return year;
}

bool isRegisterDate(std::string_view t) {
  return registerYear(t) != 0;
}

std::optional<Day> registerDate(std::string_view t) {
  const int year = registerYear(t);
  if (!year) return std::nullopt;
  return dayNumber(year, (t[0] - '0') * 10 + (t[1] - '0'), (t[3] - '0') * 10 + (t[4] - '0'));
}

namespace {
void digits(std::string& out, int value, int n) {
  char buf[8];
  for (int i = n - 1; i >= 0; --i) buf[i] = char('0' + value % 10), value /= 10;
  out.append(buf, std::size_t(n));
}

// The month and day, and the year in four digits first or last, joined by `separator`.
void appendDate(std::string& out, Day d, char separator, bool yearFirst) {
  int y, m, dd;
  civil(d, y, m, dd);
  if (yearFirst) digits(out, y, 4), out += separator;
  digits(out, m, 2);
  out += separator;
  digits(out, dd, 2);
  if (!yearFirst) out += separator, digits(out, y, 4);
}
}  // namespace

void appendIsoDate(std::string& out, Day d) {
  appendDate(out, d, '-', true);
}

void appendUsDate(std::string& out, Day d) {
  appendDate(out, d, '/', false);
}

std::string isoDate(Day d) {
  std::string s;
  appendIsoDate(s, d);
  return s;
}

std::optional<Day> isoDay(std::string_view t) {
  if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
  int part[3] = {0, 0, 0};
  const std::size_t from[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (std::size_t p = 0; p < 3; ++p)
    for (std::size_t i = 0; i < len[p]; ++i) {
      const char c = t[from[p] + i];
      if (c < '0' || c > '9') return std::nullopt;
      part[p] = part[p] * 10 + (c - '0');
    }
  if (!validDate(part[0], part[1], part[2])) return std::nullopt;
  return dayNumber(part[0], part[1], part[2]);
}

std::string usDate(Day d) {
  std::string s;
  appendUsDate(s, d);
  return s;
}

}  // namespace zx::cli
