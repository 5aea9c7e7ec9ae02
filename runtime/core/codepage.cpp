/*
 * Converts between code page 437 bytes and Unicode, with UTF-8 as the outside form. One 256-entry
 * table serves both directions: indexed by the byte on the way out, searched for the character on
 * the way in. Going to UTF-8, the leading run that needs no change is measured and copied as it
 * is, and only what follows goes through putCp437AsUtf8. Coming back, forEachUtf8 walks the text
 * with firstUtf8 and hands each character, or nullopt for a bad byte, to the code that validates,
 * counts or converts. Nothing is remembered between calls.
 */
#include "runtime/core/codepage.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/core/fast_paths.h"
#include "runtime/core/swar.h"

namespace zx {

namespace {

// Every byte of code page 437, as the PC shows it (0x00 and 0xFF shown as blanks).
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

}  // namespace

char32_t cp437ToUnicode(std::uint8_t byte) {
  return kCp437[byte];
}

std::optional<std::uint8_t> unicodeToCp437(char32_t ch) {
  // Printable ASCII maps to itself and skips the search. The search starts at 0x80, so the
  // pictures the table holds for 0x01 to 0x1F and 0x7F are not found, and neither are control
  // characters: callers that want those kept must handle them first.
  if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
  for (int b = 0x80; b < 0x100; ++b)
    if (kCp437[b] == ch) return static_cast<std::uint8_t>(b);
  return std::nullopt;
}

char cp437ToAscii(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  // The switch must come before the ranges below: 0xC4 and 0xCD lie inside 0xB5 to 0xD8 and would
  // otherwise come out as '+' instead of '-'.
  switch (byte) {
    case 0xC4:
    case 0xCD:
      return '-';
    case 0xB3:
    case 0xBA:
      return '|';
    case 0xDA:
    case 0xBF:
    case 0xC0:
    case 0xD9:
    case 0xC9:
    case 0xBB:
    case 0xC8:
    case 0xBC:
    case 0xC3:
    case 0xB4:
    case 0xC2:
    case 0xC1:
    case 0xC5:
    case 0xCC:
    case 0xB9:
    case 0xCB:
    case 0xCA:
    case 0xCE:
      return '+';
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
    case 0xFE:
      return '#';
    case 0x00:
    case 0xFF:
      return ' ';
    default:
      break;
  }
  if (byte >= 0x80 && byte <= 0xA5) {  // accented letters without their accents
    // One letter for each byte from 0x80 to 0xA5, 38 in all, so the string and the range test must
    // change together. Byte 0x81 (ü) takes index 1, 'u'; '?' marks those without a plain letter.
    static constexpr char kLetters[] = "CueaaaaceeeiiiAAE??ooouuyOUc?Y?faiounN";
    return kLetters[byte - 0x80];
  }
  if (byte >= 0xB5 && byte <= 0xD8) return '+';  // the remaining box joints
  return '?';
}

namespace {

constexpr std::uint64_t kOnes = swar::kOnes, kHigh = swar::kHigh;

// Copied with memcpy because the text may start at any address. The byte order does not matter,
// since unchanged() asks only whether some byte fails, not which.
std::uint64_t word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// True when UTF-8 keeps all eight bytes as they are: bytes below 0x80, and, when control
// bytes are shown, none of them either.
bool unchanged(std::uint64_t w, ControlBytes controls) {
  if (w & kHigh) return false;
  if (controls == ControlBytes::kKept) return true;
  // Subtracting 0x20 from each byte sets the high bit of those that were smaller. A borrow can
  // also mark the byte above a small one, but only when a small one exists, so the yes or no
  // answer stays right. The test above has already ruled out bytes from 0x80 up.
  const std::uint64_t below = (w - 0x20 * kOnes) & ~w & kHigh;  // a byte < 0x20
  // The XOR turns a 0x7F byte into zero, and the rest is the usual test for a zero byte in a word.
  const std::uint64_t del = ((w ^ 0x7F * kOnes) - kOnes) & ~(w ^ 0x7F * kOnes) & kHigh;
  return (below | del) == 0;
}

char* putByte(char* p, std::uint8_t byte, ControlBytes controls) {
  const bool control = byte < 0x20 || byte == 0x7F;
  // A kept control byte bypasses the table, which would turn "\n" into the picture U+25D9. Table
  // values all lie below 0x10000, so three bytes are the longest form: 0x82 gives U+00E9, written
  // C3 A9, and 0xC4 gives U+2500, written E2 94 80.
  const char32_t u = control && controls == ControlBytes::kKept ? byte : cp437ToUnicode(byte);
  if (u < 0x80) {
    *p++ = static_cast<char>(u);
  } else if (u < 0x800) {
    *p++ = static_cast<char>(0xC0 | (u >> 6));
    *p++ = static_cast<char>(0x80 | (u & 0x3F));
  } else {
    *p++ = static_cast<char>(0xE0 | (u >> 12));
    *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (u & 0x3F));
  }
  return p;
}

}  // namespace

