// The 25 x 80 cell grid: a code-page-437 character and a colour attribute per cell, and the
// cursor. Drawing past an edge clips; nothing here fails.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zx {

// Colour attribute, PC style: bits 0-2 foreground (1 blue, 2 green, 4 red), bit 3 bright,
// bits 4-6 background.
struct Attr {
  std::uint8_t value = 0x07;  // white on black
  int fg() const { return value & 7; }
  int bg() const { return (value >> 4) & 7; }
  bool bright() const { return (value & 8) != 0; }
  static Attr make(int fg, int bg, bool bright) {
    return Attr{static_cast<std::uint8_t>((fg & 7) | (bright ? 8 : 0) | ((bg & 7) << 4))};
  }
  friend bool operator==(Attr, Attr) = default;
};

struct Cell {
  std::uint8_t ch = ' ';
  Attr attr;
  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  Screen();

  const Cell& at(int row, int col) const;
  // Writes text from row,col in attr, clipped at column 79 (no wrap); the cursor goes after it
  // (column 80 at most).
  void write(int row, int col, std::string_view text, Attr attr);
  void put(int row, int col, std::uint8_t ch, Attr attr);
  // Blanks columns col..79 of rows r1..r2 in attr.
  void blank(int r1, int col, int r2, Attr attr);
  void clear(Attr attr);
  // Moves every row up by one; the bottom row becomes blank in attr. Constant time: the rows
  // are a ring, so a report scrolling a line at a time does not move the whole grid.
  void scrollUp(Attr attr);
  // A new bottom row: scrollUp(attr), then write(kRows - 1, 0, text, attr). A report pushes a
  // row for every line: the rows are kept and drawn when a cell is next read or written, and
  // those that a longer run pushes off the top again are never drawn at all.
  // Inline: a report pushes a row for every line it prints.
  void pushRow(std::string_view text, Attr attr) {
    if (pushedCount_ && attr != pushedAttr_) drawPushed();
    pushedAttr_ = attr;
    Pushed& p = pushed_[static_cast<std::size_t>(pushedCount_ % kRows)];
    const std::size_t length = std::min<std::size_t>(text.size(), kCols);
    p.length = static_cast<int>(length);
    std::memcpy(p.chars.data(), text.data(), length);
    ++pushedCount_;
    row_ = kRows - 1;
    col_ = p.length;
  }

  int row() const { return row_; }
  int col() const { return col_; }
  void moveTo(int row, int col);
  bool cursorVisible() const { return cursorVisible_; }
  void showCursor(bool on) { cursorVisible_ = on; }

  // The 80 characters of a row as code page 437 bytes.
  std::string rowText(int row) const;
  // The characters from row,col, `length` of them.
  std::string text(int row, int col, int length) const;

 private:
  using Row = std::array<Cell, kCols>;
  // A row pushed and not drawn yet (the last kRows are kept), all of them in one attribute.
  struct Pushed {
    std::array<char, kCols> chars;
    int length = 0;
  };
  static void writeCells(Cell* cells, const char* chars, int count, Attr attr);
  Row& line(int row) { return cells_[static_cast<std::size_t>((top_ + row) % kRows)]; }
  const Row& line(int row) const { return cells_[static_cast<std::size_t>((top_ + row) % kRows)]; }
  void scrollCells(Attr attr) const;
  // Draws the rows pushed since the last drawing; every look at a cell comes here first.
  void settle() const {
    if (pushedCount_) drawPushed();
  }
  void drawPushed() const;

  // The cells as drawn and the rows pushed since: together the screen. Drawing the pushed rows
  // changes only how the screen is held, so a reading of a cell may do it.
  mutable std::array<Row, kRows> cells_;
  mutable int top_ = 0;  // the ring slot of row 0
  mutable std::array<Pushed, kRows> pushed_;
  mutable std::int64_t pushedCount_ = 0;  // rows pushed since the last drawing
  Attr pushedAttr_;
  int row_ = 0, col_ = 0;
  bool cursorVisible_ = true;
};

}  // namespace zx
