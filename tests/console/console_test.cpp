// Console services outside READ and the keyboard: colours, boxes, ? and ??, WAIT, ACCEPT,
// INPUT, the printer, the error display, the module table.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/core/errors.h"
#include "runtime/modules.h"
#include "runtime/console/printer.h"
#include "tests/console/console_rig.h"
#include "tests/support/harness.h"

namespace zx {
namespace {

TEST(Colour, SetColorParsing) {
  struct Case {
    const char* setting;
    int fg, bg;
    bool bright;
  };
  const std::vector<Case> cases = {
      {"BGR/", 7, 0, false}, {"/BGR", 0, 7, false}, {"/BGR+", 0, 7, true}, {"bgr+/", 7, 0, true},
      {"W/B", 7, 1, false},  {"r/g", 4, 2, false},  {"GR+/B", 6, 1, true}, {"/", 0, 0, false},
      {"N/W", 0, 7, false},  {"B", 1, 0, false},    {"w+/r", 7, 4, true},  {"RB/gB", 5, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(Console::parseColor(c.setting), Attr::make(c.fg, c.bg, c.bright));
  }
  Rig rig;
  rig.con.setColor("/BGR", "BGR/");
  EXPECT_EQ(rig.con.standard(), Attr::make(0, 7, false));
  EXPECT_EQ(rig.con.enhanced(), Attr::make(7, 0, false));
  rig.con.say(0, 0, "x");
  EXPECT_EQ(rig.con.screen().at(0, 0).attr, Attr::make(0, 7, false));
}

TEST(Screen, DrawingPastAnEdgeClips) {
  Screen s;
  const Attr a = Attr::make(1, 2, false);
  s.write(0, -2, "abcd", a);
  s.write(1, 78, "wxyz", a);
  s.write(25, 0, "off", a);
  s.put(-1, 0, 'q', a);
  EXPECT_EQ(s.text(0, 0, 3), "cd ");
  EXPECT_EQ(s.text(1, 78, 5), "wx");
  EXPECT_EQ(s.row(), 24);  // the cursor stays on the grid
  EXPECT_EQ(s.col(), 3);
  EXPECT_EQ(s.rowText(24), std::string(80, ' '));
  EXPECT_EQ(s.rowText(25), "");
  EXPECT_EQ(s.at(1, 79).attr, a);
  EXPECT_EQ(s.at(30, 90).ch, ' ');
  s.moveTo(3, 200);
  EXPECT_EQ(s.col(), 80);
  s.blank(-5, -5, 100, a);
  EXPECT_EQ(s.rowText(0), std::string(80, ' '));
}

TEST(Screen, BoxesLeaveTheCursorAfterTheCorner) {
  struct Case {
    BoxStyle style;
    std::string top, middle, bottom;
  };
  const std::vector<Case> cases = {
      {BoxStyle::kSingle, "\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3", "\xC0\xC4\xC4\xC4\xD9"},
      {BoxStyle::kDouble, "\xC9\xCD\xCD\xCD\xBB", "\xBA   \xBA", "\xC8\xCD\xCD\xCD\xBC"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.con.box(2, 10, 4, 14, c.style);
    const Screen& s = rig.con.screen();
    EXPECT_EQ(s.text(2, 10, 5), c.top);
    EXPECT_EQ(s.text(3, 10, 5), c.middle);
    EXPECT_EQ(s.text(4, 10, 5), c.bottom);
    EXPECT_EQ(s.row(), 4);
    EXPECT_EQ(s.col(), 15);
  }
}

TEST(Screen, NewLineAtTheBottomScrolls) {
  Rig rig;
  rig.con.say(0, 0, "first");
  rig.con.say(1, 0, "second");
  rig.con.say(24, 0, "");
  rig.con.out("bottom");
  rig.con.newLine();
  rig.con.out("new");
  const Screen& s = rig.con.screen();
  EXPECT_EQ(s.text(0, 0, 6), "second");
  EXPECT_EQ(s.text(23, 0, 6), "bottom");
  EXPECT_EQ(s.text(24, 0, 4), "new ");
  EXPECT_EQ(s.row(), 24);
  EXPECT_EQ(s.col(), 3);
}

// Every cell and the cursor of two screens alike.
testing::AssertionResult sameScreen(const Screen& a, const Screen& b) {
  for (int r = 0; r < Screen::kRows; ++r)
    for (int c = 0; c < Screen::kCols; ++c)
      if (!(a.at(r, c) == b.at(r, c)))
        return testing::AssertionFailure()
               << "row " << r << " column " << c << ": \"" << a.rowText(r) << "\" against \""
               << b.rowText(r) << "\"";
  if (a.row() != b.row() || a.col() != b.col())
    return testing::AssertionFailure()
           << "cursor " << a.row() << "," << a.col() << " against " << b.row() << "," << b.col();
  return testing::AssertionSuccess();
}

// A report's line on the screen is a new line and the text (a new line again at every 80
// characters): the screen at every wait for a key, and at the end, is the one those steps
// draw, whatever is drawn between the lines and however far the lines scroll.
TEST(Screen, ReportLinesDrawWhatNewLinesAndTextDraw) {
  Rig report, steps;
  int n = 0;
  auto lines = [&](int count, std::size_t length = 40) {
    for (int i = 0; i < count; ++i, ++n) {
      std::string text = "line " + std::to_string(n) + " ";
      text.resize(n % 7 == 3 ? 0 : std::max(text.size(), length), char('a' + n % 26));
      report.con.reportLine(text, n == 0);
      if (n > 0 || steps.con.screen().col() > 0) steps.con.newLine();
      for (std::size_t at = 0; at < text.size(); at += 80) {
        if (at) steps.con.newLine();
        steps.con.out(text.substr(at, 80));
      }
    }
  };
  auto both = [&](const std::function<void(Rig&)>& step) {
    step(report);
    step(steps);
  };
  both([](Rig& r) { r.con.say(0, 0, "over the report"); });
  lines(3);
  both([](Rig& r) { r.term.press('a'), r.con.wait(); });
  lines(30);
  both([](Rig& r) { r.term.press('b'), r.con.wait(); });
  lines(7);
  both([](Rig& r) { r.con.say(2, 5, "drawn between lines"); });
  lines(2, 100);
  both([](Rig& r) { r.term.press('c'), r.con.wait(); });
  lines(20, 80);
  both([](Rig& r) { r.con.setColor("W+/B", ""); });
  lines(40, 170);
  both([](Rig& r) { r.term.typeAhead(key::kCtrlS), r.term.press('d'); });  // a pause
  lines(26);
  both([](Rig& r) { r.term.typeAhead(key::kEsc), r.term.press('N'); });  // not ended
  lines(24);
  both([](Rig& r) { r.con.blankRow(24, 10); });
  lines(1);
  both([](Rig& r) { r.con.refresh(); });

  ASSERT_EQ(report.term.waits().size(), steps.term.waits().size());
  ASSERT_EQ(report.term.waits().size(), 5u);
  for (std::size_t i = 0; i < steps.term.waits().size(); ++i)
    EXPECT_TRUE(sameScreen(report.term.waits()[i], steps.term.waits()[i])) << "wait " << i;
  EXPECT_TRUE(sameScreen(report.term.current(), steps.term.current()));
  EXPECT_TRUE(sameScreen(report.con.screen(), steps.con.screen()));
  EXPECT_EQ(report.con.screen().text(24, 0, 9), "line 152 ");
}

TEST(Screen, OutClipsAtTheRightEdgeAndFormatsValues) {
  Rig rig;
  rig.con.say(3, 75, "");
  rig.con.out("abcdefgh");
  EXPECT_EQ(rig.con.screen().text(3, 75, 5), "abcde");
  EXPECT_EQ(rig.con.screen().text(4, 0, 3), "   ");
  rig.con.say(5, 0, "");
  rig.con.out(Value{true});
  rig.con.out(Value{false});
  rig.con.out(Value{Decimal::fromUnits(1250, {.width = 8, .decimals = 2})});
  rig.con.out(Value{std::string("x")});
  EXPECT_EQ(rig.con.screen().text(5, 0, 15), ".T..F.   12.50x");
}

TEST(Screen, BlankingAndClear) {
  Rig rig;
  for (int r = 0; r < 25; ++r) rig.con.say(r, 0, std::string(80, 'x'));
  rig.con.blankRow(2, 70);
  rig.con.clearFrom(20, 40);
  const Screen& s = rig.con.screen();
  EXPECT_EQ(s.rowText(2), std::string(70, 'x') + std::string(10, ' '));
  EXPECT_EQ(s.rowText(19), std::string(80, 'x'));
  for (int r = 20; r < 25; ++r)
    EXPECT_EQ(s.rowText(r), std::string(40, 'x') + std::string(40, ' '));
  EXPECT_EQ(s.row(), 20);
  EXPECT_EQ(s.col(), 40);
  rig.con.clear();
  EXPECT_EQ(s.rowText(0), std::string(80, ' '));
  EXPECT_EQ(s.row(), 0);
  EXPECT_EQ(s.col(), 0);
}

TEST(Wait, AnswersAndPrompt) {
  struct Case {
    std::vector<int> keys;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {{'y'}, "y"},     {{key::kEnter}, ""},    {{key::kCtrlA}, ""},
      {{key::kUp}, ""}, {{key::kEsc, 'N'}, ""},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.con.say(5, 10, "above");
    for (int k : c.keys) rig.term.press(k);
    EXPECT_EQ(rig.con.wait(), c.answer);
    EXPECT_EQ(rig.term.waits().at(0).text(6, 0, 28), "Press any key to continue...");
    rig.con.refresh();
    EXPECT_EQ(rig.term.current().text(6, 28, 1), c.answer.empty() ? " " : c.answer);
  }
  Rig rig;
  rig.term.press('a');
  EXPECT_EQ(rig.con.wait("Choice? "), "a");
  EXPECT_EQ(rig.con.screen().text(1, 0, 9), "Choice? a");
}

TEST(Accept, LineUpToEnterWithBackspace) {
  Rig rig;
  rig.term.type("Bobx");
  rig.term.press(key::kBackspace);
  rig.term.press(key::kEnter);
  EXPECT_EQ(rig.con.accept("Name? "), "Bob");
  EXPECT_EQ(rig.con.screen().text(1, 0, 10), "Name? Bob ");
  EXPECT_EQ(rig.con.screen().row(), 1);
  EXPECT_EQ(rig.con.screen().col(), 0);
}

// Free text keeps a character code page 437 lacks, in UTF-8, and shows its stand-in; an answer
// the tables keep (a name) refuses it with a beep. Backspace takes the whole character.
TEST(Accept, CharactersTheCodePageLacks) {
  for (bool text : {true, false}) {
    SCOPED_TRACE(text);
    Rig rig;
    rig.term.type("A");
    rig.term.press(key::foreign(U'\u20ac'));
    rig.term.press(key::foreign(U'\u2013'));
    rig.term.press(key::kBackspace);
    rig.term.type("\x81");
    rig.term.press(key::kEnter);
    const std::string answer = text ? rig.con.acceptText("? ") : rig.con.accept("? ");
    EXPECT_EQ(answer, text ? "A\u20ac\u00fc" : "\x81");  // refused, the Backspace took the A
    EXPECT_EQ(rig.term.beeps(), text ? 0 : 2);
    EXPECT_EQ(rig.term.waits().back().text(1, 0, 5), text ? "? A\xfe\x81" : "? \x81  ");
  }
}

TEST(Accept, RefusesMoreThan254Characters) {
  Rig rig;
  rig.term.type(std::string(300, 'a'));
  rig.term.press(key::kEnter);
  EXPECT_EQ(rig.con.accept(""), std::string(254, 'a'));
  EXPECT_EQ(rig.term.beeps(), 46);
}

// A long answer goes on at the start of the next row and scrolls the screen at the bottom;
// Backspace visibly takes back the last character, across a row end too, and the cursor
// always stands after the last character.
TEST(Accept, LongAnswerStaysVisible) {
  const std::string prompt(62, 'P');
  std::string typed;
  for (int i = 0; i < 100; ++i) typed += static_cast<char>('a' + i % 26);

  struct Case {
    const char* name;
    int promptRow;  // the row the prompt is written on
    int shownRow;   // the prompt's row once the answer is typed
  };
  for (const Case& c : {Case{"middle", 1, 1}, Case{"bottom", 24, 22}}) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.term.type(typed);
    rig.term.press(key::kBackspace);
    rig.term.press(key::kBackspace);
    rig.term.press(key::kBackspace);
    rig.term.press(key::kEnter);
    rig.con.screen().moveTo(c.promptRow - 1, 0);
    EXPECT_EQ(rig.con.accept(prompt), typed.substr(0, 97));

    // All 100 characters shown: 18 after the prompt, 80 on the next row, 2 on the one after.
    const Screen& full = rig.term.waits().at(100);
    const int r = c.shownRow;
    EXPECT_EQ(full.rowText(r), prompt + typed.substr(0, 18));
    EXPECT_EQ(full.rowText(r + 1), typed.substr(18, 80));
    EXPECT_EQ(full.text(r + 2, 0, 3), typed.substr(98, 2) + " ");
    EXPECT_EQ(std::pair(full.row(), full.col()), std::pair(r + 2, 2));
    // Three Backspaces: the two on the last row, then the last of the row above.
    const Screen& back = rig.term.waits().at(103);
    EXPECT_EQ(trimRight(back.rowText(r + 2)), "");
    EXPECT_EQ(back.rowText(r + 1), typed.substr(18, 79) + " ");
    EXPECT_EQ(std::pair(back.row(), back.col()), std::pair(r + 1, 79));
    // Enter: column 0 of the answer's last row.
    EXPECT_EQ(std::pair(rig.con.screen().row(), rig.con.screen().col()), std::pair(r + 1, 0));
  }
}

// An answer that ends in the last column leaves the cursor at the start of the next row while
// typing; after Enter the cursor goes back to the answer's own row.
TEST(Accept, AnswerFillingTheRow) {
  Rig rig;
  rig.term.type(std::string(74, 'x'));
  rig.term.press(key::kEnter);
  EXPECT_EQ(rig.con.accept("Name? "), std::string(74, 'x'));
  const Screen& typing = rig.term.waits().at(74);
  EXPECT_EQ(typing.rowText(1), "Name? " + std::string(74, 'x'));
  EXPECT_EQ(std::pair(typing.row(), typing.col()), std::pair(2, 0));
  EXPECT_EQ(std::pair(rig.con.screen().row(), rig.con.screen().col()), std::pair(1, 0));
}

TEST(Accept, EscAsksAndNGivesAnEmptyAnswer) {
  Rig rig;
  rig.term.type("abc");
  rig.term.press(key::kEsc);
  rig.term.press('n');
  EXPECT_EQ(rig.con.accept("Q? "), "");
  EXPECT_EQ(rig.term.waits().at(4).text(2, 0, 24), "Terminate ZORBIX3 (Y/N) ");
  rig.con.refresh();
  EXPECT_EQ(rig.term.current().rowText(2), std::string(80, ' '));
}

TEST(Input, EvaluatesAndRepeats) {
  Rig rig;
  rig.term.type("1000+200\r");
  Value v = rig.con.input("Amount? ");
  ASSERT_TRUE(isNumber(v));
  EXPECT_EQ(std::get<Decimal>(v), Decimal::integer(1200));

  rig.con.clear();
  rig.term.press(key::kEnter);  // empty: asked again
  rig.term.type("1+\r");        // not an expression
  rig.term.type("(2+3)*2\r");
  EXPECT_EQ(rig.con.inputNumber("N? "), Decimal::integer(10));
  const Screen& s = rig.con.screen();
  EXPECT_EQ(s.text(1, 0, 3), "N? ");
  EXPECT_EQ(s.text(2, 0, 5), "N? 1+");
  EXPECT_EQ(s.text(3, 0, 24), "Syntax error, try again:");
  EXPECT_EQ(s.text(4, 0, 10), "N? (2+3)*2");
}

// INPUT shows a long answer the same way; the next line goes under its last row.
TEST(Input, LongAnswerWrapsAndTheRetryFollowsIt) {
  Rig rig;
  std::string sum = "1";
  while (sum.size() < 95) sum += "+1";  // 48 ones
  rig.term.type(sum + "+\r" + sum + "\r");
  EXPECT_EQ(rig.con.inputNumber("N? "), Decimal::integer(48));
  const Screen& s = rig.con.screen();
  EXPECT_EQ(s.rowText(1), "N? " + sum.substr(0, 77));
  EXPECT_EQ(trimRight(s.rowText(2)), sum.substr(77) + "+");
  EXPECT_EQ(s.text(3, 0, 24), "Syntax error, try again:");
  EXPECT_EQ(trimRight(s.rowText(5)), sum.substr(77));
}

TEST(Input, NumberRefusesOtherValues) {
  Rig rig;
  rig.term.type("\"abc\"\r7\r");
  EXPECT_EQ(rig.con.inputNumber("N? "), Decimal::integer(7));
  EXPECT_EQ(rig.con.screen().text(2, 0, 24), "Syntax error, try again:");
}

TEST(Printer, FileAppendsAndMissingIsNotReady) {
  TempDir dir;
  fs::path file = dir.path / "LPT.TXT";
  {
    std::ofstream(file) << "old\n";
    Printer p(file.string());
    ASSERT_TRUE(p.ready());
    p.write("new\f");
    p.flush();
  }
  EXPECT_EQ(slurp(file), "old\nnew\f");
  Printer none;
  EXPECT_FALSE(none.ready());
  Printer bad((dir.path / "no/such/dir/x").string());
  EXPECT_FALSE(bad.ready());
  try {
    bad.write("x");
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kPrinterNotReady);
  }
}

// A terminal device standing in for a printer port: what is written to it is read back from
// the other side, byte for byte.
struct PortDevice {
  int master = -1;
  std::string path;
  PortDevice() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    path = ::ptsname(master);
    int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::close(slave);
  }
  ~PortDevice() {
    if (master >= 0) ::close(master);
  }
  // The bytes that arrived, once `length` of them have (or after five seconds without more).
  std::string read(std::size_t length) const {
    std::string got;
    while (got.size() < length) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      char buf[256];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
};

// UTF-8 to a file, code page 437 to a character device; the setting overrides either way, and
// a setting we do not know leaves the printer not ready.
TEST(Printer, CharacterSetByKindAndSetting) {
  const std::string text = "Caf\x82 \xC4\xB3\n\f";  // "Café ─│", a line end, a form feed
  const std::string utf8 = "Caf\xC3\xA9 \xE2\x94\x80\xE2\x94\x82\n\f";
  struct Case {
    const char* name;
    bool device;
    const char* charset;
    bool inUtf8;
  };
  const std::vector<Case> cases = {
      {"file", false, "", true},
      {"file as cp437", false, "cp437", false},
      {"file UTF-8", false, "UTF-8", true},
      {"device", true, "", false},
      {"device as utf-8", true, "utf-8", true},
      {"device as cp437", true, "CP437", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    PortDevice port;
    const std::string target = c.device ? port.path : (dir.path / "LPT.TXT").string();
    ASSERT_FALSE(target.empty());
    {
      Printer p(target, c.charset);
      ASSERT_TRUE(p.ready());
      p.write(text);
      p.flush();
    }
    const std::string& expected = c.inUtf8 ? utf8 : text;
    EXPECT_EQ(c.device ? port.read(expected.size()) : slurp(dir.path / "LPT.TXT"), expected);
  }
  TempDir dir;
  Printer unknown((dir.path / "LPT.TXT").string(), "latin1");
  EXPECT_FALSE(unknown.ready());
  EXPECT_FALSE(fs::exists(dir.path / "LPT.TXT"));
}

TEST(Printer, PipeWithoutReaderAndMissingSpoolerAreNotReady) {
  TempDir dir;
  fs::path fifo = dir.path / "FIFO";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Printer pipe(fifo.string());
  EXPECT_FALSE(pipe.ready());  // and does not hang
  if (!fs::exists("/usr/bin/lp")) {
    Printer spooler("lp:office");
    EXPECT_FALSE(spooler.ready());
  }
}

TEST(Printer, SetPrintOnWithoutPrinterIsAnError) {
  Rig rig;
  try {
    rig.con.setPrint(true);
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kPrinterNotReady);
    EXPECT_EQ(e.name(), "LPT1");
  }
  EXPECT_FALSE(rig.con.print());
}

TEST(Printer, FullDeviceIsNotReady) {
  if (!fs::exists("/dev/full")) GTEST_SKIP();
  Rig rig("/dev/full");
  rig.con.setPrint(true);
  try {
    rig.con.out("x");
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kPrinterNotReady);
  }
  EXPECT_FALSE(rig.con.print());
}

// Held output reaches the printer before every wait and at release; a printer that fails
// meanwhile is still the runtime's error, at the wait.
TEST(Printer, HeldOutputIsSentBeforeEveryWait) {
  TempDir dir;
  fs::path file = dir.path / "PRN.TXT";
  Rig rig(file.string());
  std::vector<std::string> printedAtWaits;
  rig.term.onWait = [&](const Screen&) { printedAtWaits.push_back(slurp(file)); };
  rig.con.setPrint(true);
  rig.con.holdPrinterOutput();
  rig.con.out("line 1");
  EXPECT_EQ(slurp(file), "");
  rig.term.press('x');
  rig.con.wait("?");
  rig.con.out("line 2");
  rig.con.releasePrinterOutput();
  EXPECT_EQ(printedAtWaits, std::vector<std::string>{"line 1"});
  EXPECT_EQ(slurp(file), "line 1line 2");

  if (!fs::exists("/dev/full")) return;
  Rig full("/dev/full");
  full.con.setPrint(true);
  full.con.holdPrinterOutput();
  full.con.out("x");
  full.term.press('x');
  try {
    full.con.wait();
    FAIL() << "the failed printer must be reported";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), kPrinterNotReady);
  }
  EXPECT_FALSE(full.con.print());
}