char* putCp437AsUtf8(char* p, std::string_view text, ControlBytes controls) {
  const char* b = text.data();
  const char* const e = b + text.size();
  // Eight bytes at a time while they pass unchanged, as most table text does.
  while (e - b >= 8) {
    if (unchanged(word(b), controls)) {
      std::memcpy(p, b, 8);
      b += 8;
      p += 8;
      continue;
    }
    // One byte in these eight needs care, so all eight go singly; the next eight get the fast test
    // again.
    for (const char* const stop = b + 8; b < stop; ++b)
      p = putByte(p, static_cast<std::uint8_t>(*b), controls);
  }
  for (; b < e; ++b) p = putByte(p, static_cast<std::uint8_t>(*b), controls);
  return p;
}

namespace {

// How many bytes text begins with that UTF-8 keeps as they are, every control byte kept:
// those below 0x80. Sixteen at a time (SSE2, which every x86-64 has), the last sixteen
// overlapping the ones before; text has at least sixteen bytes.
std::size_t keptAscii(std::string_view text) {
#if defined(__SSE2__)
  const char* const p = text.data();
  const std::size_t n = text.size();
  auto high = [p](std::size_t at) __attribute__((always_inline)) {
    return unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i_u*>(p + at))));
  };
  std::size_t i = 0;
  // Each mask bit is the high bit of one byte, so the lowest set bit gives the position of the
  // first byte from 0x80 up.
  for (; i + 16 <= n; i += 16)
    if (const unsigned m = high(i)) return i + unsigned(__builtin_ctz(m));
  if (i == n) return n;
  // With 20 bytes the loop has covered 0 to 15 and this load covers 4 to 19. Bytes 4 to 15 are
  // known to be below 0x80, so a set bit can only mean one of the last four. Under sixteen bytes,
  // n - 16 would wrap around.
  const unsigned m = high(n - 16);
  return m ? n - 16 + unsigned(__builtin_ctz(m)) : n;
#else
  std::size_t same = 0;
  while (same < text.size() && static_cast<std::uint8_t>(text[same]) < 0x80) ++same;
  return same;
#endif
}

// How many bytes text begins with that UTF-8 gives as they are, under `controls`.
std::size_t unchangedPrefix(std::string_view text, ControlBytes controls) {
  // keptAscii looks at the high bit alone, so it can answer only when control bytes are kept.
  if (controls == ControlBytes::kKept && text.size() >= 16 && fastPathsOn()) return keptAscii(text);
  std::size_t same = 0;
  while (same + 8 <= text.size() && unchanged(word(text.data() + same), controls)) same += 8;
  // Finds the exact end inside the word that failed, or goes through the last bytes, fewer than
  // eight.
  for (; same < text.size(); ++same) {
    const auto byte = static_cast<std::uint8_t>(text[same]);
    if (byte >= 0x80 || (controls != ControlBytes::kKept && (byte < 0x20 || byte == 0x7F))) break;
  }
  return same;
}

}  // namespace

bool keptInUtf8(std::string_view text) {
  // A report asks for every line: its sixteen-byte steps without the general prefix's.
  if (text.size() >= 16 && fastPathsOn()) return keptAscii(text) == text.size();
  return unchangedPrefix(text, ControlBytes::kKept) == text.size();
}

