// A recursive-descent parser and a tree evaluator for the expressions of INPUT answers and
// report-form columns. The language is closed: literals, field names read through the
// context, operators and a fixed list of pure functions. There is no macro expansion, no
// assignment, no command, no file or shell access, so an expression typed by a user or read
// from a form can only compute a value.
//
// Precedence, lowest first: .OR.; .AND.; .NOT. / !; comparisons (= == <> # != < > <= >= $,
// one per level, not chained); + -; * /; unary + -.
//
// Hostile input is bounded: parser recursion and the depth of the tree are limited to
// kMaxDepth, and every text a function or operator builds is limited to kMaxText bytes.
#include "runtime/expr.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "runtime/errors.h"

namespace zx {
namespace {

constexpr int kMaxDepth = 200;
constexpr std::size_t kMaxText = 65535;

// An evaluation fault; Expression::eval turns it into the runtime's syntax error.
struct Fault {
  // Both compile and eval drop this text when they turn a fault into a RuntimeError, which carries
  // the source of the expression instead.
  std::string what;
};

// Being [[noreturn]], it lets helpers such as num() test a type and then use the value, and lets
// call() and evalNode() end without a return.
[[noreturn]] void fault(std::string what) {
  throw Fault{std::move(what)};
}

// ---- dates ------------------------------------------------------------------------------

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  // Division in C++ truncates toward zero, so negative years are shifted by 399 first to get a
  // floor. That keeps yoe within 0 to 399. The same device appears in civilFromDays.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil: it splits the day count into 400-year eras of 146097 days, then
// year, then month counted from March. Day 0 gives era 4, doe 135080, yoe 369, doy 306 and mp 10,
// which is January 1; the year goes up by one because January belongs to the March-based year
// before.
Date civilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return Date{static_cast<int>(y + (m <= 2)), m, d};
}

// The month is checked before it is used as an index into the table. Century years are leap only
// when divisible by 400, so 02/29/2000 is accepted and 02/29/1900 is not.
bool validDate(int y, int m, int d) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= days[m - 1] + (m == 2 && leap ? 1 : 0);
}

// An empty date stays empty whatever is added. Other results must fall in years 1 to 9999, the
// range validDate accepts.
Date addDays(const Date& date, std::int64_t days) {
  if (date.empty()) return date;
  // The whole range of valid years spans about 3.65 million days, so this limit refuses no shift
  // that could succeed. It keeps the sum and the narrowing of the year to int within range before
  // validDate sees the result.
  if (days > 3'700'000 || days < -3'700'000) fault("date out of range");
  Date r = civilFromDays(daysFromCivil(date.year, date.month, date.day) + days);
  if (!validDate(r.year, r.month, r.day)) fault("date out of range");
  return r;
}

// mm/dd/yy or mm/dd/yyyy; two-digit years below 50 are taken as 20yy, the others as 19yy.
// Anything that is not a real date gives the empty date.
Date parseDate(std::string_view text) {
  int part[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int k = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Four digits per group at most, which also keeps part[k] far from overflow on long input.
      if (digits[k] >= 4) return Date{};
      part[k] = part[k] * 10 + (c - '0');
      ++digits[k];
    } else if ((c == '/' || c == '-' || c == '.') && k < 2) {
      ++k;
    } else if (c != ' ') {
      return Date{};
    }
  }
  // Both separators and all three groups are required, so a blank form such as "  /  /  " ends
  // here as the empty date.
  if (k != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return Date{};
  int year = part[2];
  // The century is chosen by the number of digits typed, not by the value: 49 becomes 2049, 50
  // becomes 1950, and 0049 stays year 49.
  if (digits[2] <= 2) year += year < 50 ? 2000 : 1900;
  if (!validDate(year, part[0], part[1])) return Date{};
  return Date{year, part[0], part[1]};
}

// ---- tokens -----------------------------------------------------------------------------

enum class Tok {
  kEnd,
  kNumber,
  kString,
  kLogical,
  kName,
  kLParen,
  kRParen,
  kComma,
  kPlus,
  kMinus,
  kStar,
  kSlash,
  kEq,
  kExactEq,
  kNe,
  kLt,
  kGt,
  kLe,
  kGe,
  kDollar,
  kAnd,
  kOr,
  kNot,
};

struct Token {
  Tok kind = Tok::kEnd;
  std::string text;  // number text, string contents, name in upper case
  bool logical = false;
};

