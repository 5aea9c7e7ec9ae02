// TRANSFORM. The functions after "@": "!" upper-cases the whole text, "Z" blanks a zero.
#include "runtime/core/transform.h"

#include <algorithm>
#include <string_view>

namespace zx {

// The variant has four alternatives, so what is left after three tests is a date.
std::string valueText(const Value& v) {
  if (isText(v)) return std::get<std::string>(v);
  if (isNumber(v)) return std::get<Decimal>(v).display();
  if (isLogical(v)) return std::get<bool>(v) ? "T" : "F";
  return std::get<Date>(v).dtoc();
}

namespace {

// TRANSFORM for a number: the picture's 9 and # take digits, "." places the point, "," is
// shown between digits only; other characters are kept. Too large: the picture in asterisks.
std::optional<std::string> transformNumber(const Decimal& n, std::string_view pic, bool blankZero) {
  // The first point splits the picture; a later one is kept as a plain character. "999,999.99" has
  // six integer slots and two decimal slots.
  std::size_t point = pic.find('.');
  int intSlots = 0, decSlots = 0;
  for (std::size_t i = 0; i < pic.size(); ++i) {
    if (pic[i] != '9' && pic[i] != '#') continue;
    (point != std::string_view::npos && i > point ? decSlots : intSlots)++;
  }
  // The test uses the number before rounding, so 0.004 through "9.99" shows 0.00 and is not
  // blanked.
  if (blankZero && n.isZero()) return std::string(pic.size(), ' ');
  // More places than 64 bits can hold for this value: too large.
  std::optional<Decimal> shown =
      n.checkedFormat({.width = n.width(), .decimals = std::min(decSlots, Decimal::kMaxDecimals)});
  if (!shown) return std::string(pic.size(), '*');
  const Decimal r = *shown;
  // The digits are taken without a sign, because the sign is placed in a slot of its own further
  // down.
  std::optional<Decimal> magnitude = r.isNegative() ? r.checkedNegate() : r;
  if (!magnitude) return std::nullopt;
  std::string digits = magnitude->plain();
  std::string intDigits = digits.substr(0, digits.find('.'));
  std::string decDigits = decSlots ? digits.substr(digits.find('.') + 1) : "";
  decDigits.resize(decSlots, '0');  // more places than a Decimal keeps: zeros
  // A picture such as ".99" has no slot for the leading zero, so 0.5 shows as ".50" instead of
  // asterisks.
  if (intDigits == "0" && decSlots > 0 && intSlots == 0) intDigits.clear();
  // The minus sign takes up an integer slot: -123 needs four and does not fit "999".
  int needed = static_cast<int>(intDigits.size()) + (r.isNegative() ? 1 : 0);
  if (needed > intSlots) return std::string(pic.size(), '*');
  std::string out(pic);
  // Integer part, right to left.
  std::size_t intEnd = point == std::string_view::npos ? pic.size() : point;
  // k walks the digits backwards while j walks the picture. For -1234.5 through "999,999.99" the
  // slots take 4, 3 and 2, the comma stays because 1 is still to come, then follow 1, the sign and
  // a blank: " -1,234.50".
  int k = static_cast<int>(intDigits.size()) - 1;
  bool signPlaced = !r.isNegative();
  for (std::size_t j = intEnd; j-- > 0;) {
    char c = pic[j];
    if (c == '9' || c == '#') {
      if (k >= 0) {
        out[j] = intDigits[k--];
      } else if (!signPlaced) {
        out[j] = '-';
        signPlaced = true;
      } else {
        out[j] = ' ';
      }
    } else if (c == ',') {
      out[j] = k >= 0 ? ',' : ' ';
    }
  }
  int m = 0;
  // decDigits was resized to decSlots, which counted these same slots, so m stays inside it.
  // Without a point the loop does not run.
  for (std::size_t j = intEnd + 1; j < pic.size(); ++j)
    if (pic[j] == '9' || pic[j] == '#') out[j] = decDigits[m++];
  return out;
}

// The picture sets the length of the result: short text is filled with blanks and long text is
// cut. Just the slots use up text, so "ab1c" through "!!-XX" gives "AB-1c".
std::string transformText(const std::string& s, std::string_view pic, bool allUpper) {
  std::string value = allUpper ? upper(s) : s;
  if (pic.empty()) return value;
  std::string out;
  std::size_t k = 0;
  for (char c : pic) {
    bool slot = c == '!' || c == 'X' || c == '9' || c == '#' || c == 'A' || c == 'N' || c == 'L' ||
                c == 'Y';
    if (!slot) {
      out += c;
      continue;
    }
    char v = k < value.size() ? value[k] : ' ';
    ++k;
    out += c == '!' ? upperLetter(v) : v;
  }
  return out;
}

}  // namespace

std::optional<std::string> transform(const Value& v, const std::string& picture) {
  std::string_view pic = picture;
  bool allUpper = false, blankZero = false;
  // The functions run from "@" to the first blank, and the rest is the picture: "@Z 999.99" gives
  // "Z" and "999.99". Without a blank the picture is empty.
  if (!pic.empty() && pic[0] == '@') {
    std::size_t end = pic.find(' ');
    std::string_view fns = pic.substr(1, end == std::string_view::npos ? pic.npos : end - 1);
    allUpper = fns.find('!') != fns.npos;
    blankZero = fns.find('Z') != fns.npos || fns.find('z') != fns.npos;
    pic = end == std::string_view::npos ? std::string_view{} : pic.substr(end + 1);
  }
  if (isNumber(v) && !pic.empty()) return transformNumber(std::get<Decimal>(v), pic, blankZero);
  // With no picture to set the length, a blanked zero takes the width of the number.
  if (isNumber(v) && blankZero && std::get<Decimal>(v).isZero())
    return std::string(std::get<Decimal>(v).width(), ' ');
  return transformText(valueText(v), pic, allUpper);
}

}  // namespace zx
