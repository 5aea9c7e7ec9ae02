// Fuzz target: any text through the expression compiler and evaluator. Whatever the input,
// the result is a value or the runtime's syntax error, never a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/core/errors.h"
#include "runtime/core/expr.h"

namespace {

class Fields : public zx::ExprContext {
 public:
  std::optional<zx::Value> lookup(std::string_view name) const override {
    if (name == "NO") return zx::Decimal::fromUnits(1042, {.width = 6, .decimals = 0});
    if (name == "AMT") return zx::Decimal::fromUnits(-12550, {.width = 9, .decimals = 2});
    if (name == "CTO") return std::string("ACME HARDWARE   ");
    if (name == "MEMO") return std::string("H");
    if (name == "DATE") return std::string("03/05/24");
    if (name == "CAN") return true;
    return std::nullopt;
  }
  zx::Date today() const override { return zx::Date{2024, 3, 5}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    zx::Expression e = zx::Expression::compile(text);
    (void)e.eval(Fields{});
  } catch (const zx::RuntimeError& error) {
    if (error.number() != zx::kSyntax) __builtin_trap();
  }
  return 0;
}
