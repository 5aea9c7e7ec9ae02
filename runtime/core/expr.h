// The small expression evaluator: INPUT answers and report-form columns. It reads values and
// computes; it has no statement that changes anything, runs anything or opens a file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/value.h"

namespace zx {

// What names in an expression refer to (fields of the current record, for a report form).
class ExprContext {
 public:
  virtual ~ExprContext() = default;
  // The value of a field or variable of that name (upper case), or nullopt when unknown.
  virtual std::optional<Value> lookup(std::string_view name) const {
    (void)name;
    return std::nullopt;
  }
  virtual Date today() const { return Date::today(); }
};

class Expression {
 public:
  // Throws RuntimeError(kSyntax, text) when the text is not an expression.
  static Expression compile(std::string_view text);
  // Throws RuntimeError(kSyntax, ...) on a type mismatch, an unknown name, division by zero.
  Value eval(const ExprContext& context) const;
  // The names the expression refers to (upper case, each once, in order of appearance).
  std::vector<std::string> names() const;

  Expression(Expression&&) noexcept;
  Expression& operator=(Expression&&) noexcept;
  ~Expression();

  struct Node;

 private:
  explicit Expression(std::unique_ptr<Node> root);
  std::unique_ptr<Node> root_;
};

// compile + eval with no names known.
Value evaluate(std::string_view text, const ExprContext& context = ExprContext{});
// evaluate, checked: nullopt when the text is not an expression or its value cannot be
// computed (what evaluate reports as RuntimeError(kSyntax)).
std::optional<Value> tryEvaluate(std::string_view text, const ExprContext& context = ExprContext{});

}  // namespace zx
