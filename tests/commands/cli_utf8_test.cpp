// The commands' text of a field: trimmed, plain or not, written as UTF-8, against a byte loop.
#include <gtest/gtest.h>

#include <string>

#include "app/cli.h"
#include "tests/commands/in_record.h"

namespace zx::cli {
namespace {

// Checks trimming against a byte loop, then puts every byte value into a text to check the plain
// test and to compare the two UTF-8 writers with each other.
TEST(FieldText, TrimmedAndPlainText) {
  // A field of blanks only is emptied by the first loop, so the second has nothing left to do.
  auto slow = [](std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0')) s.remove_prefix(1);
    return std::string(s);
  };
  const std::string fields[] = {"",
                                " ",
                                "A",
                                "A          ",
                                "       A",
                                "  A  B   ",
                                "PAYEE 1234               ",
                                "       ",
                                "        ",
                                std::string(25, ' '),
                                "12345678",
                                "123456789",
                                "  ** DEPOSIT **          "};
  for (const std::string& s : fields) {
    const InRecord rec(s);
    EXPECT_EQ(std::string(trimmed(rec.field(s.size()))), slow(s)) << '"' << s << '"';
  }
  // The zero byte is appended apart because a string made from a plain literal would stop before
  // it.
  const std::string withZero = std::string("AB") + '\0';
  EXPECT_EQ(std::string(trimmed(withZero)), "AB");
  for (unsigned b = 0; b < 256; ++b)
    for (std::size_t at : {0, 5, 9}) {
      std::string s(12, 'x');
      // Plain means 0x20 to 0x7E: a blank in first place still counts, though trimming would drop
      // it, while 0x7F does not.
      s[at] = char(b);
      const InRecord rec(s);
      EXPECT_EQ(plainField(rec.field(s.size())), b >= 0x20 && b < 0x7F) << b << " at " << at;
      char out[96];
      const std::string_view field = rec.field(s.size());
      EXPECT_EQ(std::string(out, putFieldUtf8(out, field)), utf8(field)) << b;
    }
}

}  // namespace
}  // namespace zx::cli
