// TRANSFORM: a value shown through a picture, as an expression calls it.
#include "runtime/core/transform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/expr.h"

namespace zx {
namespace {

TEST(Transform, PicturesOfNumbersAndText) {
  // The result is as long as the picture without its @ function, so a number that does not fit
  // gives asterisks of that length, five for 9,999. In !X-X the hyphen is inserted, which leaves
  // room for three letters of abcd.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"TRANSFORM(1234.5, '9,999.99')", "1,234.50"},
      {"TRANSFORM(-12.5, '9,999.99')", "  -12.50"},
      {"TRANSFORM(123456, '9,999')", "*****"},
      {"TRANSFORM('abc', '@!')", "ABC"},
      {"TRANSFORM('abcd', '!X-X')", "Ab-c"},
      {"TRANSFORM(0, '@Z 999')", "   "},
      {"TRANSFORM(0.5, '.99999999999999999999')", ".50000000000000000000"},
      {"TRANSFORM(12.5, '99.99999999999999999999')", "***********************"},
  };
  for (const auto& [text, expected] : cases) {
    try {
      const Value v = evaluate(text);
      // This stops at the first result that is not text, because std::get below would throw.
      ASSERT_TRUE(isText(v)) << text;
      EXPECT_EQ(std::get<std::string>(v), expected) << text;
    } catch (const RuntimeError& e) {
      ADD_FAILURE() << text << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace zx
