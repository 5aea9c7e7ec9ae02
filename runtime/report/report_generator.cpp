// The report generator: a report form laid out over pages.
//
// Every line starts with the left margin and holds at most the usable width
// (page width - left margin - right margin, clamped so that at least one column is left);
// trailing blanks are dropped. Heading lines and totals are the exceptions: they are printed
// whole. A page, unless the form asks for plain pages, begins with:
//   "Page No." and the page number right-aligned in six positions ("Page No.     1")
//   the heading given with the command, each ";"-part centred on its own line (an empty
//   heading gives one empty line)
//   today's date, mm/dd/yy
//   the form's title lines, each ";"-part centred (none when the title is empty)
// A centred line is centred in the page's width, margins aside; one longer than the page
// starts at the left margin.
//   a blank line, the column heading lines, a blank line
// Column headings and cells are padded or cut to the column width and separated by one
// blank; text is left-aligned, numbers right-aligned with the column's decimals (asterisks
// when too wide), logicals .T./.F. (T/F in a column narrower than 3), dates mm/dd/yy. A
// contents expression with ";" gives one detail line per part. Plain pages: the title and
// column headings on the first page only.
//
// Groups: "** " + group heading + " " + value before the first record of each group, and
// "* " + subgroup heading + " " + value for each subgroup (a subgroup needs a group). When
// the form totals any column, the end of a subgroup prints "* Subsubtotal *", the subtotal
// line and a blank line; the end of a group "** Subtotal **", its line and a blank line; the
// end of the report "*** Total ***" and the grand totals. Totals are exact Decimal sums,
// shown like the column's numbers; one too wide for its column is shown whole, reaching into
// the space on its left. Without totals a blank line separates the groups.
//
// Pages: every line counts, header included; a full page is exactly the lines per page. A
// line that would pass them starts a new page (each page holds at least one line after its
// header, so a tiny page size cannot loop). A totals label stays on the page of its figures,
// a group heading on the page of the line that follows it, the lines of one record on one
// page, and a page body never begins with a blank line. When printing, a page break is a form
// feed, "eject before" sends one before the first page and "eject after" one after the last
// line; "group eject" starts a new page after each group. Double spacing adds a blank line
// after each detail line; summary only prints no detail lines.
#include "runtime/report/report_generator.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/core/codepage.h"
#include "runtime/core/errors.h"
#include "runtime/core/fast_paths.h"
#include "runtime/core/short_bytes.h"
#include "runtime/report/report_cells.h"

namespace zx {

void ReportSink::headingLine(std::string_view utf8) {
  line(utf8ToCp437(utf8));
}

namespace {

using namespace report;

constexpr int kMaxPageWidth = 1024;
constexpr int kMaxDecimals = 15;

// What the report needs of one record, evaluated before any of it is printed: its group
// values and each totalled column's first value when it is a number. Its detail
// lines are written as it is evaluated, into buffers kept from record to record.
struct Row {
  struct First {
    Decimal value;
    bool number = false;
  };
  std::string group, subgroup;
  // The group values are the record before's (so the open group's: no compare needed).
  bool sameGroup = false, sameSubgroup = false;
  std::vector<First> first;  // per column, for the totals
};

class Report {
 public:
  Report(const FrmForm& form, std::string_view heading, Date today, bool printing, ReportSink& sink)
      : form_(form), today_(today), printing_(printing), sink_(sink) {
    pageWidth_ = std::clamp(form.pageWidth, 1, kMaxPageWidth);
    left_ = std::clamp(form.leftMargin, 0, pageWidth_ - 1);
    int right = std::clamp(form.rightMargin, 0, pageWidth_ - left_ - 1);
    detailWidth_ = std::size_t(left_);
    usable_ = pageWidth_ - left_ - right;
    linesPerPage_ = std::max(form.linesPerPage, 1);
    heading_ = splitLines(heading);
    if (!form.title.empty()) title_ = splitLines(form.title);
    if (!form.group.empty()) group_.emplace(compilePart(form.group));
    if (group_ && !form.subgroup.empty()) subgroup_.emplace(compilePart(form.subgroup));
    for (const FrmColumn& fc : form.columns) {
      Column c;
      c.width = std::clamp(fc.width, 1, usable_);
      c.decimals = std::clamp(fc.decimals, 0, kMaxDecimals);
      c.total = fc.total;
      c.contents = fc.contents;
      for (const std::string& part : splitExpressions(fc.contents))
        if (!trimRight(part).empty()) c.lines.push_back(compilePart(part));
      if (c.lines.empty()) c.lines.push_back(compilePart(fc.contents));
      if (!fc.heading.empty()) c.heading = splitLines(fc.heading);
      c.subgroupTotal = c.groupTotal = c.grandTotal = c.zeroTotal();
      headingLines_ = std::max(headingLines_, c.heading.size());
      detailWidth_ += std::size_t(c.width) + (columns_.empty() ? 0 : 1);
      detailLines_ = std::max(detailLines_, c.lines.size());
      hasTotals_ = hasTotals_ || c.total;
      if (c.total) totalled_.push_back(columns_.size());
      columns_.push_back(std::move(c));
    }
  }

