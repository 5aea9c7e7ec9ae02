// REPORT FORM: reads the .FRM through the drives and runs the report generator over the
// selected records of the open table, in index order, out through the console.
#include <fcntl.h>
#include <unistd.h>

#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/core/ascii.h"
#include "runtime/core/codepage.h"
#include "runtime/console/console.h"
#include "runtime/tables/drives.h"
#include "runtime/core/errors.h"
#include "runtime/files/file_calls.h"
#include "runtime/files/file_io.h"
#include "runtime/files/frm.h"
#include "runtime/report/listing.h"
#include "runtime/report/report_generator.h"
#include "runtime/tables/tables.h"

namespace zx {

namespace {

// The form's bytes. A file far larger than any form is not read whole: one byte more than a
// form is enough for the reader to reject it.
std::string readForm(const Tables& tables, std::string_view form) {
  const std::string name = upper(Drives::withExtension(form, ".FRM"));
  auto found = tables.findFile(name);
  if (!found) throw RuntimeError(kFileNotFound, name);
  int fd = sys::calls().open(found->path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw RuntimeError(kIoError, name);
  io::checkOpenedInside(fd, found->path, found->folder, name);
  std::string bytes(kFrmSize + 1, '\0');
  try {
    // A read that fails is the I/O error, never a form cut short.
    bytes.resize(io::readAt(fd, bytes.data(), bytes.size(), 0, name));
  } catch (...) {
    sys::calls().close(fd);
    throw;
  }
  sys::calls().close(fd);
  return bytes;
}

// The fields of the current record, by name; any other name is unknown to the form.
class RecordNames : public ExprContext {
 public:
  explicit RecordNames(const Tables& tables) : tables_(tables), names_(tables.fieldNames()) {}
  std::optional<Value> lookup(std::string_view name) const override {
    for (std::size_t i = 0; i < names_.size(); ++i)
      if (sameLetters(names_[i], name)) return toValue(tables_.fieldView(int(i)));
    return std::nullopt;
  }
  bool knows(std::string_view name) const {
    for (const std::string& field : names_)
      if (sameLetters(field, name)) return true;
    return false;
  }

 private:
  const Tables& tables_;
  std::vector<std::string> names_;  // as stored: upper case
};

// The records from the first in index order that satisfy the condition, one at a time, with
// the keyboard polled between records (Ctrl-S pauses the report, Esc asks to end).
class SelectedRecords : public ReportSource {
 public:
  SelectedRecords(Tables& tables, Console& console, const Condition& cond,
                  std::initializer_list<FieldTest> tests = {})
      : tables_(tables), console_(console), cond_(cond), tests_(tests), names_(tables) {}
  bool next() override {
    if (!cond_ && tests_.size() != 0) {
      // The tests alone: the table layer walks to each record that holds them.
      if (!resolved_) resolved_ = tables_.resolve(tests_);
      const bool step = started_;
      if (!started_) tables_.goTop();
      started_ = true;
      return tables_.seekHeld(*resolved_, step);
    }
    if (started_) {
      console_.poll();
      tables_.skip(1);
    } else {
      tables_.goTop();
      started_ = true;
    }
    while (!tables_.eof() && !selected()) {
      console_.poll();
      tables_.skip(1);
    }
    return !tables_.eof();
  }
  const ExprContext& record() const override { return names_; }
  bool knows(std::string_view name) const override { return names_.knows(name); }
  int fieldPosition(std::string_view name) const override { return tables_.fieldPosition(name); }
  ValueView fieldValue(int position) const override { return tables_.fieldView(position); }
  bool numberField(int position, int& length, int& decimals) const override {
    return tables_.numberField(position, length, decimals);
  }
  bool textField(int position) const override { return tables_.textField(position); }
  std::string_view storedText(int position) const override { return tables_.storedText(position); }
  std::string_view recordBytes() const override { return tables_.recordBytes(); }
  std::pair<std::size_t, std::size_t> fieldPlace(int position) const override {
    return tables_.fieldPlace(position);
  }

 private:
  bool selected() {
    if (cond_) return cond_();
    if (tests_.size() == 0) return true;
    if (!resolved_) resolved_ = tables_.resolve(tests_);
    return tables_.holds(*resolved_);
  }

  Tables& tables_;
  Console& console_;
  const Condition& cond_;
  std::initializer_list<FieldTest> tests_;
  std::optional<ResolvedTests> resolved_;
  RecordNames names_;
  bool started_ = false;
};

// Each line on a line of its own on the screen, and to the printer when PRINT is on as the
// text followed by its line end; the form feeds go to the printer only.
class ConsoleLines : public ReportSink {
 public:
  explicit ConsoleLines(Console& console) : console_(console) {}
  void line(std::string_view text) override {
    console_.reportLine(text, first_);
    first_ = false;
  }
  void headingLine(std::string_view utf8) override {
    console_.reportUtf8Line(utf8, shown(utf8), first_);
    first_ = false;
  }
  void formFeed() override { console_.eject(); }

 private:
  // The screen's form of a heading line; the same few lines head every page.
  const std::string& shown(std::string_view utf8) {
    for (const auto& [line, cp437] : headings_)
      if (line == utf8) return cp437;
    return headings_.emplace_back(std::string(utf8), utf8ToCp437(utf8)).second;
  }

  Console& console_;
  bool first_ = true;
  std::vector<std::pair<std::string, std::string>> headings_;
};

// The printer keeps the report's lines and sends them in large writes; whatever ends the
// report, what was printed reaches the printer before anything else is shown.
class HeldPrinter {
 public:
  explicit HeldPrinter(Console& console) : console_(console) { console_.holdPrinterOutput(); }
  ~HeldPrinter() {
    try {
      console_.releasePrinterOutput();
    } catch (const RuntimeError&) {
      // Another error is on its way to the error display.
    }
  }
  void release() { console_.releasePrinterOutput(); }

 private:
  Console& console_;
};

}  // namespace

namespace {

void runForm(Tables& tables, Console& console, std::string_view form, std::string_view heading,
             const Condition& cond, std::initializer_list<FieldTest> tests) {
  const std::string name = upper(Drives::withExtension(form, ".FRM"));
  const FrmForm layout = parseFrm(readForm(tables, form), name);
  checkForm(layout, name);
  SelectedRecords records(tables, console, cond, tests);
  ConsoleLines lines(console);
  HeldPrinter printer(console);
  runReport(layout, heading, Date::today(), console.print(), records, lines);
  printer.release();
}

}  // namespace

void Listing::reportForm(std::string_view form, std::string_view heading, const Condition& cond) {
  runForm(tables_, console_, form, heading, cond, {});
}

void Listing::reportForm(std::string_view form, std::string_view heading,
                         std::initializer_list<FieldTest> tests) {
  runForm(tables_, console_, form, heading, Condition(), tests);
}

}  // namespace zx
