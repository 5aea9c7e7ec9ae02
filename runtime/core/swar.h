// Eight bytes of text read as one word, a byte a lane: the constants the byte tricks on such
// words are made of, each derived where it is defined. A word is loaded with memcpy, so the
// text's first byte is the word's lowest byte only on a little-endian machine, which every
// reader of these words assumes.
#pragma once

#include <bit>
#include <cstdint>

namespace zx::swar {

static_assert(std::endian::native == std::endian::little,
              "the byte tricks take a text's first byte as a word's lowest");

constexpr std::uint64_t kOnes = ~std::uint64_t(0) / 0xFF;  // 0x01 in every byte
constexpr std::uint64_t kHigh = kOnes * 0x80;              // each byte's top bit
constexpr std::uint64_t kLow7 = kOnes * 0x7F;              // each byte's seven low bits

// The byte `b` in every byte of a word.
constexpr std::uint64_t each(std::uint8_t b) {
  return kOnes * b;
}

}  // namespace zx::swar
