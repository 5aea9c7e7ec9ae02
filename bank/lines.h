// The lines the report writes for a register record and for a statement item, and the
// register's text of a bank's words.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/cli.h"
#include "bank/statement.h"

namespace zx::bank {

// Blanks at `p` before text of `length` bytes right-aligned in `width` (at most 16); returns
// where the text goes.
char* alignRight(char* p, std::size_t width, std::size_t length);
char* putRightInt(char* p, std::int64_t v, std::size_t width);

// The record number right-aligned in six, from the text of its hundreds made once for each
// hundred (a pass asks for its records in order).
class RecnoText {
 public:
  char* put(char* p, std::uint32_t recno) {
    if (recno >= 1000000) return putRightInt(p, recno, 6);
    if (recno / 100 != hundreds_) {
      hundreds_ = recno / 100;
      std::memset(text_, ' ', 4);
      if (hundreds_) cli::putInt(alignRight(text_, 4, cli::intLength(hundreds_)), hundreds_);
    }
    std::memcpy(p, text_, 4);
    const unsigned low = recno % 100;
    p[4] = recno >= 10 ? char('0' + low / 10) : ' ';
    p[5] = char('0' + low % 10);
    return p + 6;
  }

 private:
  std::uint32_t hundreds_ = 0;
  char text_[16] = {' ', ' ', ' ', ' '};
};

// What putRegisterLine writes at most for `r` (with the room its whole-word copies take).
std::size_t registerLineRoom(const cli::Record& r);
// "record    12  check    115  11/05/24     -45.10  GAS CO" written at `p` (the listing of
// what stays outstanding writes one per record straight into the output); returns the end.
// `r` is a record of a pass over the register (its text copied in whole words).
char* putRegisterLine(char* p, const cli::Record& r, RecnoText& recno);
std::string registerLine(const cli::Record& r);

// "line 2     2024-11-05     -45.10  check 115  GAS CO", appended to `s`.
void appendItemLine(std::string& s, const Statement& st, const StatementItem& it);
std::string itemLine(const Statement& st, const StatementItem& it);

// UTF-8 text in code page 437 ("?" for what it lacks), upper case, at most `width` bytes.
std::string registerText(std::string_view utf8, std::size_t width);

}  // namespace zx::bank
