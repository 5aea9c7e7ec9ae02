/*
 * Date and text helpers: today's date, its eight-character form, and comparing, upper-casing,
 * trimming and padding of text.
 */
#include "runtime/value.h"

#include <cstdio>
#include <ctime>

namespace zx {

Date Date::today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become 2024 and 3.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string Date::dtoc() const {
  if (empty()) return "  /  /  ";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month % 100, day % 100, year % 100);
  return buf;
}

bool textEquals(std::string_view left, std::string_view right) {
  // The right text decides the length: "ABC" equals "AB", but "AB" does not equal "ABC", and an
  // empty right text matches any left one.
  return left.substr(0, right.size()) == right;
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string trimRight(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text.substr(0, n));
}

std::string padRight(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string padLeft(std::string_view text, std::size_t width) {
  // Text too long for the width loses its right end, as in padRight.
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

}  // namespace zx
