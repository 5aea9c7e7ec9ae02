// The code page 437 conversions: to and from Unicode, ASCII stand-ins, UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/ascii.h"
#include "runtime/core/codepage.h"

namespace zx {
namespace {

TEST(Cp437, EveryTextByteRoundTrips) {
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F) continue;
    auto back = unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(b)));
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
  }
}

TEST(Cp437, BoxCharactersAndFallback) {
  struct Case {
    std::uint8_t byte;
    char32_t unicode;
    char ascii;
  };
  const std::vector<Case> cases = {
      {0xC4, U'─', '-'}, {0xB3, U'│', '|'}, {0xDA, U'┌', '+'}, {0xBF, U'┐', '+'},
      {0xC0, U'└', '+'}, {0xD9, U'┘', '+'}, {0xCD, U'═', '-'}, {0xBA, U'║', '|'},
      {0xC9, U'╔', '+'}, {0xBB, U'╗', '+'}, {0xC8, U'╚', '+'}, {0xBC, U'╝', '+'},
      {0x82, U'é', 'e'}, {0xA5, U'Ñ', 'N'}, {0xE0, U'α', '?'}, {'A', U'A', 'A'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437ToUnicode(c.byte), c.unicode) << int(c.byte);
    EXPECT_EQ(cp437ToAscii(c.byte), c.ascii) << int(c.byte);
  }
}

TEST(Cp437, CharactersItLacksAreRefused) {
  for (char32_t ch : {U'€', U'ő', U'中', char32_t{0x01}, char32_t{0x1F600}})
    EXPECT_FALSE(unicodeToCp437(ch).has_value()) << static_cast<unsigned>(ch);
}

TEST(Cp437, Utf8KeepsOrShowsControlBytes) {
  struct Case {
    std::string text;
    ControlBytes controls;
    std::string utf8;
  };
  const std::vector<Case> cases = {
      {"Caf\x82 \xC4\xB3\n\f", ControlBytes::kKept, "Caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x82\n\f"},
      {"A\x01\x7F\n", ControlBytes::kShown, "A\xE2\x98\xBA\xE2\x8C\x82\xE2\x97\x99"},
      {"A\x01\x7F\n", ControlBytes::kKept, "A\x01\x7F\n"},
      {std::string("x\0\xFF", 3), ControlBytes::kShown, "x \xC2\xA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437ToUtf8(c.text, c.controls), c.utf8) << c.text;
}

// Long text goes eight or sixteen bytes at a time where it can: every byte, at every place in
// a text longer than that (a last part shorter than the step, or none), comes out as it does
// alone.
TEST(Cp437, Utf8OfLongTextIsTheUtf8OfEachByte) {
  for (ControlBytes controls : {ControlBytes::kKept, ControlBytes::kShown}) {
    for (std::size_t length : {19U, 32U, 37U}) {
      for (int byte = 0; byte < 256; ++byte) {
        for (std::size_t at = 0; at < length; ++at) {
          std::string text(length, 'a');
          text[at] = static_cast<char>(byte);
          const std::string alone = cp437ToUtf8(std::string(1, text[at]), controls);
          const std::string expected =
              std::string(at, 'a') + alone + std::string(length - at - 1, 'a');
          ASSERT_EQ(cp437ToUtf8(text, controls), expected) << byte << " at " << at;
        }
      }
    }
  }
  std::string appended = "> ";
  appendCp437AsUtf8(appended, "\xC9\xCD\xBB");
  EXPECT_EQ(appended, "> \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
}

// The one upper case: a-z and the letters whose capital code page 437 holds; the letters
// without one (à â ß ÿ) stay. Names compared ignoring case use the same pairs.
TEST(Cp437, UpperCaseOfTheCodePagesLetters) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"\x82", "\x90"}, {"\x81", "\x9a"},
      {"\x84", "\x8e"}, {"\x94", "\x99"},
      {"\x87", "\x80"}, {"\x86", "\x8f"},
      {"\x91", "\x92"}, {"\xa4", "\xa5"},
      {"az", "AZ"},     {"\x85\x83\xe1\x98", "\x85\x83\xe1\x98"}};
  for (const auto& [small, capital] : pairs) {
    SCOPED_TRACE(small);
    EXPECT_EQ(upper(small), capital);
    EXPECT_TRUE(sameLetters(small, capital));
    if (small != capital) {
      EXPECT_EQ(lower(capital), small);
    }
  }
  EXPECT_FALSE(sameLetters("\x85", "A"));
}

}  // namespace
}  // namespace zx
