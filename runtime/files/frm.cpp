// The .FRM report form file: reader and writer.
//
// File layout (all words little-endian, 1990 bytes):
//   0     u16  signature 2
//   2     u16  bytes used in the expression pool
//   4     55 x u16 lengths, 114: 55 x u16 offsets (relative to the pool), 224: 1440-byte pool
//   1664  25 column blocks of 12 bytes; block 0 unused, column c at 1664 + 12c:
//         +0 width, +5 'Y'/'N' totals, +6 decimals, +8 contents text number, +10 heading number
//   1964  title, group, subgroup, group heading, subgroup heading text numbers (0xFFFF: none),
//         page width, lines per page, left margin, right margin, column count (u16 each),
//         1984 'Y'/'N' double spacing, 1985 summary only, 1986 group eject,
//         1987 option bits: 1 eject before, 2 eject after, 4 plain pages (a set bit = on)
//   1988  u16  signature 2
// The writer packs the texts from offset 0, each followed by a 0x00 that its length counts,
// and leaves unused slots at length 0, offset 0.

#include "runtime/files/frm.h"

#include <algorithm>
#include <cstdint>

#include "runtime/core/bytes.h"
#include "runtime/core/errors.h"

namespace zx {
namespace {

constexpr std::size_t kUsedWord = 2;
constexpr std::size_t kLengths = 4;
constexpr std::size_t kOffsets = 114;
constexpr std::size_t kPoolStart = 224;
constexpr std::size_t kPoolSize = 1440;
constexpr std::size_t kSlots = 55;
constexpr std::size_t kColumnBlocks = 1664;
constexpr std::size_t kColumnSize = 12;
constexpr std::size_t kParams = 1964;
constexpr std::size_t kTrailer = 1988;
constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::uint16_t kSignature = 2;

enum OptionBits : std::uint8_t { kEjectBefore = 1, kEjectAfter = 2, kPlain = 4 };

bool yes(char c) {
  return c == 'Y' || c == 'y';
}

// Text number `index` of the pool; "none", an index past the slots, a zero length or an
// offset past the pool give the empty text.
std::string poolText(std::string_view b, std::uint16_t index) {
  if (index >= kSlots) return {};
  std::size_t length = u16(b, kLengths + std::size_t{2} * index);
  std::size_t offset = u16(b, kOffsets + std::size_t{2} * index);
  if (length == 0 || offset >= kPoolSize) return {};
  std::string_view s = b.substr(kPoolStart + offset, std::min(length, kPoolSize - offset));
  return std::string(s.substr(0, s.find('\0')));
}

}  // namespace

FrmForm parseFrm(std::string_view b, std::string_view nameForErrors) {
  auto damaged = [&] { return RuntimeError(kFormDamaged, std::string(nameForErrors)); };
  if (b.size() != kFrmSize || u16(b, 0) != kSignature || u16(b, kTrailer) != kSignature)
    throw damaged();
  FrmForm f;
  f.title = poolText(b, u16(b, kParams + 0));
  f.group = poolText(b, u16(b, kParams + 2));
  f.subgroup = poolText(b, u16(b, kParams + 4));
  f.groupHeading = poolText(b, u16(b, kParams + 6));
  f.subgroupHeading = poolText(b, u16(b, kParams + 8));
  f.pageWidth = u16(b, kParams + 10);
  f.linesPerPage = u16(b, kParams + 12);
  f.leftMargin = u16(b, kParams + 14);
  f.rightMargin = u16(b, kParams + 16);
  std::size_t count = u16(b, kParams + 18);
  if (count > kFrmMaxColumns) throw damaged();
  // A page needs lines and at least one column between its margins.
  if (f.pageWidth == 0 || f.linesPerPage == 0 || f.leftMargin + f.rightMargin >= f.pageWidth)
    throw damaged();
  f.doubleSpace = yes(b[kParams + 20]);
  f.summaryOnly = yes(b[kParams + 21]);
  f.groupEject = yes(b[kParams + 22]);
  auto bits = static_cast<std::uint8_t>(b[kParams + 23]);
  f.ejectBefore = bits & kEjectBefore;
  f.ejectAfter = bits & kEjectAfter;
  f.plain = bits & kPlain;
  for (std::size_t c = 1; c <= count; ++c) {
    std::size_t at = kColumnBlocks + kColumnSize * c;
    FrmColumn col;
    col.width = u16(b, at);
    col.total = yes(b[at + 5]);
    col.decimals = u16(b, at + 6);
    col.contents = poolText(b, u16(b, at + 8));
    col.heading = poolText(b, u16(b, at + 10));
    if (col.contents.empty()) continue;  // a column without contents is skipped
    f.columns.push_back(std::move(col));
  }
  return f;
}

// ---- writer -----------------------------------------------------------------------------

namespace {

// The form cannot be held by the format.
[[noreturn]] void refuse(std::string why) {
  throw RuntimeError(kCannotCreate, std::move(why));
}

class PoolWriter {
 public:
  explicit PoolWriter(std::string& bytes) : b_(bytes) {}

