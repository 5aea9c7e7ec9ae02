// Console services on the virtual 80 x 25 screen: SAY, GET/READ, boxes, ? and ??, WAIT,
// ACCEPT, INPUT, colours, the options, and the keys polled between operations. Output lives in
// console.cpp, the keyboard in keyboard.cpp, GET/READ in field_editor.cpp (a field itself in
// get_field.h). Text is code page 437 bytes; the terminal back end converts for display.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/decimal.h"
#include "runtime/core/errors.h"
#include "runtime/console/get_field.h"
#include "runtime/console/printer.h"
#include "runtime/console/screen.h"
#include "runtime/console/terminal.h"
#include "runtime/core/value.h"

namespace zx {

enum class BoxStyle { kSingle, kDouble };

// How a READ ended.
enum class ReadEnd { kNoFields, kLastField, kUpFirst, kPgUp, kPgDn, kCtrlW, kEsc };

class Console {
 public:
  Console(Terminal& terminal, Printer& printer);

  // The name the terminate question shows ("Terminate " + name + " (Y/N) ").
  void setProgramName(std::string name);

  // CLEAR: blank screen in the standard colour, cursor to 0,0, pending GETs dropped and the
  // input queue emptied: the type-ahead and the keys waiting on the terminal.
  void clear();
  // CLEAR GETS: drops the pending GETs without touching the screen. A module's GETs refer to
  // its own variables, so they are dropped when the module returns.
  void dropGets();
  // @ row,col SAY: writes the text (or a number in its display form) in the standard colour;
  // the cursor goes after it.
  void say(int row, int col, std::string_view text);
  void say(int row, int col, const Decimal& number);
  // @ row,col GET var [PICTURE p]: shows the variable in the enhanced colour (standard when
  // INTENSITY is off) and queues it for READ. The variable must outlive the READ. A text
  // variable's width is its length; a number's its width() (or the picture's length).
  void get(int row, int col, std::string& var, std::string_view picture = {});
  void get(int row, int col, Decimal& var, std::string_view picture = {});
  void get(int row, int col, bool& var);
  // @ row,col SAY text GET var: the field starts one column after the text.
  void sayGet(int row, int col, std::string_view text, std::string& var,
              std::string_view picture = {});
  void sayGet(int row, int col, std::string_view text, Decimal& var, std::string_view picture = {});
  void sayGet(int row, int col, std::string_view text, bool& var);
  // READ: edits the queued fields (see field_editor.cpp for the keys), then drops the queue.
  // With a format procedure set, the screen is cleared and the procedure run first.
  ReadEnd read();

  // @ row,col: blanks the row from col to the end.
  void blankRow(int row, int col);
  // @ row,col CLEAR: blanks columns col..79 of rows row..24.
  void clearFrom(int row, int col);
  // @ r1,c1 TO r2,c2 [DOUBLE]: box in the standard colour; the cursor is left at r2, c2+1.
  void box(int r1, int c1, int r2, int c2, BoxStyle style = BoxStyle::kSingle);

  // ?: new line (scrolls at the bottom row). ??: writes at the cursor.
  void newLine(int count = 1);
  void out(std::string_view text);
  void out(const std::string& text) { out(std::string_view(text)); }
  void out(const char* text) { out(std::string_view(text)); }
  void out(const Decimal& number);
  void out(const Value& value);
  // ?? of text that goes on at the start of the next row past the last column (the screen
  // scrolling at the bottom), as a console line does; the printer gets the text as it is.
  void outCarried(std::string_view text);
  // EJECT: a form feed ("\f") to the printer when PRINT is on.
  void eject();
  // One line of a report: on the screen on a row of its own (a new line first, unless it is
  // the first line and the cursor stands at column 0), going on at the start of the next row
  // when it is wider than the screen; to the printer, when PRINT is on, the text and then its
  // line end, so that a page of n lines takes n lines of paper.
  // Inline: the usual line (not the first, one row at most, the screen at its bottom) costs a
  // few dozen instructions, and a report prints a million.
  void reportLine(std::string_view text, bool first) {
    poll();
    if (!first && text.size() <= Screen::kCols && screen_.row() == Screen::kRows - 1)
      screen_.pushRow(text, standard_);
    else
      showPolledReportLine(text, first);
    echoLine(text);
  }
  // The same for a line in UTF-8 (a heading as typed): the printer gets it as it is (a code
  // page 437 printer, and the screen, a stand-in for what the code page lacks).
  void reportUtf8Line(std::string_view utf8, bool first);
  // The same with the line's code page 437 form for the screen given (a page header's heading,
  // converted once for every page).
  void reportUtf8Line(std::string_view utf8, std::string_view cp437, bool first);

  // WAIT [prompt] [TO var]: new line, the prompt (default "Press any key to continue..."),
  // one key. Returns the key as a one-character string when printable, else "".
  std::string wait();
  std::string wait(std::string_view prompt);
  // A wait for one key that writes nothing (a listing stopped on a full screen): no new line,
  // no prompt; Esc asks the terminate question, as in WAIT. Returns the key.
  int waitQuiet();
  // ACCEPT prompt TO var: new line, prompt, a line of at most 254 characters up to Enter.
  std::string accept(std::string_view prompt);
  // ACCEPT of free text that is not stored in a table (a report's title): the answer in UTF-8,
  // exactly as typed, characters code page 437 lacks included (the screen shows a stand-in).
  std::string acceptText(std::string_view prompt);
  // INPUT prompt TO var: as ACCEPT, then evaluated by the expression evaluator; an empty
  // answer repeats the prompt, an invalid one shows "Syntax error, try again:" and repeats.
  Value input(std::string_view prompt);
  // INPUT that needs a number: an answer that evaluates to anything else is refused as well,
  // and so is one that `takes` (when given) refuses; each refused answer is told the same way.
  Decimal inputNumber(std::string_view prompt,
                      const std::function<bool(const Decimal&)>& takes = nullptr);

