// The function library of the expressions: a fixed list of pure functions of text, numbers
// and dates. Every text a function builds is bounded by kMaxText.
#include <algorithm>
#include <limits>

#include "runtime/core/expr_tree.h"
#include "runtime/core/tens.h"
#include "runtime/core/transform.h"

namespace zx::expr {
namespace {

// Each row gives the name, the case callFunction runs and the least and greatest number of
// arguments: STR takes one to three, DATE none. TRIM and RTRIM share one case. callFunction
// indexes its arguments without counting them, so these limits must match what its cases read.
const FnInfo kFunctions[] = {
    {"STR", Fn::kStr, 1, 3},     {"SUBSTR", Fn::kSubstr, 2, 3},
    {"LEFT", Fn::kLeft, 2, 2},   {"RIGHT", Fn::kRight, 2, 2},
    {"TRIM", Fn::kTrim, 1, 1},   {"RTRIM", Fn::kTrim, 1, 1},
    {"LTRIM", Fn::kLtrim, 1, 1}, {"ALLTRIM", Fn::kAlltrim, 1, 1},
    {"UPPER", Fn::kUpper, 1, 1}, {"LOWER", Fn::kLower, 1, 1},
    {"SPACE", Fn::kSpace, 1, 1}, {"REPLICATE", Fn::kReplicate, 2, 2},
    {"LEN", Fn::kLen, 1, 1},     {"AT", Fn::kAt, 2, 2},
    {"VAL", Fn::kVal, 1, 1},     {"ABS", Fn::kAbs, 1, 1},
    {"INT", Fn::kInt, 1, 1},     {"ROUND", Fn::kRound, 2, 2},
    {"MOD", Fn::kMod, 2, 2},     {"MAX", Fn::kMax, 2, 2},
    {"MIN", Fn::kMin, 2, 2},     {"IIF", Fn::kIif, 3, 3},
    {"DTOC", Fn::kDtoc, 1, 1},   {"CTOD", Fn::kCtod, 1, 1},
    {"DATE", Fn::kDate, 0, 0},   {"DAY", Fn::kDay, 1, 1},
    {"MONTH", Fn::kMonth, 1, 1}, {"YEAR", Fn::kYear, 1, 1},
    {"EMPTY", Fn::kEmpty, 1, 1}, {"CHR", Fn::kChr, 1, 1},
    {"ASC", Fn::kAsc, 1, 1},     {"TRANSFORM", Fn::kTransform, 2, 2},
};

// VAL: the number at the start of the text (blanks skipped); 0 when there is none.
Decimal leadingNumber(const Eval& e, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // The number starts at b, after the blanks, so the sign is part of the text handed to parse.
  std::size_t b = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool point = false;
  // A second point ends the number: "12.5.7" gives 12.5, and "12AB" gives 12.
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || (s[i] == '.' && !point))) {
    if (s[i] == '.') point = true;
    ++i;
  }
  std::optional<Decimal> d = Decimal::parse(s.substr(b, i - b), Decimal::kDefaultWidth);
  if (!d) {
    // Text with no number leaves nothing or a lone sign or point, and gives 0. A longer run, or
    // one that starts with a digit, that parse still refuses is an error and not a silent 0.
    if (i - b > 1 || (i > b && isAsciiDigit(s[b]))) e.fail();  // too large
    return wholeNumber(0);
  }
  return *d;
}

// Both operands are brought to the larger count of decimals, so their units have one scale and the
// integer remainder is exact: 5.5 and 2 become 55 and 20, the remainder is 15, and the result is
// 1.5.
Decimal modulo(const Eval& e, const Decimal& a, const Decimal& b) {
  if (b.isZero()) e.fail();
  int d = std::max(a.decimals(), b.decimals());
  Decimal x = e.ok(a.checkedFormat({.width = a.width(), .decimals = d})),
          y = e.ok(b.checkedFormat({.width = b.width(), .decimals = d}));
  std::int64_t r = y.units() == -1 ? 0 : x.units() % y.units();  // INT64_MIN % -1 traps
  // C++ gives the remainder the sign of the dividend, so it is moved by one divisor when the signs
  // differ: -7 and 3 leave -1, which becomes 2; 7 and -3 leave 1, which becomes -2.
  if (r != 0 && ((r < 0) != (y.units() < 0))) r += y.units();    // sign of the divisor
  return Decimal::fromUnits(r, {.width = std::max(a.width(), b.width()), .decimals = d});
}

