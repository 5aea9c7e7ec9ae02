// A standalone SVG picture of amounts in cents over a row of columns (months, days): stacked
// bars above, lines below. No script, no external file, the font declared; the same bytes for
// the same picture. Every bar part and every point carries its exact amount: a <title>
// ("food, 03/26: 412.07") and the attributes data-month, data-series and data-cents, so that
// a program can read the figures back. A stack's part edges are its running total scaled and
// rounded once to whole pixels, so parts never overlap or leave gaps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zx::plot {

struct Column {
  std::string label;  // shown under the column and in the titles: "03/26"
  std::string key;    // data-month: "2026-03"
};

// One part of a stack: its amount (>= 0; less is drawn as 0) in each column.
struct Layer {
  std::string series, colour;  // colour: "#rrggbb"
  std::vector<std::int64_t> cents;
};
// Layers drawn bottom to top; the stacks of a column stand side by side.
struct Stack {
  std::vector<Layer> layers;
};

struct Line {
  std::string series, colour;
  std::vector<std::int64_t> cents;  // a point in each column
};
// A note on a line's point (a statement's date), drawn as a diamond above it.
struct Mark {
  std::size_t line, column;
  std::string text;
};

struct Picture {
  std::string title, desc;  // the picture's <title> and <desc>, for screen readers
  std::vector<Column> columns;
  std::string barsHeading, linesHeading;
  std::vector<Stack> stacks;  // none: no bars
  std::vector<Line> lines;    // none: no lines
  std::vector<Mark> marks;
  std::string belowZero;  // the fill of the lines' area below zero ("": none)
};

std::string svg(const Picture& p);

}  // namespace zx::plot
