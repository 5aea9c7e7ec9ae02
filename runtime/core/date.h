// The one calendar, for the runtime and the companion commands: the date value, today's date,
// the mm/dd/yy form and its two-digit years, the stored YYYYMMDD form of a table field, and day
// arithmetic on the proleptic Gregorian calendar (std::chrono's).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx {

// A calendar date; the empty date is all zero.
struct Date {
  int year = 0, month = 0, day = 0;
  bool empty() const { return year == 0; }
  // The local date, or the one ZORBIX_TODAY holds (YYYY-MM-DD): tests fix it, so that two-digit
  // years and the dates shown do not change with the day they run.
  static Date today();
  // mm/dd/yy; the empty date gives "  /  /  ".
  std::string dtoc() const;
  friend bool operator==(const Date&, const Date&) = default;
};

// -1, 0, 1 in calendar order; the empty date comes first.
int compareDates(const Date& a, const Date& b);

// "mm/dd/yy" of the last two digits of each part.
std::string mmddyy(int month, int day, int year);

// True for a real date of the years 1 to 9999.
bool validDate(int year, int month, int day);

// Days since 1970-01-01, and the date of such a day.
std::int64_t dayNumber(const Date& date);
Date dateOfDay(std::int64_t days);

// `date` moved by `days`; the empty date stays empty. nullopt when the result is not a date
// of the years 1 to 9999.
std::optional<Date> addDays(const Date& date, std::int64_t days);

// The one century rule of two-digit years: the century that puts the year nearest this year,
// from 50 years before it to 49 after (in 2026: 76-99 are 1976-1999, 00-75 are 2000-2075).
// A register holds what was paid lately and what is due soon; a fixed pivot would drift away
// from both as the years pass.
int fullYear(int twoDigitYear, int thisYear);

// mm/dd/yy or mm/dd/yyyy (also with "-" or "."); two-digit years by fullYear() from today's
// year. Anything that is not a real date gives the empty date.
Date parseDate(std::string_view text, const Date& today);
Date parseDate(std::string_view text);  // today: Date::today()

// The YYYYMMDD of a table field: eight digits give a date (a zero year the empty date),
// anything else the empty date. The parts are not checked, as a damaged file may hold any.
Date dateFromStored(std::string_view text);
// The YYYYMMDD of `date`; eight blanks for the empty date.
std::string storedDate(const Date& date);

// Julian day number of a YYYYMMDD text, the key of a date index; 0 when it does not start
// with three numbers.
double julianDay(std::string_view text);

}  // namespace zx
