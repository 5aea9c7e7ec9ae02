// A small program on the ncurses back end for the end-to-end test: colours, a double box,
// code page 437 text, one field read, the answer shown, a WAIT. With a file name argument it
// writes its process id there first, so the test can signal it; a second argument "crash"
// makes it abort once the screen is drawn.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/console/console.h"
#include "runtime/console/curses_terminal.h"
#include "runtime/core/errors.h"
#include "runtime/console/printer.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    if (std::FILE* f = std::fopen(argv[1], "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  int status = 0;
  try {
    zx::CursesTerminal terminal;
    zx::Printer printer;
    zx::Console con(terminal, printer);
    con.setProgramName("TERMDEMO");
    con.setColor("BGR/", "/BGR");
    con.clear();
    con.box(1, 10, 5, 60, zx::BoxStyle::kDouble);
    con.box(7, 10, 9, 60);
    con.setColor("/BGR", "BGR/");
    con.say(2, 12, " TERMINAL DEMO ");
    con.setColor("/BGR+", "BGR/");
    con.say(3, 12, " dark grey on white ");
    con.setColor("R+/B", "BGR/");
    con.say(4, 12, " bright red on blue ");
    con.setColor("BGR/", "/BGR");
    con.say(6, 12, "Caf\x82 \xE0\xE1 \xB0\xDB");  // Café αß ░█
    if (argc > 2 && std::strcmp(argv[2], "crash") == 0) {
      con.refresh();
      std::abort();
    }
    std::string name(10, ' ');
    con.sayGet(8, 12, "Name:", name, "@!");
    con.read();
    con.say(11, 12, "Hello, [" + name + "]");
    con.wait();
  } catch (const zx::Quit& q) {
    status = q.status;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "termdemo: %s\n", e.what());
    status = 2;
  }
  return status;
}
