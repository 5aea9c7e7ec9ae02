// The commands' register reader takes NO and AMT of a block of records at once: eight records
// at a time, each field of the eight in the eight words of one vector, as the table layer's
// passes read a number field. A record holding any other text is left to the exact reader.
#include <cstring>
#include <utility>

#include "app/cli.h"
#include "runtime/files/word_lanes.h"

namespace zx::cli {

namespace {

#if ZX_WORD_LANES
// The units of field `f` of the eight records from `rec` on, `len` bytes apart; `bad` gets
// bits in the words of the records whose text is not the stored form.
// `text`: where each one's written text starts (StoredNumber::textStarts).
template <class Vec>
[[gnu::always_inline]] inline void unitsOf(const StoredNumber& n, const char* rec, std::size_t len,
                                           Vec& bad, Vec& value, Vec& text) {
  const FixedNumber& f = n.fixed();
  constexpr std::size_t kWords = sizeof(Vec) / 8;
  Vec word{};
  lanes::gather(rec + f.offset(), len, word, std::make_index_sequence<kWords>());
  n.textStarts(word, text);
  f.wholeDigits(word, bad, value);
  FixedNumber::toNumber(value);
  if (f.decimals() != 0) {
    Vec decimals{};
    lanes::gather(rec + f.tail(), len, word, std::make_index_sequence<kWords>());
    f.decimalDigits(word, bad, decimals);
    FixedNumber::toNumber(decimals);
    value = value * f.scale() + decimals;
  }
}

// NO and AMT of `blocks` times eight records from `rec` on; the bits of the records read.
template <class Vec>
[[gnu::always_inline]] inline std::uint64_t numbersInLanes(const StoredNumber& no,
                                                           const StoredNumber& amt, const char* rec,
                                                           std::uint32_t blocks, std::size_t len,
                                                           NumberBlock& out) {
  constexpr std::size_t kWords = sizeof(Vec) / 8;
  std::uint64_t read = 0;
  for (std::uint32_t b = 0; b < blocks; ++b, rec += kWords * len) {
    Vec bad{}, value{}, cents{}, noText{}, amtText{};
    unitsOf(no, rec, len, bad, value, noText);
    unitsOf(amt, rec, len, bad, cents, amtText);
    std::memcpy(out.no + b * kWords, &value, sizeof value);
    std::memcpy(out.cents + b * kWords, &cents, sizeof cents);
    std::memcpy(out.noText + b * kWords, &noText, sizeof noText);
    std::memcpy(out.amtText + b * kWords, &amtText, sizeof amtText);
    std::uint64_t good = 0;
    for (std::size_t w = 0; w < kWords; ++w) good |= std::uint64_t(bad[w] == 0) << w;
    read |= good << (b * kWords);
  }
  return read;
}
[[gnu::target("avx512f,avx512dq,avx512bw,avx512vl")]] std::uint64_t numbersIn512(
    const StoredNumber& no, const StoredNumber& amt, const char* rec, std::uint32_t blocks,
    std::size_t len, NumberBlock& out) {
  return numbersInLanes<lanes::Words8>(no, amt, rec, blocks, len, out);
}
[[gnu::target("avx2")]] std::uint64_t numbersIn256(const StoredNumber& no, const StoredNumber& amt,
                                                   const char* rec, std::uint32_t blocks,
                                                   std::size_t len, NumberBlock& out) {
  return numbersInLanes<lanes::Words8>(no, amt, rec, blocks, len, out);
}
#endif

}  // namespace

bool blockReads(const FixedNumber& no, const FixedNumber& amt) {
#if ZX_WORD_LANES
  return no.fast() && amt.fast() && amt.decimals() == 2 &&
         lanes::vectors() != lanes::Vectors::kNone;
#else
  (void)no, (void)amt;
  return false;
#endif
}

void Register::readBlock(const char* records, std::uint32_t n, NumberBlock& block) const {
  block.read = 0;
#if ZX_WORD_LANES
  if (!blocks_) return;
  const std::size_t len = table_->header().recordLength;
  const std::uint32_t blocks = n / 8;
  if (blocks == 0) return;
  block.read = lanes::vectors() == lanes::Vectors::k512
                   ? numbersIn512(noNumber_, amtNumber_, records, blocks, len, block)
                   : numbersIn256(noNumber_, amtNumber_, records, blocks, len, block);
#else
  (void)records, (void)n;
#endif
}

}  // namespace zx::cli
