// The pieces of a report's lines: the parts of a form's texts, the cells of its columns and
// the stored number texts a column shows as they are: the report generator's, and its tests'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/decimal.h"
#include "runtime/core/expr.h"
#include "runtime/files/fixed_number.h"
#include "runtime/report/report_generator.h"

namespace zx::report {

// A form's text split at each ";" (heading and title lines).
std::vector<std::string> splitLines(std::string_view text);
// Splits a contents expression at the ";" outside string literals.
std::vector<std::string> splitExpressions(std::string_view text);

// One expression of a report: a field named alone is read in place (its position in the
// source, found before the first record); any other is evaluated.
struct Part {
  std::string written;  // the expression as the form gives it
  Expression expression;
  int position = -1;
  // A number field whose stored text a column can show as it is (see plainStored()).
  bool stored = false;
  // A field whose value is its stored text.
  bool text = false;
  // Where a field's stored text lies in the source's record bytes.
  std::size_t offset = 0, length = 0;
  // A stored number field read by the branch-free steps, in records of at least `fixedEnd`
  // bytes (the eight loaded from its start).
  FixedNumber fixed;
  std::size_t fixedEnd = 0;
  ValueView eval(const ReportSource& source) const {
    if (text) return source.storedText(position);
    if (position >= 0) return source.fieldValue(position);
    held = expression.eval(source.record());
    return std::visit([](const auto& v) { return ValueView(v); }, held);
  }
  mutable Value held;  // what the last evaluation gave, while it is looked at
};

Part compilePart(std::string_view text);

// The units of a number's stored text when the text is the plain form of its value
// right-aligned: blanks, a sign only before a value that is not zero, the whole digits without
// leading zeros (one zero before the point), the point and exactly `decimals` digits. That is
// what a column of those decimals, at least as wide, shows after its extra blanks, so a report
// copies the text instead of reading and writing the number. False for any other text. (One of
// the stored-number readers: see fixed_number.h.)
bool plainStored(std::string_view text, int decimals, std::int64_t& units);

struct Column {
  int width = 1, decimals = 0;
  bool total = false;
  std::string contents;
  std::vector<Part> lines;
  std::vector<std::string> heading;
  Decimal subgroupTotal, groupTotal, grandTotal;
  // A total starts at zero in the column's form; a column wider than any number is shown in
  // the widest a number has.
  Decimal zeroTotal() const {
    return Decimal::fromUnits(0,
                              {.width = std::min(width, Decimal::kMaxWidth), .decimals = decimals});
  }
};

void appendNumberCell(std::string& out, const Decimal& d, int width, int decimals);
void appendPadded(std::string& out, std::string_view text, int width);
// A total is money the reader must see: one wider than its column is shown whole.
std::string totalCell(const Decimal& d, int width, int decimals);
void appendCell(std::string& out, const ValueView& v, int width, int decimals);
// The text of a group value, as shown after the group heading and compared between records.
void assignKeyText(std::string& out, const ValueView& v);

}  // namespace zx::report