TEST(Errors, MessagesFromTheFile) {
  TempDir dir;
  fs::path file = dir.path / "ERROR.TXT";
  std::ofstream(file) << "# comment\n001 File does not exist\r\n126 Printer not ready  \n12x odd\n";
  EXPECT_EQ(errorMessage(file.string(), 1), "File does not exist");
  EXPECT_EQ(errorMessage(file.string(), 126), "Printer not ready");
  EXPECT_EQ(errorMessage(file.string(), 5), "");
  EXPECT_EQ(errorMessage((dir.path / "none").string(), 1), "");
}

TEST(Errors, OurErrorTextHasEveryNumber) {
  for (int n :
       {kFileNotFound,  kRecordOutOfRange, kNotATable,       kTableDamaged,      kNoTableInUse,
        kFieldNotFound, kValueTooWide,     kDriveNotReady,   kCannotCreate,      kDiskFull,
        kReadOnly,      kFileInUse,        kBadFileName,     kIndexDamaged,      kNotAnIndex,
        kFormDamaged,   kPrinterNotReady,  kSyntax,          kCopyOntoOpenTable, kFileRemoved,
        kIoError,       kOutsideDrive,     kPermissionDenied}) {
    EXPECT_NE(errorMessage(ZX_ERROR_TXT, n), "") << n;
  }
}