// Hands out one token at a time from a view of the text, without copying it, so the text must
// outlive the lexer. Once the end is reached each further next() returns kEnd again.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  Token next() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    if (pos_ >= s_.size()) return Token{};
    char c = s_[pos_];
    // This test must come before dotWord(), because a point can start a number as well as an
    // operator: ".5" is a number, ".T." is not.
    if (isDigit(c) || (c == '.' && pos_ + 1 < s_.size() && isDigit(s_[pos_ + 1]))) return number();
    // Text has three delimiters: double quotes, single quotes and square brackets. There is no
    // escape character, so a string that holds one delimiter has to be written with another.
    if (c == '"' || c == '\'' || c == '[') return string(c == '[' ? ']' : c);
    if (isAlpha(c) || c == '_') return name();
    // The position is still on the opening point here; dotWord() measures from it.
    if (c == '.') return dotWord();
    ++pos_;
    switch (c) {
      case '(':
        return Token{Tok::kLParen, {}, false};
      case ')':
        return Token{Tok::kRParen, {}, false};
      case ',':
        return Token{Tok::kComma, {}, false};
      case '+':
        return Token{Tok::kPlus, {}, false};
      case '-':
        return Token{Tok::kMinus, {}, false};
      case '*':
        return Token{Tok::kStar, {}, false};
      case '/':
        return Token{Tok::kSlash, {}, false};
      case '$':
        return Token{Tok::kDollar, {}, false};
      case '#':
        // "#", "!=" and "<>" all become kNe, so the parser and the evaluator know a single
        // inequality operator.
        return Token{Tok::kNe, {}, false};
      case '=':
        if (accept('=')) return Token{Tok::kExactEq, {}, false};
        return Token{Tok::kEq, {}, false};
      case '!':
        if (accept('=')) return Token{Tok::kNe, {}, false};
        return Token{Tok::kNot, {}, false};
      case '<':
        if (accept('>')) return Token{Tok::kNe, {}, false};
        if (accept('=')) return Token{Tok::kLe, {}, false};
        return Token{Tok::kLt, {}, false};
      case '>':
        if (accept('=')) return Token{Tok::kGe, {}, false};
        return Token{Tok::kGt, {}, false};
      default:
        throw Fault{"unexpected character"};
    }
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  // Consumes the character only when it matches. This is how next() tells two-character operators
  // from their one-character prefixes, such as "<=" from "<".
  bool accept(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  Token number() {
    std::size_t b = pos_;
    while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    // A point followed by a letter is left in place to open the next dot word, so 1.AND.2 yields
    // 1, .AND. and 2. In "1." or "1.5" the point belongs to the number.
    if (pos_ < s_.size() && s_[pos_] == '.' &&
        !(pos_ + 1 < s_.size() && isAlpha(s_[pos_ + 1]))) {  // "1.AND." is not "1."
      ++pos_;
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    }
    return Token{Tok::kNumber, std::string(s_.substr(b, pos_ - b)), false};
  }

  Token string(char close) {
    std::size_t b = ++pos_;
    while (pos_ < s_.size() && s_[pos_] != close) ++pos_;
    if (pos_ >= s_.size()) throw Fault{"unterminated string"};
    Token t{Tok::kString, std::string(s_.substr(b, pos_ - b)), false};
    ++pos_;
    return t;
  }

  // Names are folded to upper case here, so findFunction() and the context lookup work on one
  // spelling.
  Token name() {
    std::size_t b = pos_;
    while (pos_ < s_.size() && (isAlpha(s_[pos_]) || isDigit(s_[pos_]) || s_[pos_] == '_')) ++pos_;
    return Token{Tok::kName, upper(s_.substr(b, pos_ - b)), false};
  }

  // .T. .F. .Y. .N. .AND. .OR. .NOT.
  Token dotWord() {
    std::size_t end = s_.find('.', pos_ + 1);
    // The longest words, AND and NOT, put the closing point exactly 4 places after the opening
    // one. Anything longer is refused before it is copied.
    if (end == std::string_view::npos || end - pos_ > 4) throw Fault{"bad operator"};
    std::string word = upper(s_.substr(pos_ + 1, end - pos_ - 1));
    pos_ = end + 1;
    if (word == "T" || word == "Y") return {Tok::kLogical, {}, true};
    if (word == "F" || word == "N") return {Tok::kLogical, {}, false};
    if (word == "AND") return Token{Tok::kAnd, {}, false};
    if (word == "OR") return Token{Tok::kOr, {}, false};
    if (word == "NOT") return Token{Tok::kNot, {}, false};
    throw Fault{"bad operator"};
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// ---- functions --------------------------------------------------------------------------

enum class Fn {
  kStr,
  kSubstr,
  kLeft,
  kRight,
  kTrim,
  kLtrim,
  kAlltrim,
  kUpper,
  kLower,
  kSpace,
  kReplicate,
  kLen,
  kAt,
  kVal,
  kAbs,
  kInt,
  kRound,
  kMod,
  kMax,
  kMin,
  kIif,
  kDtoc,
  kCtod,
  kDate,
  kDay,
  kMonth,
  kYear,
  kEmpty,
  kChr,
  kAsc,
  kTransform,
};

struct FnInfo {
  const char* name;
  Fn fn;
  int minArgs, maxArgs;
};

// The argument limits are enforced by the parser, so call() may index its arguments up to the
// minimum without checking. TRIM and RTRIM share one Fn. A new function needs an Fn value, a row
// here and a case in call().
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

// The match is exact and case-sensitive, so the name must already be in upper case, as the lexer
// delivers it. Abbreviated names are not found.
const FnInfo* findFunction(std::string_view name) {
  for (const FnInfo& f : kFunctions)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

// ---- the tree ---------------------------------------------------------------------------

struct Expression::Node {
  enum class Kind { kConst, kName, kNegate, kNot, kBinary, kAnd, kOr, kCall };
  Kind kind = Kind::kConst;
  Value constant;
  std::string name;  // field name, upper case
  Tok op = Tok::kEnd;
  Fn fn = Fn::kStr;
  std::vector<std::unique_ptr<Node>> args;
  // The height of the subtree, 1 for a leaf, computed by makeNode from the children.
  int depth = 1;
  std::string source;  // the whole text, kept at the root for error reports
};

namespace {

using Node = Expression::Node;
using NodePtr = std::unique_ptr<Node>;

// All nodes are built here, so the height limit holds for the whole tree and bounds the recursion
// of evalNode and of the destructors. The parser's Nest count would miss a long chain like
// 1+1+1..., which is built in a loop: each operator adds a level, so 199 of them reach height 200
// and one more is refused.
NodePtr makeNode(Node::Kind kind, std::vector<NodePtr> args = {}) {
  auto n = std::make_unique<Node>();
  n->kind = kind;
  for (const NodePtr& a : args) n->depth = std::max(n->depth, a->depth + 1);
  if (n->depth > kMaxDepth) throw Fault{"expression too deeply nested"};
  n->args = std::move(args);
  return n;
}

// Keeps one token of lookahead in tok_. Each parse method starts with tok_ on the first token of
// its construct and leaves it on the first token after it. The methods call each other from
// loosest to tightest operator, and parentheses and function arguments start again at parseOr.
class Parser {
 public:
  explicit Parser(std::string_view text) : lex_(text) { advance(); }

  NodePtr parseAll() {
    NodePtr n = parseOr();
    // Leftover tokens are an error, which also rejects chained comparisons: in a = b = c the
    // second "=" is still unread here.
    if (tok_.kind != Tok::kEnd) throw Fault{"unexpected text"};
    return n;
  }

 private:
  // Counts the parser's own recursion so that "((((..." cannot exhaust the stack.
  struct Nest {
    explicit Nest(int& depth) : d(depth) {
      // If this throws, the destructor does not run and the count stays raised. That does no harm,
      // because the Fault ends the whole parse.
      if (++d > kMaxDepth) throw Fault{"expression too deeply nested"};
    }
    ~Nest() { --d; }
    int& d;
  };

  void advance() { tok_ = lex_.next(); }

  void expect(Tok kind) {
    if (tok_.kind != kind) throw Fault{"syntax"};
    advance();
  }

  NodePtr binary(Node::Kind kind, Tok op, NodePtr a, NodePtr b) {
    std::vector<NodePtr> args;
    args.push_back(std::move(a));
    args.push_back(std::move(b));
    NodePtr n = makeNode(kind, std::move(args));
    n->op = op;
    return n;
  }

  NodePtr parseOr() {
    // Parsing re-enters itself through parseOr, parseNot and parseUnary, so those three hold a
    // Nest. A new recursive path needs one too.
    Nest nest(depth_);
    NodePtr left = parseAnd();
    while (tok_.kind == Tok::kOr) {
      advance();
      // The loop wraps the tree built so far as the left child, which makes operators of equal
      // rank group from the left: 10 - 3 - 2 is (10 - 3) - 2. The other loops of this kind work
      // the same way.
      left = binary(Node::Kind::kOr, Tok::kOr, std::move(left), parseAnd());
    }
    return left;
  }

  NodePtr parseAnd() {
    NodePtr left = parseNot();
    while (tok_.kind == Tok::kAnd) {
      advance();
      left = binary(Node::Kind::kAnd, Tok::kAnd, std::move(left), parseNot());
    }
    return left;
  }

  // Sits above comparison, so .NOT. a = b means .NOT. (a = b). For the same reason .NOT. cannot
  // start the right side of a comparison without parentheses.
  NodePtr parseNot() {
    if (tok_.kind == Tok::kNot) {
      Nest nest(depth_);
      advance();
      std::vector<NodePtr> args;
      args.push_back(parseNot());
      return makeNode(Node::Kind::kNot, std::move(args));
    }
    return parseComparison();
  }

  static bool isComparison(Tok t) {
    return t == Tok::kEq || t == Tok::kExactEq || t == Tok::kNe || t == Tok::kLt || t == Tok::kGt ||
           t == Tok::kLe || t == Tok::kGe || t == Tok::kDollar;
  }

  // Uses an if rather than a loop, so at most one comparison is taken at this level.
  NodePtr parseComparison() {
    NodePtr left = parseAdditive();
    if (isComparison(tok_.kind)) {
      Tok op = tok_.kind;
      advance();
      left = binary(Node::Kind::kBinary, op, std::move(left), parseAdditive());
    }
    return left;
  }

  NodePtr parseAdditive() {
    NodePtr left = parseMultiplicative();
    while (tok_.kind == Tok::kPlus || tok_.kind == Tok::kMinus) {
      Tok op = tok_.kind;
      advance();
      left = binary(Node::Kind::kBinary, op, std::move(left), parseMultiplicative());
    }
    return left;
  }

  NodePtr parseMultiplicative() {
    NodePtr left = parseUnary();
    while (tok_.kind == Tok::kStar || tok_.kind == Tok::kSlash) {
      Tok op = tok_.kind;
      advance();
      left = binary(Node::Kind::kBinary, op, std::move(left), parseUnary());
    }
    return left;
  }

  // Signs may be stacked, as in a - -b, and bind tighter than "*". A minus becomes a kNegate node,
  // while a plus leaves no trace in the tree.
  NodePtr parseUnary() {
    if (tok_.kind == Tok::kMinus || tok_.kind == Tok::kPlus) {
      Nest nest(depth_);
      bool negate = tok_.kind == Tok::kMinus;
      advance();
      NodePtr operand = parseUnary();
      if (!negate) return operand;
      std::vector<NodePtr> args;
      args.push_back(std::move(operand));
      return makeNode(Node::Kind::kNegate, std::move(args));
    }
    return parsePrimary();
  }

  NodePtr constant(Value v) {
    NodePtr n = makeNode(Node::Kind::kConst);
    n->constant = std::move(v);
    return n;
  }

  NodePtr parsePrimary() {
    switch (tok_.kind) {
      case Tok::kNumber: {
        // The width grows with the literal, so a long number is not refused merely for having more
        // characters than the default width.
        int width = std::max<int>(Decimal::kDefaultWidth, static_cast<int>(tok_.text.size()));
        std::optional<Decimal> d = Decimal::parse(tok_.text, width);
        if (!d) throw Fault{"number too large"};
        advance();
        return constant(*d);
      }
      case Tok::kString: {
        // The text is moved out before advance(), which overwrites tok_. The number, logical and
        // name branches also read the token first.
        std::string s = std::move(tok_.text);
        advance();
        return constant(std::move(s));
      }
      case Tok::kLogical: {
        bool b = tok_.logical;
        advance();
        return constant(b);
      }
      case Tok::kLParen: {
        advance();
        NodePtr inner = parseOr();
        expect(Tok::kRParen);
        return inner;
      }
      case Tok::kName:
        return parseName();
      default:
        throw Fault{"syntax"};
    }
  }

  // The token after the name decides its meaning: with "(" it is a function, otherwise a field, so
  // a field may be called LEFT or DATE. Unknown functions and wrong argument counts fail at
  // compile time, but an unknown field is found out only when the tree is evaluated.
  NodePtr parseName() {
    std::string name = std::move(tok_.text);
    advance();
    if (tok_.kind != Tok::kLParen) {
      NodePtr n = makeNode(Node::Kind::kName);
      n->name = std::move(name);
      return n;
    }
    const FnInfo* info = findFunction(name);
    if (!info) throw Fault{"unknown function"};
    advance();
    std::vector<NodePtr> args;
    if (tok_.kind != Tok::kRParen) {
      args.push_back(parseOr());
      while (tok_.kind == Tok::kComma) {
        advance();
        args.push_back(parseOr());
      }
    }
    expect(Tok::kRParen);
    int count = static_cast<int>(args.size());
    if (count < info->minArgs || count > info->maxArgs) throw Fault{"wrong number of arguments"};
    NodePtr n = makeNode(Node::Kind::kCall, std::move(args));
    n->fn = info->fn;
    return n;
  }

  Lexer lex_;
  Token tok_;
  int depth_ = 0;
};

// ---- evaluation -------------------------------------------------------------------------

const Decimal& num(const Value& v) {
  if (!isNumber(v)) fault("type mismatch");
  return std::get<Decimal>(v);
}
const std::string& text(const Value& v) {
  if (!isText(v)) fault("type mismatch");
  return std::get<std::string>(v);
}
bool logical(const Value& v) {
  if (!isLogical(v)) fault("type mismatch");
  return std::get<bool>(v);
}
const Date& date(const Value& v) {
  if (!std::holds_alternative<Date>(v)) fault("type mismatch");
  return std::get<Date>(v);
}

// Checks a finished result. SPACE and REPLICATE test the size before they build anything.
std::string limited(std::string s) {
  if (s.size() > kMaxText) fault("text too long");
  return s;
}

// A whole number argument (counts, positions, lengths), rounded, within +-kMaxText*2.
std::int64_t count(const Value& v) {
  Decimal d = num(v).withFormat(Decimal::kDefaultWidth, 0);
  return std::clamp<std::int64_t>(d.units(), -2 * static_cast<std::int64_t>(kMaxText),
                                  2 * static_cast<std::int64_t>(kMaxText));
}

Decimal wholeNumber(std::int64_t v) {
  return Decimal::integer(v, Decimal::kDefaultWidth);
}

// Returns -1, 0 or 1. The type of a selects the branch, and a b of another type faults in its
// accessor.
int compareValues(const Value& a, const Value& b) {
  if (isNumber(a)) return compare(num(a), num(b));
  if (isText(a)) {
    const std::string& x = text(a);
    const std::string& y = text(b);
    int c = std::string_view(x).compare(y);  // bytes compared as unsigned char
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  if (std::holds_alternative<Date>(a)) {
    const Date& x = date(a);
    const Date& y = date(b);
    // Packs the date into one integer that sorts by time: 5 March 2024 becomes 20240305.
    auto key = [](const Date& d) { return (d.year * 100 + d.month) * 100 + d.day; };
    return key(x) < key(y) ? -1 : key(x) > key(y) ? 1 : 0;
  }
  bool x = logical(a), y = logical(b);
  // False sorts before true, though comparison() lets logicals through only for equality tests.
  return x == y ? 0 : x ? 1 : -1;
}

Value comparison(Tok op, const Value& a, const Value& b) {
  if (a.index() != b.index()) fault("type mismatch");
  // True when the left text occurs inside the right one. An empty left text is found at position
  // 0, so it counts as contained in any text. Operands that are not text fault in text().
  if (op == Tok::kDollar) return text(b).find(text(a)) != std::string::npos;
  if (isText(a)) {
    const std::string& x = std::get<std::string>(a);
    const std::string& y = std::get<std::string>(b);
    // For text, "=" and its negation go through textEquals, "==" demands identical bytes, and the
    // ordering operators fall through to the byte comparison below.
    if (op == Tok::kEq) return textEquals(x, y);
    if (op == Tok::kExactEq) return x == y;
    if (op == Tok::kNe) return !textEquals(x, y);
  }
  if (isLogical(a) && op != Tok::kEq && op != Tok::kExactEq && op != Tok::kNe)
    fault("type mismatch");
  int c = compareValues(a, b);
  switch (op) {
    case Tok::kEq:
    case Tok::kExactEq:
      return c == 0;
    case Tok::kNe:
      return c != 0;
    case Tok::kLt:
      return c < 0;
    case Tok::kGt:
      return c > 0;
    case Tok::kLe:
      return c <= 0;
    default:
      return c >= 0;
  }
}

std::int64_t dayNumber(const Date& d) {
  return daysFromCivil(d.year, d.month, d.day);
}

// The left operand's type is looked at first. Addition takes text with text, numbers, or a date
// and a number in either order; subtraction takes the same except number minus date.
// Multiplication and division accept numbers alone.
Value arithmetic(Tok op, const Value& a, const Value& b) {
  if (op == Tok::kPlus) {
    if (isText(a)) return limited(text(a) + text(b));
    // A date moves by whole days, so the number is first brought to no decimals. A date plus a
    // date faults in num(b).
    if (std::holds_alternative<Date>(a)) return addDays(date(a), num(b).withFormat(10, 0).units());
    if (std::holds_alternative<Date>(b)) return addDays(date(b), num(a).withFormat(10, 0).units());
    return num(a) + num(b);
  }
  if (op == Tok::kMinus) {
    if (isText(a)) {
      // The left operand's trailing blanks move to the end of the result.
      std::string left = trimRight(text(a));
      // With "ab  " minus "cd" two blanks are cut and put back at the end, giving "abcd  ", so the
      // total length is that of both operands.
      std::size_t blanks = text(a).size() - left.size();
      return limited(left + text(b) + std::string(blanks, ' '));
    }
    if (std::holds_alternative<Date>(a)) {
      if (std::holds_alternative<Date>(b)) {
        // An empty date has no day number, so a difference is refused, although adding days to an
        // empty date quietly gives an empty date.
        if (date(a).empty() || date(b).empty()) fault("empty date");
        return wholeNumber(dayNumber(date(a)) - dayNumber(date(b)));
      }
      return addDays(date(a), -num(b).withFormat(10, 0).units());
    }
    return num(a) - num(b);
  }
  if (op == Tok::kStar) return num(a) * num(b);
  return num(a) / num(b);
}

// VAL: the number at the start of the text (blanks skipped); 0 when there is none.
Decimal leadingNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  std::size_t b = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool point = false;
  while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || (s[i] == '.' && !point))) {
    if (s[i] == '.') point = true;
    ++i;
  }
  std::optional<Decimal> d = Decimal::parse(s.substr(b, i - b), Decimal::kDefaultWidth);
  if (!d) {
    if (i - b > 1 || (i > b && s[b] >= '0' && s[b] <= '9')) fault("number too large");
    return wholeNumber(0);
  }
  return *d;
}

// Both operands are brought to the same number of decimals so that the remainder can be taken on
// whole units: 5.5 and 2 become 55 and 20, the rest is 15, and the result is 1.5.
Decimal modulo(const Decimal& a, const Decimal& b) {
  if (b.isZero()) fault("division by zero");
  int d = std::max(a.decimals(), b.decimals());
  Decimal x = a.withFormat(a.width(), d), y = b.withFormat(b.width(), d);
  std::int64_t r = y.units() == -1 ? 0 : x.units() % y.units();  // INT64_MIN % -1 traps
  // C++ gives the remainder the sign of the dividend. For -7 and 3 it is -1, the signs differ, and
  // adding 3 gives 2.
  if (r != 0 && ((r < 0) != (y.units() < 0))) r += y.units();    // sign of the divisor
  return Decimal(r, d, std::max(a.width(), b.width()));
}

// Takes places no lower than -18, which the ROUND case ensures before the call; the upper end is
// capped here.
Decimal roundTo(const Decimal& n, std::int64_t places) {
  if (places >= 0)
    return n.withFormat(n.width(), static_cast<int>(std::min<std::int64_t>(places, 18)));
  // Negative places round to tens, hundreds...: the result has no decimals.
  int p = static_cast<int>(std::min<std::int64_t>(-places, 18));
  __int128 scale = 1;
  // Divides away the decimals and the rounded places in one step, so rounding happens once. For
  // 1234.56 at -2 places, 123456 / 10000 leaves q = 12 and r = 3456, and the next loop restores
  // 1200. The scale can pass 64 bits, hence __int128.
  for (int i = 0; i < n.decimals() + p; ++i) scale *= 10;
  __int128 u = n.units();
  __int128 q = u / scale, r = u % scale;
  // Halves go away from zero: 1250 at -2 places gives 1300 and -1250 gives -1300.
  if (2 * (r < 0 ? -r : r) >= scale) q += u < 0 ? -1 : 1;
  for (int i = 0; i < p; ++i) q *= 10;
  if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
    fault("numeric overflow");
  return Decimal(static_cast<std::int64_t>(q), 0, n.width());
}

bool isEmptyValue(const Value& v) {
  if (isText(v)) return trimRight(text(v)).empty();
  if (isNumber(v)) return num(v).isZero();
  if (isLogical(v)) return !logical(v);
  return date(v).empty();
}

std::string valueText(const Value& v) {
  if (isText(v)) return text(v);
  if (isNumber(v)) return num(v).display();
  if (isLogical(v)) return logical(v) ? "T" : "F";
  return date(v).dtoc();
}

// TRANSFORM for a number: the picture's 9 and # take digits, "." places the point, "," is
// shown between digits only; other characters are kept. Too large: the picture in asterisks.
std::string transformNumber(const Decimal& n, std::string_view pic, bool blankZero) {
  std::size_t point = pic.find('.');
  int intSlots = 0, decSlots = 0;
  for (std::size_t i = 0; i < pic.size(); ++i) {
    if (pic[i] != '9' && pic[i] != '#') continue;
    (point != std::string_view::npos && i > point ? decSlots : intSlots)++;
  }
  // Looks at the value before rounding, so 0.001 under 9.99 is shown as 0.00 rather than blanked.
  if (blankZero && n.isZero()) return std::string(pic.size(), ' ');
  Decimal r;
  try {
    // Rounding must come before the digits are counted, since it can carry: 9.96 under 9.9 becomes
    // 10.0, which needs two integer slots and so ends as asterisks.
    r = n.withFormat(n.width(), decSlots);
  } catch (const std::overflow_error&) {  // more places than 64 bits can hold for this value
    return std::string(pic.size(), '*');
  }
  std::string digits = (r.isNegative() ? -r : r).plain();
  std::string intDigits = digits.substr(0, digits.find('.'));
  std::string decDigits = decSlots ? digits.substr(digits.find('.') + 1) : "";
  // This also makes decDigits exactly as long as the number of decimal slots, so the last loop
  // cannot index past its end.
  decDigits.resize(decSlots, '0');  // more places than a Decimal keeps: zeros
  // A picture like .99 has no room for the leading zero of 0.50, so the zero is dropped instead of
  // counting as too large.
  if (intDigits == "0" && decSlots > 0 && intSlots == 0) intDigits.clear();
  int needed = static_cast<int>(intDigits.size()) + (r.isNegative() ? 1 : 0);
  // The sign takes an integer slot of its own, so -5 does not fit the picture 9.
  if (needed > intSlots) return std::string(pic.size(), '*');
  std::string out(pic);
  // Integer part, right to left.
  std::size_t intEnd = point == std::string_view::npos ? pic.size() : point;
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
      // A comma shows only while digits remain to its left, otherwise it turns blank: 12 under
      // 9,999 gives "   12".
      out[j] = k >= 0 ? ',' : ' ';
    }
  }
  int m = 0;
  for (std::size_t j = intEnd + 1; j < pic.size(); ++j)
    if (pic[j] == '9' || pic[j] == '#') out[j] = decDigits[m++];
  return out;
}

