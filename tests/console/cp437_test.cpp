// The code page 437 <-> Unicode conversion of the terminal back end.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/codepage.h"

namespace zx {
namespace {

TEST(Cp437, EveryTextByteRoundTrips) {
  // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and never end the loop.
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F) continue;
    // The round trip also shows that no two of these bytes share a character, since the way back
    // yields just one.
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
  // Single and double lines share an ASCII fallback, so 0xC4 and 0xCD both give '-'; α gives '?'.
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
  // The euro sign is U+20AC: merely cutting it to its low byte would yield 0xAC, a valid byte,
  // instead of a refusal.
  for (char32_t ch : {U'€', U'ő', U'中', char32_t{0x01}, char32_t{0x1F600}})
    EXPECT_FALSE(unicodeToCp437(ch).has_value()) << static_cast<unsigned>(ch);
}

}  // namespace
}  // namespace zx
