/*
 * Builds the report's text lines and the register's form of bank text. Register lines are written
 * through raw pointers: putRegisterLine sets column after column, each helper returning where the
 * next one starts. Some helpers store fixed-size blocks that reach past their text, so the buffer
 * needs the room registerLineRoom gives. Statement item lines are appended to a string and need no
 * such room.
 */
#include "bank/lines.h"

#include <algorithm>

#include "runtime/core/ascii.h"
#include "runtime/core/codepage.h"

namespace zx::bank {

namespace {

std::int64_t signedCents(const cli::Record& r) {
  return r.isCheck() ? -*r.cents : *r.cents;
}

// Writes `text` right-aligned in `width` at `p`; returns the end.
char* putRight(char* p, std::string_view text, std::size_t width) {
  if (text.size() < width) p = std::fill_n(p, width - text.size(), ' ');
  return std::copy(text.begin(), text.end(), p);
}

// Digits are made backwards from the end of `buf`, so the result points into `buf` and lasts until
// the buffer is used again. Negating as unsigned gives even the lowest 64-bit value its magnitude;
// 24 bytes hold its 19 digits and the sign.
std::string_view number(char (&buf)[24], std::int64_t v) {
  char* e = buf + sizeof buf;
  char* p = e;
  std::uint64_t u = v < 0 ? 0 - std::uint64_t(v) : std::uint64_t(v);
  do *--p = char('0' + u % 10), u /= 10;
  while (u);
  if (v < 0) *--p = '-';
  return {p, std::size_t(e - p)};
}

}  // namespace

std::size_t registerLineRoom(const cli::Record& r) {
  return 96 + 3 * (r.date.size() + r.cto.size()) + cli::kWordCopy;
}

char* alignRight(char* p, std::size_t width, std::size_t length) {
  static constexpr char kBlanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                       ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // Sixteen blanks are stored whatever the width, so sixteen bytes at `p` must be writable; the
  // text then overwrites the surplus. Width 6 and length 3 return p + 3, while a text longer than
  // the width starts at `p` and widens the column.
  std::memcpy(p, kBlanks, sizeof kBlanks);
  return p + (length < width ? width - length : 0);
}
char* putRightInt(char* p, std::int64_t v, std::size_t width) {
  return cli::putInt(alignRight(p, width, cli::intLength(v)), v);
}

namespace {

// The amount signed from the account's view, right-aligned in `width`.
char* putRightAmount(char* p, const cli::Record& r, std::size_t width) {
  // A check of zero cents gets no minus sign. The flag also counts as one character below: "45.10"
  // on a check takes 5 + 1 of 11, which leaves five blanks.
  const bool negative = r.isCheck() && *r.cents != 0;
  if (r.amtText.empty()) {
    char buf[32];
    const std::int64_t cents = signedCents(r);
    return putRight(p, std::string_view(buf, std::size_t(cli::putMoney(buf, cents) - buf)), width);
  }
  p = alignRight(p, width, r.amtText.size() + negative);
  if (negative) *p++ = '-';
  std::memcpy(p, r.amtText.data(), 16);  // the stored text lies in a record with room after it
  return p + r.amtText.size();
}

// A field's text as UTF-8 at `p`: a date of eight printable characters without a blank (what
// nearly every record holds) is copied whole.
char* putDate(char* p, std::string_view date) {
  if (date.size() == 8) {
    const std::uint64_t w = cli::bytes::word(date.data());
    if (!cli::bytes::special(w) && !cli::bytes::equal(w, ' ')) {
      std::memcpy(p, date.data(), 8);
      return p + 8;
    }
  }
  return cli::putFieldUtf8(p, date);
}

}  // namespace

char* putRegisterLine(char* p, const cli::Record& r, RecnoText& recno) {
  p = std::copy_n("record ", 7, p);
  p = recno.put(p, r.recno);
  if (r.isCheck()) {
    p = std::copy_n("  check ", 8, p);
    if (!r.noText.empty() && r.noText.size() <= 6 && r.noText.find('.') == r.noText.npos) {
      // The stored text is the written form of a whole number: copied (the record has room
      // after it).
      p = alignRight(p, 6, r.noText.size());
      std::memcpy(p, r.noText.data(), 8);
      p += r.noText.size();
    } else {
      p = putRightInt(p, *r.no, 6);
    }
  } else {
    // Fourteen characters, as many as the check label (8) and its number (6), so the date starts
    // in the same column on both kinds of line.
    p = std::copy_n("  deposit     ", 14, p);
  }
  p = std::copy_n("  ", 2, p);
  p = putDate(p, r.date);
  p = std::copy_n("  ", 2, p);
  p = putRightAmount(p, r, 11);
  p = std::copy_n("  ", 2, p);
  return cli::putFieldUtf8(p, r.cto);
}

std::string registerLine(const cli::Record& r) {
  std::string s(registerLineRoom(r), '\0');
  RecnoText recno;
  // The string is cut to what was written, which also drops bytes stored past the last field.
  s.resize(std::size_t(putRegisterLine(s.data(), r, recno) - s.data()));
  return s;
}

void appendItemLine(std::string& s, const Statement& st, const StatementItem& it) {
  char buf[24];
  s += st.whereWord;
  s += ' ';
  const std::string_view where = number(buf, std::int64_t(it.where));
  s += where;
  if (where.size() < 4) s.append(4 - where.size(), ' ');
  s += "  ";
  cli::appendIsoDate(s, it.day);
  s += "  ";
  const std::size_t at = s.size();
  cli::appendMoney(s, it.cents);
  // The amount's length is known once it is appended, so its blanks are inserted in front
  // afterwards: "-45.10" gets five.
  if (s.size() - at < 11) s.insert(at, 11 - (s.size() - at), ' ');
  if (it.check) {
    s += "  check ";
    s += number(buf, *it.check);
  }
  if (!it.description.empty()) {
    s += "  ";
    s += it.description;
  }
}

std::string itemLine(const Statement& st, const StatementItem& it) {
  std::string s;
  appendItemLine(s, st, it);
  return s;
}

std::string registerText(std::string_view utf8, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size() && out.size() < width;) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    char32_t ch = c;
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (n > 1) {
      // Keeps the lead byte's payload bits: five, four or three for sequences of two, three or
      // four bytes. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
      ch = c & (0x3F >> (n - 1));
      for (std::size_t j = 1; j < n && i + j < utf8.size(); ++j)
        ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
    }
    i += n;
    auto b = unicodeToCp437(ch);
    out += b && *b >= 0x20 ? char(*b) : '?';
  }
  return upper(out);
}

}  // namespace zx::bank