// Slots take the characters of the value in turn, and other picture characters are copied without
// using one up: "5551234" under 999-9999 gives "555-1234". A short value is filled with blanks and
// surplus characters are dropped. Slot letters do not check what they receive; "!" alone alters
// it, to upper case.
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
    out += c == '!' ? upper(std::string(1, v))[0] : v;
  }
  return out;
}

// A leading "@" starts a list of flags that runs to the first blank, and the rest is the picture:
// "@Z 999.99" gives the flag Z and the picture 999.99. Without a blank the picture is empty. Each
// path returns text, which the TRANSFORM case relies on.
Value transform(const Value& v, const std::string& picture) {
  std::string_view pic = picture;
  bool allUpper = false, blankZero = false;
  if (!pic.empty() && pic[0] == '@') {
    std::size_t end = pic.find(' ');
    std::string_view fns = pic.substr(1, end == std::string_view::npos ? pic.npos : end - 1);
    allUpper = fns.find('!') != fns.npos;
    blankZero = fns.find('Z') != fns.npos || fns.find('z') != fns.npos;
    pic = end == std::string_view::npos ? std::string_view{} : pic.substr(end + 1);
  }
  if (isNumber(v) && !pic.empty()) return transformNumber(num(v), pic, blankZero);
  if (isNumber(v) && blankZero && num(v).isZero()) return std::string(num(v).width(), ' ');
  return transformText(valueText(v), pic, allUpper);
}

