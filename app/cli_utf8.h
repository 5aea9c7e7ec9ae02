// The register's code page 437 text as UTF-8, for the companion commands' output.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zx::cli {

// Code page 437 text as UTF-8, trailing and leading blanks removed.
std::string utf8(std::string_view cp437);
void appendUtf8(std::string& out, std::string_view cp437);
// The same written at `p`, at most three bytes for each byte of `cp437`; returns the end.
char* putUtf8(char* p, std::string_view cp437);

// A stored text without its leading and trailing blanks (and zero bytes).
std::string_view trimmed(std::string_view s);

// Eight bytes at a time: each function gives the high bit of every byte of a word that is of its
// kind. Read as a whole (zero or not) and restricted to the low bytes of a word, they are exact:
// a borrow or carry only moves from a byte of the kind to the bytes above it.
namespace bytes {
constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
inline std::uint64_t word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
// The low `n` bytes (n < 8 keeps that many, more keeps all eight).
inline std::uint64_t low(std::size_t n) {
  return n >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * n)) - 1;
}
// Bytes that are not printable ASCII: control bytes, DEL, code page 437's upper half.
inline std::uint64_t special(std::uint64_t w) {
  return ((w - 0x20 * kOnes) & ~w & kHigh) | ((w | (w + kOnes)) & kHigh);
}
inline std::uint64_t equal(std::uint64_t w, char c) {
  const std::uint64_t x = w ^ (std::uint64_t(std::uint8_t(c)) * kOnes);
  return (x - kOnes) & ~x & kHigh;
}
}  // namespace bytes

// Text taken from a record of Register::forEachStored, whose kSlack bytes after the record can
// be read: the longest it copies in whole words.
constexpr std::size_t kWordCopy = 32;
// Whether `text` (inside such a record) is printable ASCII, which UTF-8 keeps as it is, and
// no longer than kWordCopy.
inline bool plainField(std::string_view text) {
  if (text.size() > kWordCopy) return false;
  for (std::size_t at = 0; at < text.size(); at += 8)
    if (bytes::special(bytes::word(text.data() + at)) & bytes::low(text.size() - at)) return false;
  return true;
}
// A field's text as UTF-8 written at `p`, which has kWordCopy bytes of room past the longest
// text: plain text is copied in whole words.
inline char* putFieldUtf8(char* p, std::string_view field) {
  const std::string_view text = trimmed(field);
  if (!plainField(text)) return putUtf8(p, text);
  std::memcpy(p, text.data(), kWordCopy);
  return p + text.size();
}

}  // namespace zx::cli
