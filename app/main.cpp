// The program: the ncurses terminal, the runtime, the module table, and ZORBIX3. QUIT and the
// runtime errors unwind to here, so the tables are closed and the terminal is restored on
// every way out.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "navigation/navigation.h"
#include "runtime/curses_terminal.h"
#include "runtime/runtime.h"

namespace {

std::filesystem::path programPath(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self;
  return std::filesystem::absolute(argv0 ? argv0 : "zorbix", ec);
}

// Shows a failure that is not a runtime error (out of memory, an internal fault).
void showFault(zx::Console& console, const std::exception& e) {
  try {
    console.newLine();
    console.out(std::string("Internal error: ") + e.what());
    console.refresh();
    console.terminal().readKey();
  } catch (...) {
  }
}

}  // namespace

int main(int, char** argv) {
  // A full disk or file size limit is an error the runtime reports, not a kill; so is a
  // spooler that went away.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);

  std::optional<std::string> lastWords;  // printed once the terminal is restored
  int status = 0;
  try {
    zx::CursesTerminal terminal;
    zx::Runtime rt(terminal, zx::RuntimeOptions::fromEnvironment(programPath(argv[0])));
    zx::registerModules(rt.modules);
    try {
      rt.DO("ZORBIX3");
    } catch (const zx::Quit& q) {
      status = q.status;
    } catch (const zx::RuntimeError& e) {
      status = 1;
      lastWords = e.what();
      try {
        zx::showRuntimeError(rt.console, e, rt.options.errorText.string());
      } catch (...) {
      }
    } catch (const std::exception& e) {
      status = 1;
      lastWords = e.what();
      showFault(rt.console, e);
    }
  } catch (const zx::Quit& q) {
    status = q.status;
  } catch (const std::exception& e) {
    status = 1;
    lastWords = e.what();
  }
  if (lastWords) std::fprintf(stderr, "zorbix: %s\n", lastWords->c_str());
  return status;
}
