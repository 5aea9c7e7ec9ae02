// A text field of a record looked at once, for writers that copy most texts as they are: where
// its text starts and ends, and whether it holds a byte the writer must change. Every record of
// a register has the field at the same length, so what depends on the length alone (how many
// 16-byte compares, which bits are the field's) is worked out once for the whole pass.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/cli_utf8.h"
#include "runtime/core/fast_paths.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zx::cli {

// The text without the leading and trailing blanks and zero bytes (as trimmed() gives it), and
// `plain`: the whole field is printable ASCII without the scanner's two bytes (so no zero
// bytes either), and every form writes its text as it is. A plain text with zero bytes around
// it is not `plain`; the caller's general path writes the same for it. Sixteen bytes, so that it
// comes back in two registers from either path (a larger one went through the stack, and the
// reads of its parts had to wait for the writes of the whole).
struct ScannedField {
  const char* at = nullptr;
  std::uint32_t length = 0;
  bool plain = false;
  std::string_view text() const { return {at, length}; }
};

[[gnu::noinline]] inline ScannedField scanFieldGenerally(std::string_view field, char a, char b) {
  bool plain = plainField(field);
  for (std::size_t i = 0; plain && i < field.size(); ++i) plain = field[i] != a && field[i] != b;
  const std::string_view text = trimmed(field);
  return {text.data(), std::uint32_t(text.size()), plain};
}

// Fields of one length, each lying in a record of Register::forEach (kSlack readable bytes
// after it); `a` and `b`: the bytes that make a field not plain besides the ones UTF-8 changes.
template <char a, char b>
class FieldScanner {
 public:
  explicit FieldScanner(std::size_t length)
      : length_(length),
        fast_(fastPathsOn() && length >= 1 && length <= kWordCopy),
        halves_(length > 16 ? 2 : 1),
        inField_(length >= 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << length) - 1) {}

  [[gnu::always_inline]] ScannedField operator()(std::string_view field) const {
#if defined(__SSE2__)
    if (fast_ && field.size() == length_) return scan(field.data());
#endif
    return scanFieldGenerally(field, a, b);  // also the path of ZORBIX_FAST_PATHS=off
  }

 private:
#if defined(__SSE2__)
  // Bit i of `care`: byte i is one the writer changes; of `keep`: byte i is text (neither a
  // blank nor a zero byte). One 16-byte compare for the bytes from `at`.
  [[gnu::always_inline]] static void masks(const char* at, std::uint32_t& care,
                                           std::uint32_t& keep) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i_u*>(at));
    // Signed bytes, one added: the controls, DEL (0x7F wraps to the lowest) and the upper half
    // of the code page all come out below 0x21.
    __m128i odd = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x21));
    if constexpr (a != '\x7F') odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8(a)));
    if constexpr (b != a && b != '\x7F')
      odd = _mm_or_si128(odd, _mm_cmpeq_epi8(v, _mm_set1_epi8(b)));
    // A blank and a zero byte are the only bytes with no bit but 0x20.
    const __m128i pad =
        _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xDF))), _mm_setzero_si128());
    care = std::uint32_t(_mm_movemask_epi8(odd));
    keep = ~std::uint32_t(_mm_movemask_epi8(pad)) & 0xFFFFu;
  }

  [[gnu::always_inline]] ScannedField scan(const char* p) const {
    std::uint32_t care, keep;
    masks(p, care, keep);
    if (halves_ == 2) {
      std::uint32_t care1, keep1;
      masks(p + 16, care1, keep1);
      care |= care1 << 16;
      keep |= keep1 << 16;
    }
    care &= inField_;
    keep &= inField_;
    if (keep == 0) return {p, 0, care == 0};
    const int first = __builtin_ctz(keep), last = 31 - __builtin_clz(keep);
    return {p + first, std::uint32_t(last - first + 1), care == 0};
  }
#endif

  std::size_t length_;
  bool fast_;
  int halves_;
  std::uint32_t inField_;
};

}  // namespace zx::cli
