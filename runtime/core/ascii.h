// Letters and their case. Texts are code page 437 bytes: a-z and A-Z, and the accented letters
// whose other case the code page holds too (upperLetter); every other byte, the accented
// letters without a capital in the code page included, is kept as it is.
#pragma once

#include <string>
#include <string_view>

namespace zx {

inline bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
inline char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The code page 437 letters that have both cases in the code page, small then capital:
// ç Ç, ü Ü, é É, ä Ä, å Å, æ Æ, ö Ö, ñ Ñ, σ Σ, φ Φ.
inline constexpr unsigned char kCasePairs[][2] = {
    {0x87, 0x80}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
    {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0xE5, 0xE4}, {0xED, 0xE8},
};

// The one upper case of the program: a-z, and the accented letters whose capital code page
// 437 holds. Every other byte is kept.
inline char upperLetter(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  for (const auto& pair : kCasePairs)
    if (static_cast<unsigned char>(c) == pair[0]) return static_cast<char>(pair[1]);
  return c;
}
inline char lowerLetter(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  for (const auto& pair : kCasePairs)
    if (static_cast<unsigned char>(c) == pair[1]) return static_cast<char>(pair[0]);
  return c;
}

inline std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upperLetter(c);
  return out;
}
inline std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerLetter(c);
  return out;
}

// Equal when upper-cased alike ("Amount" and "AMOUNT", "Müller" and "MÜLLER").
inline bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperLetter(a[i]) != upperLetter(b[i])) return false;
  return true;
}

}  // namespace zx
