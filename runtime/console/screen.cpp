#include "runtime/console/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zx {

namespace {
bool inside(int row, int col) {
  return row >= 0 && row < Screen::kRows && col >= 0 && col < Screen::kCols;
}
}  // namespace

Screen::Screen() {
  clear(Attr{});
}

const Cell& Screen::at(int row, int col) const {
  static const Cell outside{};
  settle();
  return inside(row, col) ? line(row)[static_cast<std::size_t>(col)] : outside;
}

void Screen::put(int row, int col, std::uint8_t ch, Attr attr) {
  settle();
  if (inside(row, col)) line(row)[static_cast<std::size_t>(col)] = Cell{ch, attr};
}

// A report writes a line of the screen for every line it prints: sixteen cells at a time
// where the machine has the instructions for it.
void Screen::writeCells(Cell* cells, const char* chars, int count, Attr attr) {
  int i = 0;
#if defined(__SSE2__)
  static_assert(sizeof(Cell) == 2 && offsetof(Cell, ch) == 0);
  const __m128i attrs = _mm_set1_epi8(static_cast<char>(attr.value));
  for (; i + 16 <= count; i += 16) {
    // The unaligned vector type: neither the text nor the cells lie on 16 bytes.
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i_u*>(chars + i));
    _mm_storeu_si128(reinterpret_cast<__m128i_u*>(cells + i), _mm_unpacklo_epi8(text, attrs));
    _mm_storeu_si128(reinterpret_cast<__m128i_u*>(cells + i + 8), _mm_unpackhi_epi8(text, attrs));
  }
#endif
  for (; i < count; ++i) cells[i] = Cell{static_cast<std::uint8_t>(chars[i]), attr};
}

void Screen::write(int row, int col, std::string_view text, Attr attr) {
  settle();
  // Summed in long long so that a very long text cannot overflow. With col -3 and 8 characters,
  // end is 5: columns 0 to 4 get the text from index 3 on.
  const long long end = col + static_cast<long long>(text.size());
  const int from = std::max(col, 0), to = static_cast<int>(std::min<long long>(end, kCols));
  if (row >= 0 && row < kRows && from < to) {
    writeCells(line(row).data() + from, text.data() + (from - col), to - from, attr);
  }
  moveTo(row, static_cast<int>(std::min<long long>(end, kCols)));
}

void Screen::blank(int r1, int col, int r2, Attr attr) {
  settle();
  for (int r = std::max(r1, 0); r <= std::min(r2, kRows - 1); ++r)
    for (int c = std::max(col, 0); c < kCols; ++c)
      line(r)[static_cast<std::size_t>(c)] = Cell{' ', attr};
}

void Screen::clear(Attr attr) {
  // Zeroed before blank(), whose settle() would otherwise draw rows about to be wiped.
  pushedCount_ = 0;  // every row is blanked
  top_ = 0;
  blank(0, 0, kRows - 1, attr);
  row_ = col_ = 0;
}

void Screen::scrollUp(Attr attr) {
  settle();
  scrollCells(attr);
}

// Only the last kRows rows pushed can still be seen: each is the bottom row scrolled in.
void Screen::drawPushed() const {
  const std::int64_t count = pushedCount_;
  // After 30 pushes, i runs from 5 to 29: slots 5 to 24, then 0 to 4, oldest first.
  pushedCount_ = 0;
  for (std::int64_t i = std::max<std::int64_t>(count - kRows, 0); i < count; ++i) {
    const Pushed& p = pushed_[static_cast<std::size_t>(i % kRows)];
    scrollCells(pushedAttr_);
    writeCells(cells_[static_cast<std::size_t>((top_ + kRows - 1) % kRows)].data(), p.chars.data(),
               p.length, pushedAttr_);
  }
}

void Screen::scrollCells(Attr attr) const {
  top_ = (top_ + 1) % kRows;
  // A report scrolls once a line: the blank row is copied whole, not built cell by cell.
  static thread_local Row blank = [] {
    Row r;
    r.fill(Cell{' ', Attr{}});
    return r;
  }();
  if (blank[0].attr != attr) blank.fill(Cell{' ', attr});
  // The slot that held the old top row becomes the bottom one: when top_ goes from 0 to 1, that is
  // (1 + 24) % 25 = 0.
  cells_[static_cast<std::size_t>((top_ + kRows - 1) % kRows)] = blank;
}

void Screen::moveTo(int row, int col) {
  row_ = std::clamp(row, 0, kRows - 1);
  // Column kCols is allowed: the cursor rests there after a full row.
  col_ = std::clamp(col, 0, kCols);
}

std::string Screen::rowText(int row) const {
  return text(row, 0, kCols);
}

std::string Screen::text(int row, int col, int length) const {
  settle();
  std::string out;
  if (row < 0 || row >= kRows) return out;
  // A negative col uses up part of length: col -2 with length 5 gives three characters.
  for (int c = std::max(col, 0); c < std::min(col + length, kCols); ++c)
    out += static_cast<char>(line(row)[static_cast<std::size_t>(c)].ch);
  return out;
}

}  // namespace zx
