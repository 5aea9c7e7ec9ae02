// The program's look: the colour pairs, the banner lines, the product title and the notice
// lines that every screen shares.
#pragma once

#include <string>

#include "runtime/console/console.h"

namespace zx::look {

// Normal pair: white on black, input fields black on white.
void normal(Console& c);
// Reverse pair: black on white, input fields white on black.
void reverse(Console& c);
// The start-up pair: bright white on black, fields black on white.
void startup(Console& c);

// "ZORBIX" centred with blanks in `width` characters.
std::string productTitle(int width);
// The notice line under a title, exactly `width` characters.
std::string noticeLine(int width);
// A screen's banner: the title at row,col and the notice line of its width under it, both in
// the reverse pair; the normal pair after.
void banner(Console& c, int row, int col, std::string_view title);

}  // namespace zx::look