  void run(ReportSource& source) {
    checkNames(source);
    bindFields(source);
    row_.first.resize(columns_.size());
    planCells();
    // The first record is evaluated before anything is printed, so a form that fails on it
    // leaves no page header behind its error.
    Row& row = row_;
    bool more = source.next();
    if (more) evaluate(source, row);
    if (printing_ && form_.ejectBefore) sink_.formFeed();
    startPage();
    bool first = true;
    while (more) {
      if (first) {
        openGroup(row.group, row.subgroup);
      } else if (group_ && !row.sameGroup && row.group != groupValue_) {
        closeSubgroup();
        closeGroup();
        if (form_.groupEject) endPage();
        openGroup(row.group, row.subgroup);
      } else if (subgroup_ && !row.sameSubgroup && row.subgroup != subgroupValue_) {
        closeSubgroup();
        openSubgroup(row.subgroup);
      }
      first = false;
      for (std::size_t i : totalled_) addToTotals(columns_[i], row.first[i]);
      if (!form_.summaryOnly) detail();
      more = source.next();
      if (more) evaluate(source, row);
    }
    if (!first) {
      closeSubgroup();
      closeGroup();
    }
    if (hasTotals_) {
      if (!lastBlank_) line("");
      block({"*** Total ***", {totalsLine(&Column::grandTotal), Cut::kNever}});
    }
    block({});  // a heading still held
    if (printing_ && form_.ejectAfter) sink_.formFeed();
  }

 private:
  // kShaped: a line already as printed (a detail line, built with its margin, cut and without
  // trailing blanks), never a blank line of the body however it ends up.
  enum class Cut { kToWidth, kNever, kShaped };
  // A line of the report body and whether it may be cut at the usable width.
  struct Line {
    Line(std::string t, Cut c = Cut::kToWidth) : text(std::move(t)), cut(c) {}
    Line(const char* t) : text(t) {}
    bool blank() const { return cut != Cut::kShaped && text.empty(); }
    // What is printed of `text`: a detail line keeps its cells' blanks from record to record
    // and shows only its first `length` bytes.
    std::string_view shown() const { return {text.data(), std::min(length, text.size())}; }
    std::string text;
    Cut cut = Cut::kToWidth;
    std::size_t length = std::string::npos;
  };

  // A cell of the detail lines: where it goes, what fills it, and for the first line of a
  // totalled column where its value goes. A text field or a stored number read by the
  // branch-free steps (textCells_, numberCells_) is copied from the record's bytes where they
  // hold it.
  struct DetailCell {
    const Column* column;
    const Part* part;
    std::size_t line, at;
    Row::First* first;
    std::size_t copied = 0;  // the bytes copied: a text's (at most the width), a number's
    std::size_t blanks = 0;  // before a number: the column's width past the field's
    bool written = false;    // written by writeCell() since its last copy: blanks to restore
    // A number not totalled, checked sixteen bytes at a time: where those sixteen end (0: not).
    std::size_t end16 = 0;
  };

