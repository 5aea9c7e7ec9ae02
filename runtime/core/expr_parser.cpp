// A recursive-descent parser for the expressions of INPUT answers and report-form columns.
// The language is closed: literals, field names read through the context, operators and a
// fixed list of pure functions. There is no macro expansion, no assignment, no command, no
// file or shell access, so an expression typed by a user or read from a form can only compute
// a value.
//
// Precedence, lowest first: .OR.; .AND.; .NOT. / !; comparisons (= == <> # != < > <= >= $,
// one per level, not chained); + -; * /; unary + -.
#include <algorithm>

#include "runtime/core/expr_tree.h"

namespace zx {
namespace expr {
namespace {

// Turns the text of an expression into a tree in one pass. The parser pulls tokens from the lexer
// one at a time and holds a single token of lookahead in tok_; a parse method starts with tok_ on
// its first token and leaves it on the first one it does not use. Each precedence level calls the
// next tighter one, and parentheses lead back to parseOr. Errors throw at once with the whole
// text, so no partial tree gets out. Expression::compile runs the parser and stores the text at
// the root.
struct Token {
  Tok kind = Tok::kEnd;
  std::string text;  // number text, string contents, name in upper case
  bool logical = false;
};

// Holds only a view, so the text must outlive the lexer; the token texts are copies.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  [[noreturn]] void fail() const { throw RuntimeError(kSyntax, std::string(s_)); }

  Token next() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    // The end can be read repeatedly: a default Token is kEnd, and pos_ stays where it is.
    if (pos_ >= s_.size()) return Token{};
    char c = s_[pos_];
    // A point starts a number only when a digit follows, so .5 is a number while .T. goes on to
    // dotWord.
    if (isDigit(c) || (c == '.' && pos_ + 1 < s_.size() && isDigit(s_[pos_ + 1]))) return number();
    if (c == '"' || c == '\'' || c == '[') return string(c == '[' ? ']' : c);
    if (isAlpha(c) || c == '_') return name();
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
        return Token{Tok::kNe, {}, false};
      case '=':
        // The longer operator is tried first; otherwise == would come out as two = tokens and the
        // parser would refuse the second.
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
        fail();
    }
  }