// Declared ahead because call() and evalNode() invoke each other.
Value evalNode(const Node& n, const ExprContext& ctx);

Value call(const Node& n, const ExprContext& ctx) {
  std::vector<Value> a;
  // IIF gets its arguments unevaluated and then runs just the branch it chose, so IIF(n = 0, 0, 10
  // / n) does not divide when n is 0.
  if (n.fn != Fn::kIif) {
    a.reserve(n.args.size());
    for (const NodePtr& arg : n.args) a.push_back(evalNode(*arg, ctx));
  }
  switch (n.fn) {
    case Fn::kStr: {
      std::int64_t len = a.size() > 1 ? count(a[1]) : 10;
      std::int64_t dec = a.size() > 2 ? count(a[2]) : 0;
      if (len < 1 || len > 255 || dec < 0 || dec > 18) fault("bad STR() format");
      return num(a[0]).withFormat(static_cast<int>(len), static_cast<int>(dec)).display();
    }
    case Fn::kSubstr: {
      const std::string& s = text(a[0]);
      // Positions start at 1, and a start below 1 is taken as 1. SUBSTR("abcdef", 3, 2) gives
      // start 2 and returns "cd".
      std::int64_t start = std::max<std::int64_t>(count(a[1]), 1) - 1;
      // std::string::substr throws std::out_of_range for a start beyond the end, and eval does not
      // catch that type, so this test must come first. A length that is too long is simply cut.
      if (start >= static_cast<std::int64_t>(s.size())) return std::string();
      std::int64_t len = a.size() > 2 ? std::max<std::int64_t>(count(a[2]), 0)
                                      : static_cast<std::int64_t>(s.size());
      return s.substr(start, len);
    }
    case Fn::kLeft: {
      const std::string& s = text(a[0]);
      return s.substr(0, std::max<std::int64_t>(count(a[1]), 0));
    }
    case Fn::kRight: {
      const std::string& s = text(a[0]);
      // Capping k at the size keeps the unsigned subtraction below from wrapping.
      std::size_t k = std::min<std::size_t>(std::max<std::int64_t>(count(a[1]), 0), s.size());
      return s.substr(s.size() - k);
    }
    case Fn::kTrim:
      return trimRight(text(a[0]));
    case Fn::kLtrim: {
      const std::string& s = text(a[0]);
      std::size_t b = s.find_first_not_of(' ');
      return b == std::string::npos ? std::string() : s.substr(b);
    }
    case Fn::kAlltrim: {
      std::string s = trimRight(text(a[0]));
      std::size_t b = s.find_first_not_of(' ');
      return b == std::string::npos ? std::string() : s.substr(b);
    }
    case Fn::kUpper:
      return upper(text(a[0]));
    case Fn::kLower: {
      std::string s = text(a[0]);
      for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return s;
    }
    case Fn::kSpace: {
      std::int64_t k = count(a[0]);
      if (k < 0 || k > static_cast<std::int64_t>(kMaxText)) fault("bad length");
      return std::string(k, ' ');
    }
    case Fn::kReplicate: {
      const std::string& s = text(a[0]);
      std::int64_t k = std::max<std::int64_t>(count(a[1]), 0);
      // Dividing the limit avoids an overflow that multiplying could cause. For a 3-byte text
      // 65535 / 3 allows up to 21845 copies. An empty text passes, as its copies add nothing.
      if (!s.empty() && static_cast<std::size_t>(k) > kMaxText / s.size()) fault("text too long");
      std::string out;
      for (std::int64_t i = 0; i < k; ++i) out += s;
      return out;
    }
    case Fn::kLen:
      return wholeNumber(static_cast<std::int64_t>(text(a[0]).size()));
    case Fn::kAt: {
      // The first argument is the text to look for and the result counts from 1: AT("c", "abc") is
      // 3. An empty search text gives 0 here, although "$" treats it as contained.
      std::size_t p = text(a[0]).empty() ? std::string::npos : text(a[1]).find(text(a[0]));
      return wholeNumber(p == std::string::npos ? 0 : static_cast<std::int64_t>(p) + 1);
    }
    case Fn::kVal:
      return leadingNumber(text(a[0]));
    case Fn::kAbs:
      return num(a[0]).isNegative() ? -num(a[0]) : num(a[0]);
    case Fn::kInt: {
      const Decimal& d = num(a[0]);
      std::int64_t p = 1;
      for (int i = 0; i < d.decimals(); ++i) p *= 10;
      // Integer division drops the fraction toward zero, so -2.7 gives -2, not -3.
      return Decimal(d.units() / p, 0, d.width());
    }
    case Fn::kRound: {
      const Decimal& d = num(a[0]);
      std::int64_t places = num(a[1]).withFormat(10, 0).units();
      // Keeps the value small enough for roundTo to negate it.
      if (places < -18) places = -18;
      return roundTo(d, places);
    }
    case Fn::kMod:
      return modulo(num(a[0]), num(a[1]));
    case Fn::kMax:
    case Fn::kMin: {
      // Logicals are refused here because compareValues would accept them. On a tie the first
      // argument is returned.
      if (a[0].index() != a[1].index() || isLogical(a[0])) fault("type mismatch");
      int c = compareValues(a[0], a[1]);
      bool first = n.fn == Fn::kMax ? c >= 0 : c <= 0;
      return first ? a[0] : a[1];
    }
    case Fn::kIif:
      return logical(evalNode(*n.args[0], ctx)) ? evalNode(*n.args[1], ctx)
                                                : evalNode(*n.args[2], ctx);
    case Fn::kDtoc:
      return date(a[0]).dtoc();
    case Fn::kCtod:
      return parseDate(text(a[0]));
    case Fn::kDate:
      // Today comes from the context, so the caller decides what date an expression sees.
      return ctx.today();
    case Fn::kDay:
      return wholeNumber(date(a[0]).day);
    case Fn::kMonth:
      return wholeNumber(date(a[0]).month);
    case Fn::kYear:
      return wholeNumber(date(a[0]).year);
    case Fn::kEmpty:
      return isEmptyValue(a[0]);
    case Fn::kChr: {
      std::int64_t c = count(a[0]);
      if (c < 0 || c > 255) fault("bad character code");
      return std::string(1, static_cast<char>(c));
    }
    case Fn::kAsc: {
      const std::string& s = text(a[0]);
      // The cast to unsigned char keeps codes from 128 to 255 positive where char is signed, so
      // ASC reverses CHR.
      return wholeNumber(s.empty() ? 0 : static_cast<unsigned char>(s[0]));
    }
    case Fn::kTransform:
      return limited(std::get<std::string>(transform(a[0], text(a[1]))));
  }
  fault("unknown function");
}