  // Every name of every expression must be a field of the records.
  void checkNames(const ReportSource& source) const {
    auto check = [&](const Part& p) {
      for (const std::string& name : p.expression.names())
        if (!source.knows(name)) throw RuntimeError(kFieldNotFound, name);
    };
    if (group_) check(*group_);
    if (subgroup_) check(*subgroup_);
    for (const Column& c : columns_)
      for (const Part& p : c.lines) check(p);
  }

  // An expression that is a field's name alone (blanks around it aside) gives that field.
  void bindFields(const ReportSource& source) {
    auto bind = [&](Part& p) {
      const std::vector<std::string> names = p.expression.names();
      std::string text = trimRight(p.written);
      text.erase(0, text.find_first_not_of(' '));
      if (names.size() == 1 && sameLetters(text, names.front()))
        p.position = source.fieldPosition(names.front());
      p.text = p.position >= 0 && source.textField(p.position);
      if (p.position >= 0) std::tie(p.offset, p.length) = source.fieldPlace(p.position);
    };
    if (group_) bind(*group_);
    if (subgroup_) bind(*subgroup_);
    for (Column& c : columns_)
      for (Part& p : c.lines) {
        bind(p);
        int length = 0, decimals = 0;
        // The column shows the number in its width (a number is never wider than the widest
        // a number has) with the field's decimals: its text is the stored one, blanks before.
        p.stored = fastPathsOn() && p.position >= 0 &&
                   source.numberField(p.position, length, decimals) && decimals == c.decimals &&
                   length <= c.width && c.width <= Decimal::kMaxWidth;
        if (p.stored && p.length == std::size_t(length)) {
          dbf::Field f;
          f.offset = int(p.offset), f.length = length, f.decimals = decimals;
          p.fixedEnd = std::max(p.offset + 8, p.offset + p.length);
          p.fixed = FixedNumber(f, std::uint32_t(p.fixedEnd));
        }
      }
  }

  // A field's stored text in the current record.
  std::string_view storedOf(const Part& part, const ReportSource& source) const {
    if (part.length && part.offset + part.length <= record_.size())
      return {record_.data() + part.offset, part.length};
    return source.storedText(part.position);
  }

  // True when the key is the one `out` holds already.
  char* cellAt(const DetailCell& c) { return detailBuffer_[c.line].text.data() + c.at; }

  bool assignKey(std::string& out, const Part& part, const ReportSource& source) const {
    if (!part.text) {
      assignKeyText(out, part.eval(source));
      return false;
    }
    // Within a group the key stays the same from record to record.
    const std::string_view key = storedOf(part, source);
    if (out.size() == key.size() && shortEqual(out.data(), key.data(), key.size())) return true;
    out.assign(key);
    return false;
  }

  // Every cell is exactly its column's width, so a detail line is laid out once: the left
  // margin, each column at its place, one blank between, and the cells in lists by kind.
  void planCells() {
    detailBuffer_.assign(detailLines_, Line(std::string(detailWidth_, ' '), Cut::kShaped));
    std::size_t at = std::size_t(left_);
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      for (std::size_t k = 0; k < c.lines.size(); ++k) {
        const Part& p = c.lines[k];
        DetailCell cell{&c, &p, k, at, k == 0 && c.total ? &row_.first[i] : nullptr};
        const auto width = std::size_t(c.width);
        if (p.text && p.length > 0) {
          cell.copied = std::min(p.length, width);
          placedEnd_ = std::max(placedEnd_, p.offset + p.length);
          // A text column's value is never a number: its totals take nothing.
          if (cell.first) cell.first->number = false;
          textCells_.push_back(cell);
        } else if (p.stored && p.fixed.fast()) {
          cell.copied = p.length;
          cell.blanks = width - p.length;
          placedEnd_ = std::max(placedEnd_, p.fixedEnd);
          if (!cell.first && p.fixed.has16()) cell.end16 = p.offset + 16;
          numberCells_.push_back(cell);
        } else {
          otherCells_.push_back(cell);
        }
      }
      at += std::size_t(c.width) + 1;
    }
  }