 private:
  static bool isDigit(char c) { return isAsciiDigit(c); }
  static bool isAlpha(char c) { return isAsciiLetter(c); }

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
    if (pos_ < s_.size() && s_[pos_] == '.' &&
        !(pos_ + 1 < s_.size() && isAlpha(s_[pos_ + 1]))) {  // "1.AND." is not "1."
      ++pos_;
      while (pos_ < s_.size() && isDigit(s_[pos_])) ++pos_;
    }
    return Token{Tok::kNumber, std::string(s_.substr(b, pos_ - b)), false};
  }

  // There is no escape character: a text containing one kind of quote is written inside another
  // kind, as in "it's". The closing mark must be found before the end of the text.
  Token string(char close) {
    std::size_t b = ++pos_;
    while (pos_ < s_.size() && s_[pos_] != close) ++pos_;
    if (pos_ >= s_.size()) fail();
    Token t{Tok::kString, std::string(s_.substr(b, pos_ - b)), false};
    ++pos_;
    return t;
  }

  Token name() {
    std::size_t b = pos_;
    while (pos_ < s_.size() && (isAlpha(s_[pos_]) || isDigit(s_[pos_]) || s_[pos_] == '_')) ++pos_;
    return Token{Tok::kName, upper(s_.substr(b, pos_ - b)), false};
  }

  // .T. .F. .Y. .N. .AND. .OR. .NOT.
  Token dotWord() {
    std::size_t end = s_.find('.', pos_ + 1);
    // The longest words have three letters, so the closing point lies at most 4 positions after
    // the opening one: .AND. has it at exactly 4.
    if (end == std::string_view::npos || end - pos_ > 4) fail();
    std::string word = upper(s_.substr(pos_ + 1, end - pos_ - 1));
    pos_ = end + 1;
    if (word == "T" || word == "Y") return {Tok::kLogical, {}, true};
    if (word == "F" || word == "N") return {Tok::kLogical, {}, false};
    if (word == "AND") return Token{Tok::kAnd, {}, false};
    if (word == "OR") return Token{Tok::kOr, {}, false};
    if (word == "NOT") return Token{Tok::kNot, {}, false};
    fail();
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : lex_(text) { advance(); }

  NodePtr parseAll() {
    NodePtr n = parseOr();
    // A leftover token is an error, which rejects "1 2" and also A = B = C, where parseComparison
    // stops at the second =.
    if (tok_.kind != Tok::kEnd) lex_.fail();
    return n;
  }

 private:
  NodePtr makeNode(Node::Kind kind, std::vector<NodePtr> args = {}) {
    auto n = std::make_unique<Node>();
    n->kind = kind;
    // Depth is taken from the arguments before they are moved into the node. A chain such as 1+1+1
    // is parsed by a loop that Nest does not count, yet deepens the tree by one per operator; this
    // limit bounds the later recursion of eval and collectNames.
    for (const NodePtr& a : args) n->depth = std::max(n->depth, a->depth + 1);
    if (n->depth > kMaxDepth) lex_.fail();
    n->args = std::move(args);
    return n;
  }

  // Counts the parser's own recursion so that "((((..." cannot exhaust the stack.
  struct Nest {
    Nest(int& depth, const Lexer& lex) : d(depth) {
      if (++d > kMaxDepth) lex.fail();
    }
    ~Nest() { --d; }
    // Refers to the parser's one depth_, so parentheses, function arguments, .NOT. and signs add
    // up. The outermost parseOr takes the first level, which leaves room for 199 nested
    // parentheses around a plain number.
    int& d;
  };

  void advance() { tok_ = lex_.next(); }

  void expect(Tok kind) {
    if (tok_.kind != kind) lex_.fail();
    advance();
  }

  NodePtr binary(Node::Kind kind, Tok op, NodePtr a, NodePtr b) {
    // Filled by push_back because an initializer list would have to copy the unique_ptrs.
    std::vector<NodePtr> args;
    args.push_back(std::move(a));
    args.push_back(std::move(b));
    NodePtr n = makeNode(kind, std::move(args));
    n->op = op;
    return n;
  }

  NodePtr parseOr() {
    Nest nest(depth_, lex_);
    NodePtr left = parseAnd();
    while (tok_.kind == Tok::kOr) {
      advance();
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

  // Looser than comparison, so .NOT. A = B negates the whole comparison. It is not accepted as the
  // right operand of one: A = .NOT. B needs parentheses.
  NodePtr parseNot() {
    if (tok_.kind == Tok::kNot) {
      Nest nest(depth_, lex_);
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

  NodePtr parseComparison() {
    NodePtr left = parseAdditive();
    if (isComparison(tok_.kind)) {
      Tok op = tok_.kind;
      advance();
      left = binary(Node::Kind::kBinary, op, std::move(left), parseAdditive());
    }
    return left;
  }

  // The loop groups to the left: 10 - 4 - 3 becomes (10 - 4) - 3 = 3, where recursion on the right
  // side would give 9.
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

  // The lexer yields no negative numbers: -5 is a negate node over 5, so 3-2 reads as a
  // subtraction. A plus adds no node, though its nesting is counted.
  NodePtr parseUnary() {
    if (tok_.kind == Tok::kMinus || tok_.kind == Tok::kPlus) {
      Nest nest(depth_, lex_);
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
        // The width is only the display form: 12.5 gets 10 positions, a literal of 14 characters
        // gets 14.
        int width = std::max<int>(Decimal::kDefaultWidth, static_cast<int>(tok_.text.size()));
        std::optional<Decimal> d = Decimal::parse(tok_.text, width);
        if (!d) lex_.fail();
        advance();
        return constant(*d);
      }
      case Tok::kString: {
        // The token's content has to be taken before advance() overwrites tok_.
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
        // Parentheses leave no node; the grouping lives on in the shape of the tree.
        return inner;
      }
      case Tok::kName:
        return parseName();
      default:
        lex_.fail();
    }
  }

  NodePtr parseName() {
    std::string name = std::move(tok_.text);
    advance();
    // Only a following parenthesis makes a name a function, so a field may share a function's
    // name. An unknown function fails here, while an unknown field shows up only when the tree is
    // evaluated.
    if (tok_.kind != Tok::kLParen) {
      NodePtr n = makeNode(Node::Kind::kName);
      n->name = std::move(name);
      return n;
    }
    const FnInfo* info = findFunction(name);
    if (!info) lex_.fail();
    advance();
    std::vector<NodePtr> args;
    // An empty argument list skips the loop. After a comma another argument is required, because
    // parseOr fails on a closing parenthesis.
    if (tok_.kind != Tok::kRParen) {
      args.push_back(parseOr());
      while (tok_.kind == Tok::kComma) {
        advance();
        args.push_back(parseOr());
      }
    }
    expect(Tok::kRParen);
    int count = static_cast<int>(args.size());
    // Checked at compile time, so a call node always carries a number of arguments within its
    // function's limits.
    if (count < info->minArgs || count > info->maxArgs) lex_.fail();
    NodePtr n = makeNode(Node::Kind::kCall, std::move(args));
    n->fn = info->fn;
    return n;
  }

  Lexer lex_;
  Token tok_;
  int depth_ = 0;
};

}  // namespace
}  // namespace expr

Expression Expression::compile(std::string_view text) {
  expr::NodePtr root = expr::Parser(text).parseAll();
  // Evaluation errors quote this copy, so the Expression does not depend on the caller's text
  // staying alive. Only the root has it, which is why Expression::eval passes root_->source on.
  root->source = std::string(text);
  return Expression(std::move(root));
}

}  // namespace zx
