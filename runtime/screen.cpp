/*
 * Keeps a grid of character cells and a cursor, clipping whatever falls outside. Rows are reached
 * through line(), counted from top_, so scrolling turns a ring instead of moving cells. Writing
 * and clearing move the cursor; put(), blank() and scrollUp() leave it.
 */
#include "runtime/screen.h"

#include <algorithm>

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
  return inside(row, col) ? line(row)[static_cast<std::size_t>(col)] : outside;
}

void Screen::put(int row, int col, std::uint8_t ch, Attr attr) {
  if (inside(row, col)) line(row)[static_cast<std::size_t>(col)] = Cell{ch, attr};
}

void Screen::write(int row, int col, std::string_view text, Attr attr) {
  // Computed in long long so a long text cannot overflow int. "HELLO" at column -2 ends at 3: the
  // first two characters are skipped and "LLO" fills columns 0 to 2.
  const long long end = col + static_cast<long long>(text.size());
  const int from = std::max(col, 0), to = static_cast<int>(std::min<long long>(end, kCols));
  if (row >= 0 && row < kRows && from < to) {
    Cell* cells = line(row).data() + from;
    const char* chars = text.data() + (from - col);
    for (int i = 0; i < to - from; ++i) {
      cells[i].ch = static_cast<std::uint8_t>(chars[i]);
      cells[i].attr = attr;
    }
  }
  moveTo(row, static_cast<int>(std::min<long long>(end, kCols)));
}

void Screen::blank(int r1, int col, int r2, Attr attr) {
  for (int r = std::max(r1, 0); r <= std::min(r2, kRows - 1); ++r)
    for (int c = std::max(col, 0); c < kCols; ++c)
      line(r)[static_cast<std::size_t>(c)] = Cell{' ', attr};
}

void Screen::clear(Attr attr) {
  top_ = 0;
  blank(0, 0, kRows - 1, attr);
  row_ = col_ = 0;
}

void Screen::scrollUp(Attr attr) {
  // The old top row becomes the bottom one and still holds its text until the blank row is copied
  // over it.
  top_ = (top_ + 1) % kRows;
  // A report scrolls once a line: the blank row is copied whole, not built cell by cell.
  static thread_local Row blank = [] {
    Row r;
    r.fill(Cell{' ', Attr{}});
    return r;
  }();
  if (blank[0].attr != attr) blank.fill(Cell{' ', attr});
  line(kRows - 1) = blank;
}

void Screen::moveTo(int row, int col) {
  row_ = std::clamp(row, 0, kRows - 1);
  // Column kCols is allowed: the cursor rests there after a full row, where put() draws nothing.
  col_ = std::clamp(col, 0, kCols);
}

std::string Screen::rowText(int row) const {
  return text(row, 0, kCols);
}

std::string Screen::text(int row, int col, int length) const {
  std::string out;
  if (row < 0 || row >= kRows) return out;
  // A negative column uses up part of the length: column -2 with length 5 gives three characters.
  for (int c = std::max(col, 0); c < std::min(col + length, kCols); ++c)
    out += static_cast<char>(line(row)[static_cast<std::size_t>(c)].ch);
  return out;
}

}  // namespace zx