TEST(Errors, DisplayWithAndWithoutTheFile) {
  struct Case {
    std::string path;
    std::string first;
  };
  const std::vector<Case> cases = {
      {ZX_ERROR_TXT, "ERROR 001 File does not exist"},
      {"/nonexistent/ERROR.TXT", "ERROR 001 @@@@ File : ERROR.TXT or message not found"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.con.say(10, 0, "screen");
    rig.term.press(' ');
    showRuntimeError(rig.con, RuntimeError(kFileNotFound, "CHECKS.DBF"), c.path);
    const Screen& s = rig.term.waits().at(0);
    EXPECT_EQ(trimRight(s.rowText(11)), c.first);
    EXPECT_EQ(trimRight(s.rowText(12)), "---> CHECKS.DBF");
    EXPECT_TRUE(rig.term.exhausted());
  }
}

// Keys typed while the failing operation ran (the title of a report, say) do not take the
// message away before it is seen: the display waits for a key pressed after it appeared.
TEST(Errors, DisplayWaitsForAKeyPressedAfterIt) {
  Rig rig;
  rig.term.typeAhead('M');
  rig.con.poll();  // the program took one key ahead into its own queue
  for (char k : std::string("y title")) rig.term.typeAhead(k);
  rig.term.press(' ');
  showRuntimeError(rig.con, RuntimeError(kCannotCreate, "MEMONDX.NDX"), ZX_ERROR_TXT);
  ASSERT_EQ(rig.term.waits().size(), 1u);
  EXPECT_EQ(trimRight(rig.term.waits()[0].rowText(2)), "---> MEMONDX.NDX");
  EXPECT_TRUE(rig.term.exhausted());
}

TEST(Errors, StandardErrorTextHasThreeDigits) {
  EXPECT_STREQ(RuntimeError(kCannotCreate, "MEMONDX.NDX").what(), "ERROR 056 ---> MEMONDX.NDX");
  EXPECT_STREQ(RuntimeError(kFileNotFound, "X").what(), "ERROR 001 ---> X");
  EXPECT_STREQ(RuntimeError(kIndexDamaged, "X").what(), "ERROR 114 ---> X");
}

TEST(Modules, FoundIgnoringCase) {
  test::Harness h;
  int runs = 0;
  h.rt->modules.add("ZRBXMENU", [&](Runtime&) { ++runs; });
  EXPECT_TRUE(h.rt->modules.has("zrbxmenu"));
  h.rt->DO("ZrbxMenu");
  EXPECT_THROW(h.rt->DO("NOSUCH"), RuntimeError);  // a name not in the table is an error
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(h.run([](Runtime& rt) { rt.QUIT(); }), test::Harness::End::kQuit);
  EXPECT_EQ(h.quitStatus(), 0);
}

TEST(Harness, RegisterRoundTrip) {
  test::Harness h("B");
  const std::vector<test::Rec> recs = {test::check(101, "ACME", "12.50", "01/02/88", "F"),
                                       test::deposit("100.00", "01/03/88", "", true)};
  h.makeRegister("CHECKS", recs);
  h.makeRegister("B:OTHER", {});
  EXPECT_EQ(h.readRegister("CHECKS"), recs);
  EXPECT_TRUE(h.readRegister("B:OTHER").empty());
  EXPECT_TRUE(fs::exists(h.drive('B') / "OTHER.DBF"));
  h.type("x");
  EXPECT_EQ(h.runModule([](Runtime& rt) {
    rt.console.wait();
    rt.console.wait();
  }),
            test::Harness::End::kExhausted);
  EXPECT_EQ(h.rt->DBF, "CHECKS");
  EXPECT_EQ(h.run([](Runtime& rt) { rt.tables.use("NOPE"); }), test::Harness::End::kError);
  ASSERT_TRUE(h.error());
  EXPECT_EQ(h.error()->number(), kFileNotFound);
}

}  // namespace
}  // namespace zx