// Zero or more places just reformat the number, with 18 decimals as the ceiling. Negative places
// must not be below -18 by much less than the 64-bit limit, as they are negated here; kRound
// clamps them first.
Decimal roundTo(const Eval& e, const Decimal& n, std::int64_t places) {
  if (places >= 0)
    return e.ok(n.checkedFormat(
        {.width = n.width(), .decimals = static_cast<int>(std::min<std::int64_t>(places, 18))}));
  // Negative places round to tens, hundreds...: the result has no decimals.
  int p = static_cast<int>(std::min<std::int64_t>(-places, 18));
  // Dividing by 10^(decimals + p) drops the decimals and the low digits in a single rounding, and
  // the product restores the size: 1250 to -2 places gives 12.5, then 13, then 1300. It is done in
  // 128 bits because rounding up can pass the 64-bit range, which the next test catches.
  __int128 q = roundHalfAway(n.units(), n.decimals() + p) * pow10(p);
  if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
    e.fail();
  return Decimal::fromUnits(static_cast<std::int64_t>(q), {.width = n.width(), .decimals = 0});
}

// Text of blanks alone, a zero, a false logical and an empty date count as empty.
bool isEmptyValue(const Value& v) {
  if (isText(v)) return trimRight(std::get<std::string>(v)).empty();
  if (isNumber(v)) return std::get<Decimal>(v).isZero();
  if (isLogical(v)) return !std::get<bool>(v);
  return std::get<Date>(v).empty();
}

}  // namespace

// The match is exact, case included. The pointer leads into the static table, so it stays valid
// and the caller must not free it.
const FnInfo* findFunction(std::string_view name) {
  for (const FnInfo& f : kFunctions)
    if (name == f.name) return &f;
  return nullptr;
}