Value evalNode(const Node& n, const ExprContext& ctx) {
  switch (n.kind) {
    case Node::Kind::kConst:
      return n.constant;
    case Node::Kind::kName: {
      std::optional<Value> v = ctx.lookup(n.name);
      // An empty optional from the context means the name is unknown, and evaluation stops with a
      // fault.
      if (!v) fault("unknown name " + n.name);
      return *v;
    }
    case Node::Kind::kNegate:
      return -num(evalNode(*n.args[0], ctx));
    case Node::Kind::kNot:
      return !logical(evalNode(*n.args[0], ctx));
    case Node::Kind::kAnd: {
      // Both sides are evaluated before they are combined, so a fault or a wrong type on the right
      // is reported even when the left side already decides the result. Use IIF to guard an
      // operand. The .OR. case does the same.
      bool left = logical(evalNode(*n.args[0], ctx));
      bool right = logical(evalNode(*n.args[1], ctx));
      return left && right;
    }
    case Node::Kind::kOr: {
      bool left = logical(evalNode(*n.args[0], ctx));
      bool right = logical(evalNode(*n.args[1], ctx));
      return left || right;
    }
    case Node::Kind::kBinary: {
      Value left = evalNode(*n.args[0], ctx);
      Value right = evalNode(*n.args[1], ctx);
      if (n.op == Tok::kPlus || n.op == Tok::kMinus || n.op == Tok::kStar || n.op == Tok::kSlash)
        return arithmetic(n.op, left, right);
      return comparison(n.op, left, right);
    }
    case Node::Kind::kCall:
      return call(n, ctx);
  }
  fault("bad node");
}

}  // namespace