  // Each record's cells are written over the last record's, and the lines are then cut at the
  // usable width, as they are printed. Blanks nothing writes over stay from the first record.
  void evaluate(const ReportSource& source, Row& row) {
    record_ = source.recordBytes();
    row.sameGroup = group_ && assignKey(row.group, *group_, source);
    row.sameSubgroup = subgroup_ && assignKey(row.subgroup, *subgroup_, source);
    // Every field a cell copies lies in the record's bytes (else each is read by the source).
    // The cells lie apart, so they are written a kind at a time.
    const bool placed = record_.size() >= placedEnd_;
    for (DetailCell& c : textCells_) {
      char* cell = cellAt(c);
      if (placed)
        shortCopy(cell, record_.data() + c.part->offset, c.copied);
      else
        writeCell(cell, *c.column, *c.part, source, c.first);
    }
    for (DetailCell& c : numberCells_) {
      char* cell = cellAt(c);
      if (placed && copyNumber(cell, c)) continue;
      writeCell(cell, *c.column, *c.part, source, c.first);
      c.written = true;
    }
    for (DetailCell& c : otherCells_) writeCell(cellAt(c), *c.column, *c.part, source, c.first);
    const std::size_t end = std::min(detailWidth_, std::size_t(left_ + usable_));
    for (Line& l : detailBuffer_) {
      std::size_t n = end;
      while (n > 0 && l.text[n - 1] == ' ') --n;
      l.length = n;
    }
  }

  // One cell over its place, the whole of its width; the value of the first line of a
  // totalled column into `first`.
  void writeCell(char* cell, const Column& c, const Part& part, const ReportSource& source,
                 Row::First* first) {
    const auto width = std::size_t(c.width);
    if (part.stored && writeStored(cell, part, source, c, first)) return;
    if (part.text) {
      // A text field is copied to the same bytes of every record's line; a field narrower
      // than its column leaves the blanks after it as they are.
      const std::string_view text = storedOf(part, source);
      if (first) first->number = false;
      return void(std::copy_n(text.data(), std::min(text.size(), width), cell));
    }
    const ValueView v = part.eval(source);
    if (first) {
      const auto* d = std::get_if<Decimal>(&v);
      first->number = d != nullptr;
      if (d) first->value = *d;
    }
    cellText_.clear();
    appendCell(cellText_, v, c.width, c.decimals);
    cellText_.resize(width, ' ');
    std::copy_n(cellText_.data(), width, cell);
  }

  // A stored number of the usual unsigned form, copied from the record as it is; false for
  // any other text, which writeCell() then shows.
  bool copyNumber(char* cell, DetailCell& c) const {
    std::int64_t units = 0;
#if defined(__SSE2__)
    if (c.end16 != 0 && record_.size() >= c.end16) {
      if (!c.part->fixed.plain16(record_.data())) return false;
    } else if (!c.part->fixed.decodePlain(record_.data(), units)) {
      return false;
    }
#else
    if (!c.part->fixed.decodePlain(record_.data(), units)) return false;
#endif
    if (c.first) {
      c.first->number = true;
      c.first->value =
          Decimal::fromUnits(units, {.width = int(c.copied), .decimals = c.column->decimals});
    }
    if (c.written) {
      std::memset(cell, ' ', c.blanks);
      c.written = false;
    }
    shortCopy(cell + c.blanks, record_.data() + c.part->offset, c.copied);
    return true;
  }

  // A number field's stored text in its column, when it is the form the column shows; its
  // value for the totals into `first` (when given) as the field gives it.
  bool writeStored(char* cell, const Part& part, const ReportSource& source, const Column& c,
                   Row::First* first) const {
    std::int64_t units = 0;
    const std::string_view text = storedOf(part, source);
    // The usual unsigned form in a fixed number of steps; anything else by the general test.
    const bool plain =
        part.fixed.fast() && record_.size() >= part.fixedEnd
            ? part.fixed.decodePlain(record_.data(), units) || plainStored(text, c.decimals, units)
            : plainStored(text, c.decimals, units);
    if (!plain) return false;
    if (first) {
      first->number = true;
      first->value = Decimal::fromUnits(units, {.width = int(text.size()), .decimals = c.decimals});
    }
    const std::size_t blanks = std::size_t(c.width) - text.size();
    std::fill_n(cell, blanks, ' ');
    std::copy(text.begin(), text.end(), cell + blanks);
    return true;
  }

