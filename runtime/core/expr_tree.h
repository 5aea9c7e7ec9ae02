// The compiled form of an expression, shared by the parser that builds it, the evaluator that
// walks it and the function library. Not for use outside the expression evaluator.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/expr.h"

namespace zx::expr {

// Hostile input is bounded: parser recursion and the depth of the tree are limited to
// kMaxDepth, and every text a function or operator builds is limited to kMaxText bytes.
constexpr int kMaxDepth = 200;
constexpr std::size_t kMaxText = 65535;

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

// The function of that name (upper case), or nullptr.
const FnInfo* findFunction(std::string_view name);

}  // namespace zx::expr

namespace zx {

struct Expression::Node {
  enum class Kind { kConst, kName, kNegate, kNot, kBinary, kAnd, kOr, kCall };
  Kind kind = Kind::kConst;
  Value constant;
  std::string name;  // field name, upper case
  expr::Tok op = expr::Tok::kEnd;
  expr::Fn fn = expr::Fn::kStr;
  std::vector<std::unique_ptr<Node>> args;
  int depth = 1;
  std::string source;  // the whole text, kept at the root for error reports
};

}  // namespace zx

namespace zx::expr {

using Node = Expression::Node;
using NodePtr = std::unique_ptr<Node>;

// One evaluation of a tree: the names it reads and the text it reports a failure with. Every
// failure (a type mismatch, an unknown name, a result out of range) is the runtime's syntax
// error naming the whole expression.
class Eval {
 public:
  Eval(const ExprContext& names, const std::string& source) : names_(names), source_(source) {}

  Value eval(const Node& n) const;
  const ExprContext& names() const { return names_; }

  [[noreturn]] void fail() const { throw RuntimeError(kSyntax, source_); }
  // The value of a checked result, or the failure.
  template <class T>
  T ok(std::optional<T> v) const {
    if (!v) fail();
    return std::move(*v);
  }

  // The value as that type, or the failure.
  const Decimal& num(const Value& v) const;
  const std::string& text(const Value& v) const;
  bool logical(const Value& v) const;
  const Date& date(const Value& v) const;
  // `s`, when it is at most kMaxText bytes long.
  std::string limited(std::string s) const;
  // A whole number argument (counts, positions, lengths), rounded, within +-kMaxText*2.
  std::int64_t count(const Value& v) const;
  // -1, 0, 1 for two values of the same type; logicals: false before true.
  int compareValues(const Value& a, const Value& b) const;

 private:
  const ExprContext& names_;
  const std::string& source_;
};

Decimal wholeNumber(std::int64_t v);

// A function call node: the arguments evaluated (IIF only the one it picks) and the result.
Value callFunction(const Eval& e, const Node& n);

}  // namespace zx::expr
