// Code page 437, the text of tables, screen and printer, and its Unicode characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx {

// The Unicode character of a code page 437 byte (0 and 255 as blanks).
char32_t cp437ToUnicode(std::uint8_t byte);
// The code page 437 byte of a Unicode character, nullopt when the code page lacks it.
std::optional<std::uint8_t> unicodeToCp437(char32_t ch);
// The ASCII stand-in of a code page 437 byte for terminals without UTF-8 (boxes as + - |).
char cp437ToAscii(std::uint8_t byte);
// How the control bytes of code page 437 (below 0x20, and 0x7F) come out in UTF-8.
enum class ControlBytes {
  kKept,   // unchanged, so that line ends and form feeds keep their meaning
  kShown,  // as the characters the PC shows for them on the screen
};
// Code page 437 text in UTF-8, written at `p`: at most three bytes for each byte of `text`.
// Returns the end of what was written.
char* putCp437AsUtf8(char* p, std::string_view text, ControlBytes controls = ControlBytes::kKept);
// Whether UTF-8 keeps code page 437 text as it is, every control byte kept: no byte is
// 0x80 or above.
bool keptInUtf8(std::string_view text);
// The same, appended to `out`.
void appendCp437AsUtf8(std::string& out, std::string_view text,
                       ControlBytes controls = ControlBytes::kKept);
// The same, as a string.
std::string cp437ToUtf8(std::string_view text, ControlBytes controls = ControlBytes::kKept);

// What the screen (and a code page 437 printer) shows for a character the code page lacks.
inline constexpr std::uint8_t kStandIn = 0xFE;  // the small square
// The UTF-8 form of one Unicode character, appended to `out`.
void appendUtf8(std::string& out, char32_t ch);
// The character UTF-8 text begins with, and its length in bytes; nullopt (length 1) for a
// byte that begins no valid character (overlong forms and surrogates included).
std::optional<char32_t> firstUtf8(std::string_view s, std::size_t& length);
// True when every byte of `utf8` is part of a valid character.
bool validUtf8(std::string_view utf8);
// The number of characters of UTF-8 text (a byte that begins no valid character counts as one).
std::size_t utf8Length(std::string_view utf8);
// UTF-8 text in code page 437: a character the code page lacks, or a byte that begins no
// valid character, becomes `standIn`.
std::string utf8ToCp437(std::string_view utf8, std::uint8_t standIn = kStandIn);
// The same, nullopt when any character has no code page 437 byte (or the text is not UTF-8).
std::optional<std::string> utf8ToCp437Exactly(std::string_view utf8);

}  // namespace zx