  // ---- pages

  // Heading lines and totals are printed whole; other lines end at the usable width.
  // The line as printed: the left margin, the text (cut at the usable width unless `cut` says
  // otherwise), no trailing blanks; into `into`.
  void shape(std::string& into, std::string_view text, Cut cut) const {
    into.assign(std::size_t(left_), ' ');
    into += cut == Cut::kToWidth ? text.substr(0, usable_) : text;
    into.resize(into.find_last_not_of(' ') + 1);  // npos + 1: all blanks, empty
  }

  void out(std::string_view text, Cut cut = Cut::kToWidth) {
    if (cut == Cut::kShaped) {
      sink_.line(text);
    } else {
      // One buffer for every line: a long report would otherwise allocate two strings a line.
      shape(outLine_, text, cut);
      sink_.line(outLine_);
    }
    ++linesOnPage_;
  }

  // A line of the page header as it goes to the sink; a heading line is UTF-8.
  struct HeaderLine {
    std::string text;
    bool utf8 = false;
  };

  // Centred in the page's width, the margins aside; a line longer than the page starts at the
  // left margin. `length` is the text's length in characters.
  HeaderLine centred(std::string_view text, std::size_t length, bool utf8) const {
    const auto page = static_cast<std::size_t>(pageWidth_);
    HeaderLine l{std::string(length <= page ? (page - length) / 2 : std::size_t(left_), ' '), utf8};
    l.text += text;
    l.text.resize(l.text.find_last_not_of(' ') + 1);  // npos + 1: all blanks, empty
    return l;
  }

  HeaderLine shaped(std::string_view text) const {
    HeaderLine l;
    shape(l.text, text, Cut::kToWidth);
    return l;
  }

  // The page header but its page number, the same on every page: built once.
  void buildHeader() {
    for (const std::string& h : heading_)
      dateAndHeading_.push_back(centred(h, utf8Length(h), true));
    dateAndHeading_.push_back(shaped(today_.dtoc()));
    for (const std::string& t : title_) titleAndColumns_.push_back(centred(t, t.size(), false));
    titleAndColumns_.push_back(shaped(""));
    for (std::size_t k = 0; k < headingLines_; ++k) {
      std::string l;
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        if (i) l += ' ';
        l += padRight(k < c.heading.size() ? c.heading[k] : std::string(), c.width);
      }
      titleAndColumns_.push_back(shaped(l));
    }
    titleAndColumns_.push_back(shaped(""));
  }

  void send(const std::vector<HeaderLine>& lines) {
    for (const HeaderLine& l : lines) {
      if (l.utf8)
        sink_.headingLine(l.text);
      else
        sink_.line(l.text);
      ++linesOnPage_;
    }
  }

  void startPage() {
    if (page_ == 0) buildHeader();
    ++page_;
    pageOpen_ = true;
    linesOnPage_ = 0;
    bodyOnPage_ = 0;
    if (!form_.plain) {
      out("Page No." + padLeft(std::to_string(page_), 6));
      send(dateAndHeading_);
    }
    if (!form_.plain || page_ == 1) send(titleAndColumns_);
    lastBlank_ = true;
  }

  void endPage() {
    if (!pageOpen_) return;
    if (printing_) sink_.formFeed();
    pageOpen_ = false;
  }

  void newPage() {
    endPage();
    startPage();
  }

  // A line that must not end a page: it is printed with the lines that follow it.
  void hold(std::string text) {
    held_.emplace_back(std::move(text));
  }

  void line(std::string text) {
    block({Line(std::move(text))});
  }

