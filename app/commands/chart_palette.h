// The chart's colours: one per memo key (the table's order, then "other"), the same in the
// terminal and in the SVG, and those of the deposits, the two balance lines and the shading
// below zero. Every colour is distinct, so that a picture's colours can be counted back.
#pragma once

#include <array>
#include <string_view>

namespace zx::cmd::chart {

struct Colour {
  std::string_view hex;  // for the SVG
  int sgr;               // the terminal's foreground code (30-37, 90-97)
};

inline constexpr std::array<Colour, 16> kKeyColours = {{
    {"#1f77b4", 34},  // mortgage
    {"#ff7f0e", 33},  // bank charges
    {"#2ca02c", 32},  // car
    {"#d62728", 31},  // dues and publications
    {"#9467bd", 35},  // food
    {"#8c564b", 93},  // insurance
    {"#e377c2", 95},  // legal
    {"#b5651d", 37},  // credit card
    {"#bcbd22", 92},  // utilities
    {"#17becf", 36},  // motorcycle
    {"#aec7e8", 94},  // telephone
    {"#ffbb78", 91},  // taxes
    {"#98df8a", 96},  // household
    {"#ff9896", 97},  // medical
    {"#c5b0d5", 90},  // cash
    {"#c49c94", 39},  // other
}};
inline constexpr Colour kDeposits{"#2e8b57", 32};
inline constexpr Colour kRegisterLine{"#00008b", 34};
inline constexpr Colour kBankLine{"#b8860b", 33};
inline constexpr std::string_view kBelowZero = "#fbe3e3";

}  // namespace zx::cmd::chart
