#include "app/cli_dates.h"

#include "runtime/core/date.h"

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

int century(int yy) {
  // One command runs within one day: today's year is read once.
  static const int thisYear = Date::today().year;
  return fullYear(yy, thisYear);
}

bool isRegisterDate(std::string_view t) {
  if (t.size() != 8 || t[2] != '/' || t[5] != '/') return false;
  const unsigned d[6] = {unsigned(t[0] - '0'), unsigned(t[1] - '0'), unsigned(t[3] - '0'),
                         unsigned(t[4] - '0'), unsigned(t[6] - '0'), unsigned(t[7] - '0')};
  if ((d[0] > 9) | (d[1] > 9) | (d[2] > 9) | (d[3] > 9) | (d[4] > 9) | (d[5] > 9)) return false;
  return validDate(century(int(d[4] * 10 + d[5])), int(d[0] * 10 + d[1]), int(d[2] * 10 + d[3]));
}

std::optional<Day> registerDate(std::string_view t) {
  if (t.size() != 8 || t[2] != '/' || t[5] != '/') return std::nullopt;
  const unsigned d[6] = {unsigned(t[0] - '0'), unsigned(t[1] - '0'), unsigned(t[3] - '0'),
                         unsigned(t[4] - '0'), unsigned(t[6] - '0'), unsigned(t[7] - '0')};
  if ((d[0] > 9) | (d[1] > 9) | (d[2] > 9) | (d[3] > 9) | (d[4] > 9) | (d[5] > 9))
    return std::nullopt;
  const int m = int(d[0] * 10 + d[1]), day = int(d[2] * 10 + d[3]);
  const int y = century(int(d[4] * 10 + d[5]));
  if (!validDate(y, m, day)) return std::nullopt;
  return dayNumber(y, m, day);
}

namespace {
void digits(std::string& out, int value, int n) {
  char buf[8];
  for (int i = n - 1; i >= 0; --i) buf[i] = char('0' + value % 10), value /= 10;
  out.append(buf, std::size_t(n));
}
}  // namespace

void appendIsoDate(std::string& out, Day d) {
  int y, m, dd;
  civil(d, y, m, dd);
  digits(out, y, 4);
  out += '-';
  digits(out, m, 2);
  out += '-';
  digits(out, dd, 2);
}

void appendUsDate(std::string& out, Day d) {
  int y, m, dd;
  civil(d, y, m, dd);
  digits(out, m, 2);
  out += '/';
  digits(out, dd, 2);
  out += '/';
  digits(out, y, 4);
}

std::string isoDate(Day d) {
  std::string s;
  appendIsoDate(s, d);
  return s;
}

std::string usDate(Day d) {
  std::string s;
  appendUsDate(s, d);
  return s;
}

}  // namespace zx::cli