  // Lines of the report body that stay together on one page (with any held before them). A
  // page body never begins with a blank line: blanks that would are dropped. Each page holds
  // at least one body line, so a block longer than a page, or a tiny page, still goes on.
  void block(const std::vector<Line>& lines) {
    // The held lines come first; they are not copied in front of the block, so a record's
    // lines go out from the buffer they were built in.
    const std::size_t held = held_.size(), count = held + lines.size();
    auto at = [&](std::size_t i) -> const Line& { return i < held ? held_[i] : lines[i - held]; };
    std::size_t i = 0;
    const bool breakFirst =
        !pageOpen_ || (bodyOnPage_ > 0 && linesOnPage_ + static_cast<int>(count) > linesPerPage_);
    if (breakFirst || bodyOnPage_ == 0)
      while (i < count && at(i).blank()) ++i;
    if (i == count) return held_.clear();
    if (breakFirst) newPage();
    for (; i < count; ++i) {
      const Line& l = at(i);
      if (bodyOnPage_ > 0 && linesOnPage_ >= linesPerPage_) newPage();
      if (bodyOnPage_ == 0 && l.blank()) continue;
      out(l.shown(), l.cut);
      ++bodyOnPage_;
      lastBlank_ = l.blank();
    }
    held_.clear();
  }

  // ---- groups and totals

  void openGroup(const std::string& g, const std::string& s) {
    if (group_) {
      if (!lastBlank_) line("");
      groupValue_ = g;
      hold("** " + labelled(form_.groupHeading, g));
    }
    if (subgroup_) openSubgroup(s);
  }

  void openSubgroup(const std::string& s) {
    subgroupValue_ = s;
    hold("* " + labelled(form_.subgroupHeading, s));
  }

  static std::string labelled(const std::string& heading, const std::string& value) {
    return heading.empty() ? value : heading + " " + value;
  }

  void closeSubgroup() {
    if (!subgroup_ || !hasTotals_) return;
    block({"* Subsubtotal *", {totalsLine(&Column::subgroupTotal), Cut::kNever}});
    line("");
    for (Column& c : columns_) c.subgroupTotal = c.zeroTotal();
  }

  void closeGroup() {
    if (!group_ || !hasTotals_) return;
    block({"** Subtotal **", {totalsLine(&Column::groupTotal), Cut::kNever}});
    line("");
    for (Column& c : columns_) c.groupTotal = c.zeroTotal();
  }

  void addToTotals(Column& c, const Row::First& v) {
    if (!c.total || !v.number) return;
    const Decimal& d = v.value;
    // The usual case: every total has the value's scale (a money field in its column).
    const int scale = d.decimals();
    if (c.subgroupTotal.decimals() == scale && c.groupTotal.decimals() == scale &&
        c.grandTotal.decimals() == scale) {
      std::int64_t sub, group, grand;
      if (__builtin_add_overflow(c.subgroupTotal.units(), d.units(), &sub) ||
          __builtin_add_overflow(c.groupTotal.units(), d.units(), &group) ||
          __builtin_add_overflow(c.grandTotal.units(), d.units(), &grand))
        throw RuntimeError(kSyntax, c.contents);
      c.subgroupTotal = c.subgroupTotal.withUnits(sub);
      c.groupTotal = c.groupTotal.withUnits(group);
      c.grandTotal = c.grandTotal.withUnits(grand);
      return;
    }
    for (Decimal Column::*total :
         {&Column::subgroupTotal, &Column::groupTotal, &Column::grandTotal}) {
      Decimal& t = c.*total;
      // Values of the total's scale (a money field in its column) are added as they are; a
      // running total is shown in its column's width, so its own width need not grow.
      std::int64_t units;
      if (d.decimals() == t.decimals()) {
        if (__builtin_add_overflow(t.units(), d.units(), &units))
          throw RuntimeError(kSyntax, c.contents);
        t = t.withUnits(units);
        continue;
      }
      std::optional<Decimal> sum = checkedAdd(t, d);
      if (!sum) throw RuntimeError(kSyntax, c.contents);
      t = *sum;
    }
  }