Value callFunction(const Eval& e, const Node& n) {
  std::vector<Value> a;
  // IIF is left out because it must evaluate just the branch it picks; an error in the other
  // branch then does no harm. For the rest, arguments are evaluated from left to right before the
  // function runs.
  if (n.fn != Fn::kIif) {
    a.reserve(n.args.size());
    for (const NodePtr& arg : n.args) a.push_back(e.eval(*arg));
  }
  switch (n.fn) {
    case Fn::kStr: {
      // Without further arguments the result is 10 wide with no decimals.
      std::int64_t len = a.size() > 1 ? e.count(a[1]) : 10;
      std::int64_t dec = a.size() > 2 ? e.count(a[2]) : 0;
      if (len < 1 || len > 255 || dec < 0 || dec > 18) e.fail();
      return e
          .ok(e.num(a[0]).checkedFormat(
              {.width = static_cast<int>(len), .decimals = static_cast<int>(dec)}))
          .display();
    }
    case Fn::kSubstr: {
      const std::string& s = e.text(a[0]);
      // Positions count from 1, and a start below 1 is taken as 1. SUBSTR("ABCDE", 2, 3) gives
      // start 1 and length 3, so "BCD".
      std::int64_t start = std::max<std::int64_t>(e.count(a[1]), 1) - 1;
      // std::string::substr throws when the start lies past the end, so this case returns early.
      if (start >= static_cast<std::int64_t>(s.size())) return std::string();
      std::int64_t len = a.size() > 2 ? std::max<std::int64_t>(e.count(a[2]), 0)
                                      : static_cast<std::int64_t>(s.size());
      return s.substr(start, len);
    }
    case Fn::kLeft: {
      const std::string& s = e.text(a[0]);
      // A negative count becomes 0; a count beyond the text is cut by substr.
      return s.substr(0, std::max<std::int64_t>(e.count(a[1]), 0));
    }
    case Fn::kRight: {
      const std::string& s = e.text(a[0]);
      // The count is held between 0 and the length, so the subtraction below cannot wrap:
      // RIGHT("ABCDE", 2) starts at 3 and gives "DE".
      std::size_t k = std::min<std::size_t>(std::max<std::int64_t>(e.count(a[1]), 0), s.size());
      return s.substr(s.size() - k);
    }
    case Fn::kTrim:
      return trimRight(e.text(a[0]));
    case Fn::kLtrim: {
      const std::string& s = e.text(a[0]);
      std::size_t b = s.find_first_not_of(' ');
      return b == std::string::npos ? std::string() : s.substr(b);
    }
    case Fn::kAlltrim: {
      std::string s = trimRight(e.text(a[0]));
      std::size_t b = s.find_first_not_of(' ');
      return b == std::string::npos ? std::string() : s.substr(b);
    }
    case Fn::kUpper:
      return upper(e.text(a[0]));
    case Fn::kLower: {
      return lower(e.text(a[0]));
    }
    case Fn::kSpace: {
      std::int64_t k = e.count(a[0]);
      if (k < 0 || k > static_cast<std::int64_t>(kMaxText)) e.fail();
      return std::string(k, ' ');
    }
    case Fn::kReplicate: {
      const std::string& s = e.text(a[0]);
      std::int64_t k = std::max<std::int64_t>(e.count(a[1]), 0);
      // Dividing the limit avoids the overflow that k * size could have, and the check comes
      // before the text is built. The test for empty text keeps the divisor from being zero.
      if (!s.empty() && static_cast<std::size_t>(k) > kMaxText / s.size()) e.fail();
      std::string out;
      for (std::int64_t i = 0; i < k; ++i) out += s;
      return out;
    }
    case Fn::kLen:
      return wholeNumber(static_cast<std::int64_t>(e.text(a[0]).size()));
    case Fn::kAt: {
      // The text sought is the first argument. Empty text is handled apart, since find would
      // report it at the start and the result would be 1 instead of 0.
      std::size_t p = e.text(a[0]).empty() ? std::string::npos : e.text(a[1]).find(e.text(a[0]));
      return wholeNumber(p == std::string::npos ? 0 : static_cast<std::int64_t>(p) + 1);
    }
    case Fn::kVal:
      return leadingNumber(e, e.text(a[0]));
    case Fn::kAbs:
      // Negation is checked because the lowest 64-bit value has no positive counterpart.
      return e.num(a[0]).isNegative() ? e.ok(e.num(a[0]).checkedNegate()) : e.num(a[0]);
    case Fn::kInt: {
      const Decimal& d = e.num(a[0]);
      // Integer division cuts toward zero: -2.7 is -27 units with one decimal, and -27 / 10 gives
      // -2.
      return Decimal::fromUnits(d.units() / static_cast<std::int64_t>(pow10(d.decimals())),
                                {.width = d.width(), .decimals = 0});
    }
    case Fn::kRound: {
      const Decimal& d = e.num(a[0]);
      // With the decimals formatted away, units() is the whole number of places itself.
      std::int64_t places = e.ok(e.num(a[1]).checkedFormat({.width = 10, .decimals = 0})).units();
      if (places < -18) places = -18;
      return roundTo(e, d, places);
    }
    case Fn::kMod:
      return modulo(e, e.num(a[0]), e.num(a[1]));
    case Fn::kMax:
    case Fn::kMin: {
      // Values of different types have no order here, and logicals are refused even as a pair.
      if (a[0].index() != a[1].index() || isLogical(a[0])) e.fail();
      int c = e.compareValues(a[0], a[1]);
      // On a tie both functions return the first argument.
      bool first = n.fn == Fn::kMax ? c >= 0 : c <= 0;
      return first ? a[0] : a[1];
    }
    case Fn::kIif:
      return e.logical(e.eval(*n.args[0])) ? e.eval(*n.args[1]) : e.eval(*n.args[2]);
    case Fn::kDtoc:
      return e.date(a[0]).dtoc();
    case Fn::kCtod:
      return parseDate(e.text(a[0]), e.names().today());
    case Fn::kDate:
      return e.names().today();
    case Fn::kDay:
      return wholeNumber(e.date(a[0]).day);
    case Fn::kMonth:
      return wholeNumber(e.date(a[0]).month);
    case Fn::kYear:
      return wholeNumber(e.date(a[0]).year);
    case Fn::kEmpty:
      return isEmptyValue(a[0]);
    case Fn::kChr: {
      std::int64_t c = e.count(a[0]);
      if (c < 0 || c > 255) e.fail();
      return std::string(1, static_cast<char>(c));
    }
    case Fn::kAsc: {
      const std::string& s = e.text(a[0]);
      // The cast keeps bytes above 127 from coming out negative. Empty text gives 0.
      return wholeNumber(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
    }
    case Fn::kTransform:
      return e.limited(e.ok(transform(a[0], e.text(a[1]))));
  }
  // The cases above return or fail, so this is reached just for a function that has no case. There
  // is no value to return, so fail must not come back.
  e.fail();
}

}  // namespace zx::expr
