/*
 * Runs the expression language of report forms and typed answers from text to value. Compiling
 * builds an expression that holds field names, and evaluation asks an ExprContext for their values
 * and for today's date; Fields plays that context with a small record. Two tables carry most of
 * the checks, one of texts with their results and one of texts that must end in a syntax error.
 * The remaining tests cover what those tables cannot show: number widths, limits on depth, and one
 * compiled expression used for several records.
 */
#include "runtime/core/expr.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "runtime/core/errors.h"

namespace zx {
namespace {

// A record of a register: the names a report form would use.
class Fields : public ExprContext {
 public:
  // The map compares names exactly and its keys are capitals, so a row such as amt * 2 works
  // because the evaluator capitalises a name before asking. No value means an unknown name, which
  // evaluation turns into a syntax error.
  std::optional<Value> lookup(std::string_view name) const override {
    auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  // A fixed day keeps the DATE() rows independent of the clock.
  Date today() const override { return Date{2024, 3, 5}; }
  // The values are public so that a test can change the record between evaluations. CTO has 13
  // letters and 8 blanks, which is why LEN gives 21. DATE is text here and shares its name with a
  // function; the parentheses tell the two apart.
  std::map<std::string, Value> values = {
      {"NO", Decimal::fromUnits(1042, {.width = 6, .decimals = 0})},
      {"AMT", Decimal::fromUnits(12550, {.width = 9, .decimals = 2})},
      {"CTO", std::string("ACME HARDWARE") + std::string(8, ' ')},
      {"MEMO", std::string("H")},
      {"DATE", std::string("03/05/24")},
      {"CAN", false},
  };
};

// The value as text for the tables: numbers without padding, logicals .T./.F.
std::string show(const Value& v) {
  // Quotes make trailing blanks visible in a failure. Numbers lose their width here, so
  // NumberWidths checks that separately.
  if (isText(v)) return "'" + std::get<std::string>(v) + "'";
  if (isNumber(v)) return std::get<Decimal>(v).plain();
  if (isLogical(v)) return std::get<bool>(v) ? ".T." : ".F.";
  return "date " + std::get<Date>(v).dtoc();
}

TEST(Expr, ValidExpressions) {
  // Some rows guard less obvious rules. Minus between texts moves the blanks of the left one to
  // the end. IIF evaluates just the branch it chooses, so 1/0 in the other does no harm. MOD takes
  // the sign of the divisor: -7 is -3 times 3 plus 2. The smallest 64-bit number modulo -1 must
  // give 0, where the C++ remainder operator would overflow.
  const std::vector<std::pair<const char*, const char*>> cases = {
      // INPUT answers
      {"1000+200", "1200"},
      {"1200", "1200"},
      {"'abc'", "'abc'"},
      {"-12.50", "-12.50"},
      {"  3 * (2 + 1.5) ", "10.5"},
      {"10/4", "2.50"},
      {"-(-5)", "5"},
      {"2-3-4", "-5"},
      {"1234567890123.45", "1234567890123.45"},
      // text
      {"\"ab\" + [cd] + 'e'", "'abcde'"},
      {"'ab  ' - 'cd'", "'abcd  '"},
      {"TRIM(CTO) + '!'", "'ACME HARDWARE!'"},
      {"upper('abc') + lower('DEF')", "'ABCdef'"},
      {"SUBSTR('HELLO', 2, 3)", "'ELL'"},
      {"SUBSTR('HELLO', 4)", "'LO'"},
      {"SUBSTR('HELLO', 9)", "''"},
      {"LEFT('HELLO', 2) + RIGHT('HELLO', 2)", "'HELO'"},
      {"LTRIM('  a ') + ALLTRIM('  b  ') + RTRIM('c  ')", "'a bc'"},
      {"SPACE(3) + REPLICATE('ab', 2)", "'   abab'"},
      {"LEN(CTO)", "21"},
      {"AT('LL', 'HELLO')", "3"},
      {"AT('Z', 'HELLO')", "0"},
      {"CHR(65) + CHR(ASC('b'))", "'Ab'"},
      // numbers and fields
      {"AMT", "125.50"},
      {"amt * 2", "251.00"},
      {"NO + 1", "1043"},
      {"STR(NO)", "'      1042'"},
      {"STR(AMT, 8, 2)", "'  125.50'"},
      {"STR(3.14159, 6, 3)", "' 3.142'"},
      {"STR(123456, 3)", "'***'"},
      {"STR(-2.5)", "'        -3'"},
      {"VAL('  12.75xyz')", "12.75"},
      {"VAL('abc')", "0"},
      {"ABS(-3.5)", "3.5"},
      {"INT(-7.9)", "-7"},
      {"ROUND(2.345, 2)", "2.35"},
      {"ROUND(1250, -2)", "1300"},
      {"MOD(7, 3)", "1"},
      {"MOD(-7, 3)", "2"},
      {"MOD(-9223372036854775807 - 1, -1)", "0"},
      {"MAX(2, 7.5) + MIN(2, 7.5)", "9.5"},
      {"IIF(AMT > 100, 'big', 'small')", "'big'"},
      {"IIF(.F., 1/0, 2)", "2"},
      // logic and comparison
      {".T. .AND. .NOT. .F.", ".T."},
      {".f. .or. !.n.", ".T."},
      {"'AB' = 'A'", ".T."},
      {"'' = '0'", ".F."},
      {"'A' = ''", ".T."},
      {"'AB' == 'A'", ".F."},
      {"'AB' <> 'A'", ".F."},
      {"'AB' # 'B'", ".T."},
      {"'ELL' $ 'HELLO'", ".T."},
      {"MEMO $ 'ABH'", ".T."},
      {"NO >= 1042 .AND. AMT < 125.51 .AND. AMT != 0", ".T."},
      {"1.5 = 1.50", ".T."},
      {"'a' < 'b'", ".T."},
      {"CAN = .F.", ".T."},
      {"EMPTY('   ') .AND. EMPTY(0) .AND. EMPTY(CTOD('')) .AND. !EMPTY(CTO)", ".T."},
      // dates
      {"DATE()", "date 03/05/24"},
      {"DTOC(DATE() + 30)", "'04/04/24'"},
      {"CTOD(DATE) - CTOD('12/31/23')", "65"},
      {"DAY(CTOD('02/29/24')) + MONTH(DATE()) + YEAR(DATE())", "2056"},
      {"DTOC(CTOD('02/30/24'))", "'  /  /  '"},
  };
  Fields fields;
  for (const auto& [text, expected] : cases) {
    // The catch is inside the loop, so one failing row is reported with its text and the others
    // still run.
    try {
      EXPECT_EQ(show(evaluate(text, fields)), expected) << text;
    } catch (const RuntimeError& e) {
      ADD_FAILURE() << text << ": " << e.what();
    }
  }
}

TEST(Expr, InvalidOrUnsafeGiveSyntaxError) {
  // Commands, macros and functions such as FILE and SYS are refused like plain typing errors.
  // Division by zero and overflow also arrive as kSyntax here, although Decimal itself reports
  // them under numbers of their own. The last three rows nest deeply, through parentheses and
  // through repeated prefix operators, and must end in the same error instead of exhausting the
  // stack.
  const std::vector<std::string> cases = {
      "",
      "&x",
      "&CTO",
      "a=1",
      "STORE 1 TO a",
      "RUN x",
      "! ls",
      "x",
      "NOSUCH + 1",
      "FOO(1)",
      "FILE('x')",
      "SYS(1)",
      "1 +",
      "(1",
      "1)",
      "'abc",
      "[abc",
      "1 2",
      "1 = 2 = 3",
      "'a' + 1",
      "1 - 'a'",
      "-'a'",
      ".NOT. 1",
      "1 .AND. .T.",
      ".X.",
      "1/0",
      "MOD(1, 0)",
      "99999999999999999999",
      "9223372036854775807 + 1",
      "9223372036854775807 * 10",
      "SUBSTR('a')",
      "LEN('a', 'b')",
      "STR(1, 300)",
      "STR(1, 10, -1)",
      "SPACE(100000)",
      "REPLICATE('ab', 40000)",
      "CHR(256)",
      "MAX(1, 'a')",
      "'a' < 1",
      ".T. < .F.",
      "DATE() - 'x'",
      "IIF(1, 2, 3)",
      "AMT; 1",
      "1 ? 2",
      "`x`",
      std::string(300, '(') + "1" + std::string(300, ')'),
      std::string(1000, '-') + "1",
      std::string(1000, '!') + ".T.",
  };
  Fields fields;
  for (const std::string& text : cases) {
    try {
      Value v = evaluate(text, fields);
      ADD_FAILURE() << "accepted: " << text.substr(0, 60) << " -> " << show(v);
    } catch (const RuntimeError& e) {
      // Only the first 60 characters are shown, since the nested rows are hundreds long.
      EXPECT_EQ(e.number(), kSyntax) << text.substr(0, 60);
    }
  }
}

// The checked evaluation: the value where evaluate gives one, none where it fails.
TEST(Expr, CheckedEvaluationGivesNoValueWhereEvaluateFails) {
  Fields fields;
  for (const char* text : {"", "1 +", "'a' + 1", "1/0", "NOSUCH + 1", "FILE('x')"})
    EXPECT_FALSE(tryEvaluate(text, fields).has_value()) << text;
  std::optional<Value> v = tryEvaluate("AMT * 2", fields);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(show(*v), "251.00");
}

TEST(Expr, NumberWidths) {
  // Literals are at least ten wide; a sum gets one integer position more.
  EXPECT_EQ(std::get<Decimal>(evaluate("1000+200")).display(), "       1200");
  EXPECT_EQ(std::get<Decimal>(evaluate("1200")).display(), "      1200");
  // A literal longer than ten characters takes its own length as width.
  EXPECT_EQ(std::get<Decimal>(evaluate("123456789012.5")).width(), 14);
  EXPECT_EQ(std::get<Decimal>(evaluate("-0.5")).display(), "      -0.5");
}

TEST(Expr, LongFlatChainsAreBoundedToo) {
  // A left-deep tree of 10000 additions would recurse 10000 deep in evaluation.
  std::string chain = "1";
  for (int i = 0; i < 10000; ++i) chain += "+1";
  // The limit applies while compiling, before anything is evaluated. The two texts below, a chain
  // of 150 additions and 150 nested parentheses, must stay within it.
  EXPECT_THROW(Expression::compile(chain), RuntimeError);
  std::string moderate = "1";
  for (int i = 0; i < 150; ++i) moderate += "+1";
  EXPECT_EQ(std::get<Decimal>(evaluate(moderate)).units(), 151);
  std::string nested = std::string(150, '(') + "2" + std::string(150, ')');
  EXPECT_EQ(std::get<Decimal>(evaluate(nested)).units(), 2);
}

TEST(Expr, CompiledOnceEvaluatedPerRecord) {
  Expression e = Expression::compile("STR(NO, 6) + ' ' + TRIM(CTO)");
  Fields fields;
  EXPECT_EQ(std::get<std::string>(e.eval(fields)), "  1042 ACME HARDWARE");
  // The compiled expression keeps names and not values, so a changed record shows in the next
  // evaluation without compiling again.
  fields.values["NO"] = Decimal::fromUnits(7, {.width = 6, .decimals = 0});
  fields.values["CTO"] = std::string("X  ");
  EXPECT_EQ(std::get<std::string>(e.eval(fields)), "     7 X");
  // A move carries the compiled form along; from here on just the new object is evaluated.
  Expression moved = std::move(e);
  EXPECT_EQ(std::get<std::string>(moved.eval(fields)), "     7 X");
  // A name unknown at evaluation is an error naming the expression.
  try {
    Expression::compile("NOSUCH").eval(fields);
    ADD_FAILURE();
  } catch (const RuntimeError& err) {
    EXPECT_EQ(err.number(), kSyntax);
    EXPECT_EQ(err.name(), "NOSUCH");
  }
}

}  // namespace
}  // namespace zx