  // Each total right-aligned under its column (or at the page's edge, for a column the page
  // cuts); a wider one runs into the space on its left, and moves right only as far as it must
  // to keep a blank after the figure before it. Columns past the page are not printed.
  std::string totalsLine(Decimal Column::*which) const {
    std::string l;
    const auto usable = static_cast<std::size_t>(usable_);
    std::size_t end = 0;  // the right edge of the column
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& c = columns_[i];
      const std::size_t start = end + (i ? 1 : 0);
      if (start >= usable) break;
      end = start + static_cast<std::size_t>(c.width);
      if (!c.total) continue;
      const std::string t = totalCell(c.*which, c.width, c.decimals);
      const std::size_t edge = std::min(end, usable);
      std::size_t at = edge > t.size() ? edge - t.size() : 0;
      if (!trimRight(l).empty()) at = std::max(at, trimRight(l).size() + 1);
      l.resize(at, ' ');
      l += t;
    }
    return l;
  }

  // The detail lines of the record just evaluated.
  void detail() {
    // The usual case: nothing held, and the record's lines fit on the page begun, which
    // block() would print one by one as they are.
    const int n = static_cast<int>(detailBuffer_.size());
    if (held_.empty() && pageOpen_ && bodyOnPage_ > 0 && linesOnPage_ + n <= linesPerPage_) {
      for (const Line& l : detailBuffer_) sink_.line(l.shown());
      linesOnPage_ += n;
      bodyOnPage_ += n;
      lastBlank_ = false;
    } else {
      block(detailBuffer_);
    }
    if (form_.doubleSpace) line("");
  }

  const FrmForm& form_;
  Date today_;
  bool printing_;
  ReportSink& sink_;
  int pageWidth_ = 80, left_ = 0, usable_ = 80, linesPerPage_ = 58;
  std::vector<std::string> heading_, title_;
  std::optional<Part> group_, subgroup_;
  std::vector<Column> columns_;
  std::vector<std::size_t> totalled_;  // the columns with totals
  std::size_t headingLines_ = 0, detailLines_ = 0;
  bool hasTotals_ = false;
  std::string groupValue_, subgroupValue_;
  std::vector<Line> held_;
  int page_ = 0, linesOnPage_ = 0, bodyOnPage_ = 0;
  bool pageOpen_ = false, lastBlank_ = true;
  std::string outLine_;
  std::vector<HeaderLine> dateAndHeading_, titleAndColumns_;
  Row row_;
  std::vector<Line> detailBuffer_;  // the detail lines of the record evaluated last
  // The cells of the detail lines: text fields, stored numbers, any other.
  std::vector<DetailCell> textCells_, numberCells_, otherCells_;
  std::size_t placedEnd_ = 0;    // the record's bytes that hold every field a cell copies
  std::size_t detailWidth_ = 0;  // a detail line's length, margin included, before its cut
  std::string cellText_;         // a cell that is not copied from the record
  std::string_view record_;      // the bytes of the record evaluated last, if the source has them
};

}  // namespace

// The page header, its heading one line long, and one line more must fit a page: a form whose
// page cannot hold them would print only headers, or nothing sound at all.
void checkForm(const FrmForm& form, std::string_view nameForErrors) {
  auto lines = [](const std::string& text) {
    return text.empty() ? std::size_t{0} : splitLines(text).size();
  };
  std::size_t headings = 0;
  bool zeroWide = false;
  for (const FrmColumn& c : form.columns) {
    headings = std::max(headings, lines(c.heading));
    zeroWide = zeroWide || c.width <= 0;
  }
  // "Page No.", the heading, the date (none on plain pages), the title lines, a blank line,
  // the column headings, a blank line.
  const std::size_t header = (form.plain ? 0 : 3) + lines(form.title) + 1 + headings + 1;
  if (form.columns.empty() || zeroWide || form.linesPerPage < 0 ||
      static_cast<std::size_t>(form.linesPerPage) < header + 1)
    throw RuntimeError(kFormDamaged, std::string(nameForErrors));
}

void runReport(const FrmForm& form, std::string_view heading, Date today, bool printing,
               ReportSource& source, ReportSink& sink) {
  Report report(form, heading, today, printing, sink);
  report.run(source);
}

}  // namespace zx
