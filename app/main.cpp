// The program: the ncurses terminal, the runtime, the module table, and ZORBIX3; with arguments,
// the companion commands instead. QUIT and the runtime errors unwind to here, so the tables are
// closed and the terminal is restored on every way out.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "app/cli.h"
#include "app/commands/commands.h"
#include "app/module_table.h"
#include "register/register.h"
#include "runtime/core/codepage.h"
#include "runtime/console/curses_terminal.h"
#include "runtime/runtime.h"
#include "modules/names.h"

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

// The rows of the last screen down to the last one that holds text, as the terminal would show
// them: the program's last message ("Please Restart.") stays readable after the terminal is
// restored, as it would on a console that keeps its screen.
std::string lastScreenText(const zx::Screen& screen, bool utf8) {
  std::string text, pendingRows;
  for (int r = 0; r < zx::Screen::kRows; ++r) {
    std::string row = screen.rowText(r);
    row.erase(row.find_last_not_of(' ') + 1);
    std::string line;
    if (utf8)
      line = zx::cp437ToUtf8(row, zx::ControlBytes::kShown);
    else
      for (unsigned char ch : row) line += zx::cp437ToAscii(ch);
    pendingRows += line + "\n";
    if (!row.empty()) text += pendingRows, pendingRows.clear();
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // With arguments: a companion command, without the console.
  if (argc > 1) {
    signal(SIGXFSZ, SIG_IGN);
    const zx::RuntimeOptions options = zx::RuntimeOptions::fromEnvironment(programPath(argv[0]));
    zx::cli::setErrorText(options.errorText);
    zx::cli::setDataFolder(options.dataFolder);
    return zx::cmd::dispatch(argc, argv);
  }
  // A full disk or file size limit is an error the runtime reports, not a kill; so is a
  // spooler that went away.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);

  std::optional<std::string> lastWords;  // printed once the terminal is restored
  std::string lastScreen;                // likewise, after a QUIT
  int status = 0;
  const std::filesystem::path errorText =
      zx::RuntimeOptions::fromEnvironment(programPath(argv[0])).errorText;
  try {
    zx::CursesTerminal terminal;
    zx::Runtime rt(terminal, zx::RuntimeOptions::fromEnvironment(programPath(argv[0])));
    zx::registerModules(rt.modules);
    zx::reg::useProgramFiles(rt.tables, rt.options.dataFolder);
    try {
      zx::DO(rt, zx::ModuleName::ZORBIX3);
    } catch (const zx::Quit& q) {
      status = q.status;
      if (status == 0) lastScreen = lastScreenText(rt.console.screen(), terminal.utf8());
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
  } catch (const zx::RuntimeError& e) {
    // Before the screen ran (no terminal): the error as the screen would show it, on one line.
    status = 1;
    const std::string text = zx::errorMessage(errorText.string(), e.number());
    lastWords = "ERROR " + zx::threeDigits(e.number()) + (text.empty() ? "" : " " + text) +
                " ---> " + e.name();
  } catch (const std::exception& e) {
    status = 1;
    lastWords = e.what();
  }
  if (!lastScreen.empty()) std::fputs(lastScreen.c_str(), stdout);
  if (lastWords) std::fprintf(stderr, "zorbix: %s\n", lastWords->c_str());
  return status;
}