// The special members are defined in this source, below the full definition of Node, because
// destroying a unique_ptr needs the complete type.
Expression::Expression(std::unique_ptr<Node> root) : root_(std::move(root)) {}
Expression::Expression(Expression&&) noexcept = default;
// Moving leaves the source with a null root, so a moved-from Expression must not be evaluated
// until it is assigned again.
Expression& Expression::operator=(Expression&&) noexcept = default;
Expression::~Expression() = default;

// Parses the whole text at once, so syntax errors surface here and not in eval.
Expression Expression::compile(std::string_view text) {
  try {
    NodePtr root = Parser(text).parseAll();
    // A copy is kept because eval may fail long after the caller's view of the text is gone.
    root->source = std::string(text);
    return Expression(std::move(root));
  } catch (const Fault&) {
    throw RuntimeError(kSyntax, std::string(text));
  }
}

// Changes nothing in the tree, so one compiled expression can be evaluated again and again as the
// context's fields change.
Value Expression::eval(const ExprContext& context) const {
  try {
    return evalNode(*root_, context);
  } catch (const Fault&) {
  } catch (const std::overflow_error&) {
  } catch (const std::domain_error&) {
  } catch (const std::length_error&) {
  }
  // Reached only after one of the handlers above, which are empty so that every kind of failure
  // ends in this one error. Exceptions of other types pass through unchanged.
  throw RuntimeError(kSyntax, root_->source);
}

// Parses anew on each call. For an expression used on many records, compile once and call eval for
// each.
Value evaluate(std::string_view text, const ExprContext& context) {
  return Expression::compile(text).eval(context);
}

}  // namespace zx