  // Stores `text` in the next slot and returns its number; the empty text is "none".
  std::uint16_t add(const std::string& text) {
    if (text.empty()) return kNone;
    if (text.find('\0') != std::string::npos) refuse("report form text holds a NUL byte");
    if (slot_ >= kSlots) refuse("report form has more than 55 texts");
    std::size_t length = text.size() + 1;
    if (used_ + length > kPoolSize) refuse("report form texts exceed 1440 bytes");
    b_.replace(kPoolStart + used_, text.size(), text);
    put16(b_, kLengths + 2 * slot_, static_cast<std::uint16_t>(length));
    put16(b_, kOffsets + 2 * slot_, static_cast<std::uint16_t>(used_));
    used_ += length;
    put16(b_, kUsedWord, static_cast<std::uint16_t>(used_));
    return static_cast<std::uint16_t>(slot_++);
  }

 private:
  std::string& b_;
  std::size_t slot_ = 0, used_ = 0;
};

std::uint16_t checkedWord(int v, const char* what) {
  if (v < 0 || v > 0xFFFF) refuse(std::string("report form ") + what);
  return static_cast<std::uint16_t>(v);
}

}  // namespace

std::string writeFrm(const FrmForm& f) {
  if (f.columns.size() > kFrmMaxColumns) refuse("report form has more than 24 columns");
  std::string b(kFrmSize, '\0');
  put16(b, 0, kSignature);
  put16(b, kTrailer, kSignature);
  PoolWriter pool(b);
  put16(b, kParams + 0, pool.add(f.title));
  put16(b, kParams + 2, pool.add(f.group));
  put16(b, kParams + 6, pool.add(f.groupHeading));
  put16(b, kParams + 4, pool.add(f.subgroup));
  put16(b, kParams + 8, pool.add(f.subgroupHeading));
  for (std::size_t c = 1; c <= f.columns.size(); ++c) {
    const FrmColumn& col = f.columns[c - 1];
    if (col.contents.empty()) refuse("report form column without contents");
    std::size_t at = kColumnBlocks + kColumnSize * c;
    put16(b, at, checkedWord(col.width, "column width"));
    b[at + 5] = col.total ? 'Y' : 'N';
    put16(b, at + 6, checkedWord(col.decimals, "column decimals"));
    put16(b, at + 8, pool.add(col.contents));
    put16(b, at + 10, pool.add(col.heading));
  }
  put16(b, kParams + 10, checkedWord(f.pageWidth, "page width"));
  put16(b, kParams + 12, checkedWord(f.linesPerPage, "lines per page"));
  put16(b, kParams + 14, checkedWord(f.leftMargin, "left margin"));
  put16(b, kParams + 16, checkedWord(f.rightMargin, "right margin"));
  put16(b, kParams + 18, static_cast<std::uint16_t>(f.columns.size()));
  b[kParams + 20] = f.doubleSpace ? 'Y' : 'N';
  b[kParams + 21] = f.summaryOnly ? 'Y' : 'N';
  b[kParams + 22] = f.groupEject ? 'Y' : 'N';
  b[kParams + 23] = static_cast<char>((f.ejectBefore ? kEjectBefore : 0) |
                                      (f.ejectAfter ? kEjectAfter : 0) | (f.plain ? kPlain : 0));
  return b;
}

}  // namespace zx
