// The register's dates for the companion commands: day numbers and the mm/dd/yy, ISO and US
// forms, on the runtime's one calendar (runtime/core/date.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx::cli {

// A calendar day as a count of days from 1970-01-01.
using Day = std::int64_t;
Day dayNumber(int year, int month, int day);
void civil(Day d, int& year, int& month, int& day);
bool validDate(int year, int month, int day);
// The full year of a two-digit one, by the runtime's one century rule (fullYear in
// runtime/core/date.h) from today's year.
int century(int yy);
// The full year of the register's "mm/dd/yy" text; 0 when it is not a date.
int registerYear(std::string_view text);
// The register's "mm/dd/yy" text; nullopt when it is not a date.
std::optional<Day> registerDate(std::string_view text);
bool isRegisterDate(std::string_view text);
// "2024-11-05".
std::string isoDate(Day d);
// What isoDate writes, read back (the register's database keeps its dates so); nullopt for
// anything else.
std::optional<Day> isoDay(std::string_view text);
void appendIsoDate(std::string& out, Day d);
// "11/05/2024".
std::string usDate(Day d);
void appendUsDate(std::string& out, Day d);

}  // namespace zx::cli