  // SET COLOR TO standard, enhanced: "fore/back" from B G R W (either case), "+" bright,
  // an empty part black.
  void setColor(std::string_view standard, std::string_view enhanced);
  // One colour of SET COLOR TO ("BGR+/", "/W", ...); letters other than B G R W N ignored.
  static Attr parseColor(std::string_view setting);
  Attr standard() const { return standard_; }
  Attr enhanced() const { return enhanced_; }

  void setBell(bool on) { bell_ = on; }
  bool bell() const { return bell_; }
  void setIntensity(bool on) { intensity_ = on; }
  void setScoreboard(bool on) { scoreboard_ = on; }
  // SET PRINT ON checks that the printer is ready (runtime error otherwise).
  void setPrint(bool on);
  bool print() const { return print_; }
  // Printer output of a long run of lines (a report) is kept and sent in large writes, and at
  // every wait for a key, when PRINT goes off and at release; a printer that fails meanwhile
  // is the same error (or beep, for Ctrl-P) as at the write itself.
  void holdPrinterOutput();
  void releasePrinterOutput();
  // SET FORMAT TO a procedure (empty function: SET FORMAT TO with no procedure).
  void setFormat(std::function<void()> procedure);

  // Polls the keyboard without waiting, as between any two operations: Ctrl-P switches PRINT,
  // Ctrl-S pauses until the next key, Esc asks the terminate question; other keys are kept
  // as type-ahead for the next input.
  // Inline: a report polls twice a record, and nearly every poll finds nothing.
  void poll() {
    if (++polls_ % 64 == 0) showWhenDue();
    if (terminal_.skipQuietPoll()) return;
    while (std::optional<int> k = terminal_.pollKey()) takePolledKey(*k);
  }
  // Asks the terminate question; Y throws Quit{0}, anything else returns.
  void terminateQuestion();

  // Waits for a key that was pressed after this moment (a message that must be seen): the
  // keys typed ahead are dropped first. Returns the key.
  int waitFreshKey();
  // Makes the terminal show the screen now.
  void refresh();
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }
  Terminal& terminal() { return terminal_; }

 private:
  // How the user left a field: on to the next or previous one, or out of the READ.
  enum class Step { kNext, kPrev, kEnd };
  struct Outcome {
    Step step;
    ReadEnd end;
  };
  // The keyboard (keyboard.cpp).
  int nextKey();              // type-ahead first, then the terminal
  void switchPrintByKey();    // Ctrl-P
  void showWhenDue();         // the screen to the terminal when it is due
  void takePolledKey(int k);  // a key found by poll()
  // Output and line input (console.cpp).
  void echo(std::string_view text);       // printer echo of ? / ?? output when PRINT is on
  void echoLine(std::string_view text) {  // the same for a line and its line end
    if (!print_) return;
    try {
      printer_.writeLine(text);
    } catch (const RuntimeError& e) {
      printerFailed(e);
    }
  }
  void echoUtf8(std::string_view utf8);
  void showReportLine(std::string_view text, bool first);
  void showPolledReportLine(std::string_view text, bool first);  // showReportLine() past its poll
  void sendPrinterOutput();                       // what the printer keeps, before a wait
  void printerFailed(const RuntimeError& error);  // PRINT off; the error, or a beep for Ctrl-P
  void clearScreen();                             // CLEAR without touching the type-ahead
  void lineFeed();                                // a new line on the screen only
  void writeAtCursor(std::string_view text);
  std::vector<int> readLine(bool foreignKept);  // the keys of the line input of ACCEPT, INPUT
  Value inputValue(std::string_view prompt, bool needNumber,
                   const std::function<bool(const Decimal&)>& takes);
  // GET and READ (field_editor.cpp).
  void addField(GetField field);
  void showField(const GetField& f);
  static std::optional<Outcome> leavingKey(int k);
  bool leave(GetField& f, Step step);
  GetField::Change editKey(GetField& f, int k, bool firstKey);
  Outcome edit(GetField& f);
  ReadEnd editFields(std::vector<GetField>& fields);
  void runFormat();  // the format procedure of SET FORMAT TO, before a READ
  void showInsert();
  Attr fieldAttr() const { return intensity_ ? enhanced_ : standard_; }

  Terminal& terminal_;
  Printer& printer_;
  Screen screen_;
  std::string programName_ = "ZORBIX3";
  Attr standard_ = Attr::make(7, 0, false);
  Attr enhanced_ = Attr::make(0, 7, false);
  bool bell_ = true, intensity_ = true, scoreboard_ = true, print_ = false;
  bool printByKey_ = false;  // PRINT switched on with Ctrl-P rather than SET PRINT ON
  bool insert_ = false;
  bool inFormat_ = false;
  unsigned polls_ = 0;
  std::chrono::steady_clock::time_point shown_{};  // when the terminal last got the screen
  std::function<void()> format_;
  std::vector<GetField> pending_;
  std::vector<int> typeAhead_;
  std::array<Cell, 3> underInsert_{};  // the row-0 cells the "Ins" marker covers
};

}  // namespace zx
