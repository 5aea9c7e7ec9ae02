// The tree evaluator of the expressions: values read through the context, the operators,
// and function calls handed to the function library. It computes and changes nothing.
#include <algorithm>
#include <cassert>
#include <limits>

#include "runtime/core/expr_tree.h"

namespace zx {
namespace expr {

// Computes the value of a parsed expression by walking its tree: operands are evaluated first,
// then arithmetic, comparison or the function library combines them. The accessors check a value's
// type before reading it, and num, text and date return references into the value passed, which
// must outlive them. A wrong type, or an empty result handed to ok(), leaves through fail(), which
// throws the syntax error with the whole source text. Expression::eval starts the walk with a
// fresh Eval for each call, and tryEvaluate turns that error into nullopt.
const Decimal& Eval::num(const Value& v) const {
  if (!isNumber(v)) fail();
  return std::get<Decimal>(v);
}
const std::string& Eval::text(const Value& v) const {
  if (!isText(v)) fail();
  return std::get<std::string>(v);
}
bool Eval::logical(const Value& v) const {
  if (!isLogical(v)) fail();
  return std::get<bool>(v);
}
const Date& Eval::date(const Value& v) const {
  if (!std::holds_alternative<Date>(v)) fail();
  return std::get<Date>(v);
}

std::string Eval::limited(std::string s) const {
  if (s.size() > kMaxText) fail();
  return s;
}

// Halves round away from zero (2.5 gives 3). The clamp to 131070 either way keeps later sums of
// positions and lengths far from overflow, yet still beyond the end of a text of kMaxText bytes.
std::int64_t Eval::count(const Value& v) const {
  Decimal d = ok(num(v).checkedFormat({.width = Decimal::kDefaultWidth, .decimals = 0}));
  return std::clamp<std::int64_t>(d.units(), -2 * static_cast<std::int64_t>(kMaxText),
                                  2 * static_cast<std::int64_t>(kMaxText));
}

Decimal wholeNumber(std::int64_t v) {
  return Decimal::integer(v, Decimal::kDefaultWidth);
}

// The type of `a` picks the branch, and the accessor on `b` fails if its type differs. A text that
// is a prefix of the other sorts first: "AB" is below "ABC".
int Eval::compareValues(const Value& a, const Value& b) const {
  if (isNumber(a)) return compare(num(a), num(b));
  if (isText(a)) {
    const std::string& x = text(a);
    const std::string& y = text(b);
    int c = std::string_view(x).compare(y);  // bytes compared as unsigned char
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  if (std::holds_alternative<Date>(a)) {
    return compareDates(date(a), date(b));
  }
  bool x = logical(a), y = logical(b);
  return x == y ? 0 : x ? 1 : -1;
}

namespace {

Value comparison(const Eval& e, Tok op, const Value& a, const Value& b) {
  // Different types are refused before anything else, so the std::get calls below cannot meet the
  // wrong alternative.
  if (a.index() != b.index()) e.fail();
  if (op == Tok::kDollar) return e.text(b).find(e.text(a)) != std::string::npos;
  if (isText(a)) {
    const std::string& x = std::get<std::string>(a);
    const std::string& y = std::get<std::string>(b);
    // Only = and <> go through textEquals; == wants the same bytes and the same length. So <> is
    // the negation of =, not of ==.
    if (op == Tok::kEq) return textEquals(x, y);
    if (op == Tok::kExactEq) return x == y;
    if (op == Tok::kNe) return !textEquals(x, y);
  }
  // Logicals can be tested for equality but have no order here, although compareValues would give
  // one.
  if (isLogical(a) && op != Tok::kEq && op != Tok::kExactEq && op != Tok::kNe) e.fail();
  int c = e.compareValues(a, b);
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

// Whole days to add to a date; never the one count that has no negative.
std::int64_t days(const Eval& e, const Value& v) {
  // 1.5 counts as 2 days. The lowest 64-bit value is raised by one because the date-minus-days
  // case negates this result, which would otherwise overflow.
  return std::max(e.ok(e.num(v).checkedFormat({.width = 10, .decimals = 0})).units(),
                  -std::numeric_limits<std::int64_t>::max());
}

// The left operand's type selects the operation, except that a number plus a date also works.
// Other mixtures fail in the accessor of the right operand: text plus number stops at e.text(b).
Value arithmetic(const Eval& e, Tok op, const Value& a, const Value& b) {
  if (op == Tok::kPlus) {
    if (isText(a)) return e.limited(e.text(a) + e.text(b));
    if (std::holds_alternative<Date>(a)) return e.ok(addDays(e.date(a), days(e, b)));
    if (std::holds_alternative<Date>(b)) return e.ok(addDays(e.date(b), days(e, a)));
    return e.ok(checkedAdd(e.num(a), e.num(b)));
  }
  if (op == Tok::kMinus) {
    if (isText(a)) {
      // The left operand's trailing blanks move to the end of the result.
      std::string left = trimRight(e.text(a));
      std::size_t blanks = e.text(a).size() - left.size();
      // "AB  " - "CD" gives "ABCD  ": the length is the same as for +, only the blanks have moved.
      return e.limited(left + e.text(b) + std::string(blanks, ' '));
    }
    if (std::holds_alternative<Date>(a)) {
      if (std::holds_alternative<Date>(b)) {
        if (e.date(a).empty() || e.date(b).empty()) e.fail();
        return wholeNumber(dayNumber(e.date(a)) - dayNumber(e.date(b)));
      }
      return e.ok(addDays(e.date(a), -days(e, b)));
    }
    return e.ok(checkedSubtract(e.num(a), e.num(b)));
  }
  if (op == Tok::kStar) return e.ok(checkedMultiply(e.num(a), e.num(b)));
  return e.ok(checkedDivide(e.num(a), e.num(b)));
}

}  // namespace

Value Eval::eval(const Node& n) const {
  // The parser gives every operator its operands; a node without them is a broken tree.
  assert(n.kind == Node::Kind::kConst || n.kind == Node::Kind::kName ||
         n.kind == Node::Kind::kCall ||
         n.args.size() == (n.kind == Node::Kind::kNegate || n.kind == Node::Kind::kNot ? 1u : 2u));
  switch (n.kind) {
    case Node::Kind::kConst:
      return n.constant;
    case Node::Kind::kName: {
      std::optional<Value> v = names_.lookup(n.name);
      if (!v) fail();  // an unknown name
      return *v;
    }
    case Node::Kind::kNegate:
      // The lowest 64-bit value has no positive counterpart, so the negation has to be the checked
      // one.
      return ok(num(eval(*n.args[0])).checkedNegate());
    case Node::Kind::kNot:
      return !logical(eval(*n.args[0]));
    case Node::Kind::kAnd: {
      // Both sides are evaluated before they are combined, so .F. .AND. 1 fails on the number
      // instead of giving .F.; .OR. works the same way.
      bool left = logical(eval(*n.args[0]));
      bool right = logical(eval(*n.args[1]));
      return left && right;
    }
    case Node::Kind::kOr: {
      bool left = logical(eval(*n.args[0]));
      bool right = logical(eval(*n.args[1]));
      return left || right;
    }
    case Node::Kind::kBinary: {
      Value left = eval(*n.args[0]);
      Value right = eval(*n.args[1]);
      if (n.op == Tok::kPlus || n.op == Tok::kMinus || n.op == Tok::kStar || n.op == Tok::kSlash)
        return arithmetic(*this, n.op, left, right);
      return comparison(*this, n.op, left, right);
    }
    case Node::Kind::kCall:
      // The arguments go over unevaluated, since evaluating them here would also compute the
      // branch that IIF does not pick.
      return callFunction(*this, n);
  }
  fail();
}

}  // namespace expr

Expression::Expression(std::unique_ptr<Node> root) : root_(std::move(root)) {}
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;
// The moves and the destructor are defined here because expr.h only declares Node, and unique_ptr
// needs the complete type to delete it.
Expression::~Expression() = default;

Value Expression::eval(const ExprContext& context) const {
  assert(root_ && "evaluated after being moved from");
  return expr::Eval(context, root_->source).eval(*root_);
}

namespace {

void collectNames(const expr::Node& n, std::vector<std::string>& out) {
  // A node is visited before its arguments, and those from left to right, which gives the order of
  // appearance: A + B * A yields A, B. Function names are not collected, since a call node is of
  // another kind.
  if (n.kind == expr::Node::Kind::kName && std::find(out.begin(), out.end(), n.name) == out.end())
    out.push_back(n.name);
  for (const expr::NodePtr& a : n.args) collectNames(*a, out);
}

}  // namespace

std::vector<std::string> Expression::names() const {
  std::vector<std::string> out;
  collectNames(*root_, out);
  return out;
}

// The text is parsed again on each call; to compute one expression for many records, compile it
// once and call eval for each.
Value evaluate(std::string_view text, const ExprContext& context) {
  return Expression::compile(text).eval(context);
}

// The parser and the evaluator give up from deep inside an expression; this is the one place
// their failure becomes a result.
std::optional<Value> tryEvaluate(std::string_view text, const ExprContext& context) {
  try {
    return evaluate(text, context);
  } catch (const RuntimeError& e) {
    // Errors with another number, such as one thrown by a context's lookup, are not a verdict on
    // the text and pass through unchanged.
    if (e.number() != kSyntax) throw;
    return std::nullopt;
  }
}

}  // namespace zx