// `text` must not point into `out`: growing `out` may move its bytes while `text` is still being
// read.
void appendCp437AsUtf8(std::string& out, std::string_view text, ControlBytes controls) {
  // Most text passes unchanged (a report line, say): that part is appended as it is, without
  // making room for the longest encoding first.
  const std::size_t same = unchangedPrefix(text, controls);
  out.append(text.substr(0, same));
  text.remove_prefix(same);
  if (text.empty()) return;
  const std::size_t from = out.size();
  // Room for the worst case of three bytes each, then cut back to the end that putCp437AsUtf8
  // returns. One byte 0x82 after "abc" grows the string from 3 to 6 and leaves it at 5.
  out.resize(from + 3 * text.size());
  out.resize(
      static_cast<std::size_t>(putCp437AsUtf8(out.data() + from, text, controls) - out.data()));
}

std::string cp437ToUtf8(std::string_view text, ControlBytes controls) {
  std::string out;
  appendCp437AsUtf8(out, text, controls);
  return out;
}

// ---- UTF-8 --------------------------------------------------------------------------------

std::optional<char32_t> firstUtf8(std::string_view s, std::size_t& length) {
  // The caller must pass at least one byte. The length stays 1 on every failure, so a walk resumes
  // at the very next byte, and it becomes n only once the whole character has passed.
  length = 1;
  const auto b0 = static_cast<std::uint8_t>(s[0]);
  if (b0 < 0x80) return b0;
  const std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || b0 > 0xF4 || s.size() < n) return std::nullopt;
  // The mask drops the length marker of the first byte. For C3 A9, n is 2 and the mask 0x1F,
  // leaving 3; adding the six bits 0x29 gives 0xE9.
  char32_t ch = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    ch = (ch << 6) | (b & 0x3F);
  }
  // The least character that needs n bytes, indexed by n. C0 80 decodes to 0, which is below 0x80,
  // and is refused as overlong.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (ch < kLeast[n] || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return std::nullopt;
  length = n;
  return ch;
}

namespace {

// Calls `each` with every character of `utf8` (nullopt for a byte that begins none).
template <class F>
void forEachUtf8(std::string_view utf8, F each) {
  // The length is at least 1 and never more than what is left, so the loop ends and remove_prefix
  // stays in range.
  while (!utf8.empty()) {
    std::size_t length = 1;
    each(firstUtf8(utf8, length));
    utf8.remove_prefix(length);
  }
}

}  // namespace

// Expects a real Unicode character and does not check it: a surrogate would come out as three
// bytes that firstUtf8 refuses.
void appendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

bool validUtf8(std::string_view utf8) {
  bool valid = true;
  // Empty text counts as valid, and the walk goes on to the end even after a bad byte.
  forEachUtf8(utf8, [&](std::optional<char32_t> ch) { valid = valid && ch; });
  return valid;
}

std::size_t utf8Length(std::string_view utf8) {
  std::size_t n = 0;
  forEachUtf8(utf8, [&](std::optional<char32_t>) { ++n; });
  return n;
}

std::string utf8ToCp437(std::string_view utf8, std::uint8_t standIn) {
  std::string out;
  // Each character or bad byte yields one byte, so the result is never longer than the input.
  out.reserve(utf8.size());
  forEachUtf8(utf8, [&](std::optional<char32_t> ch) {
    // Control characters keep their meaning (a line end stays a line end).
    std::optional<std::uint8_t> b = ch && *ch < 0x20 ? static_cast<std::uint8_t>(*ch)
                                    : ch             ? unicodeToCp437(*ch)
                                                     : std::nullopt;
    out += static_cast<char>(b ? *b : standIn);
  });
  return out;
}

std::optional<std::string> utf8ToCp437Exactly(std::string_view utf8) {
  bool whole = true;
  std::string out;
  forEachUtf8(utf8, [&](std::optional<char32_t> ch) {
    // Control characters get no exception here, unlike in utf8ToCp437, so text with a line end
    // gives nullopt.
    std::optional<std::uint8_t> b = ch ? unicodeToCp437(*ch) : std::nullopt;
    if (!b) whole = false;
    // The 0 only fills the place; `whole` is false by then and the string is dropped.
    out += static_cast<char>(b ? *b : 0);
  });
  if (!whole) return std::nullopt;
  return out;
}

}  // namespace zx
