// The register's code page 437 text as UTF-8, for the companion commands' output.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/core/swar.h"

namespace zx::cli {

// Code page 437 text as UTF-8, trailing and leading blanks removed.
std::string utf8(std::string_view cp437);
void appendUtf8(std::string& out, std::string_view cp437);
// The same written at `p`, at most three bytes for each byte of `cp437`; returns the end.
char* putUtf8(char* p, std::string_view cp437);

// Eight bytes at a time: each function gives the high bit of every byte of a word that is of its
// kind. Read as a whole (zero or not) and restricted to the low bytes of a word, they are exact:
// a borrow or carry only moves from a byte of the kind to the bytes above it.
namespace bytes {
constexpr std::uint64_t kOnes = swar::kOnes, kHigh = swar::kHigh;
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
// The bytes of `w` that are neither blanks nor zero bytes (exact).
inline std::uint64_t notBlank(std::uint64_t w) {
  const std::uint64_t z = w ^ (0x20 * kOnes);
  const std::uint64_t blank = ~(((z & ~kHigh) + ~kHigh) | z) & kHigh;
  const std::uint64_t zero = ~(((w & ~kHigh) + ~kHigh) | w) & kHigh;
  return ~(blank | zero) & kHigh;
}
}  // namespace bytes

// A stored text without its leading and trailing blanks (and zero bytes).
inline std::string_view trimmed(std::string_view s) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (s.size() >= 8) {
    // Fields are padded with blanks: their end is found eight bytes at a time, the last word
    // of them (overlapping the one after it) at the field's start.
    std::uint64_t keep = 0;
    while (e - b > 8 && !(keep = bytes::notBlank(bytes::word(e - 8)))) e -= 8;
    if (keep) {
      e -= __builtin_clzll(keep) / 8;
    } else {
      keep = bytes::notBlank(bytes::word(b)) & bytes::low(std::size_t(e - b));
      e = keep ? b + 8 - __builtin_clzll(keep) / 8 : b;
    }
  } else {
    while (e > b && (e[-1] == ' ' || e[-1] == '\0')) --e;
  }
  while (b < e && (*b == ' ' || *b == '\0')) ++b;
  return {b, std::size_t(e - b)};
}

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
