#include "runtime/runtime.h"

#include <cstdlib>

namespace zx {

RuntimeOptions RuntimeOptions::fromEnvironment(const std::filesystem::path& programPath) {
  RuntimeOptions o;
  o.drives = Drives::fromEnvironment();
  if (const char* p = std::getenv("ZORBIX_PRINTER")) o.printer = p;
  if (const char* p = std::getenv("ZORBIX_PRINTER_CHARSET")) o.printerCharset = p;
  // Beside the program (the build folder), else in the data folder of an installed program
  // (<prefix>/share/zorbix beside <prefix>/bin).
  const std::filesystem::path dir = programPath.parent_path();
  o.errorText = dir / "ERROR.TXT";
  std::error_code ec;
  const std::filesystem::path installed = dir.parent_path() / "share" / "zorbix" / "ERROR.TXT";
  if (!std::filesystem::exists(o.errorText, ec) && std::filesystem::exists(installed, ec))
    o.errorText = installed;
  return o;
}

Runtime::Runtime(Terminal& terminal, RuntimeOptions opts)
    : options(std::move(opts)),
      drives(options.drives),
      printer(options.printer, options.printerCharset),
      console(terminal, printer),
      tables(drives, PollHook::of(console)),
      listing(tables, console) {}

void Runtime::DO(std::string_view name) {
  struct DropGets {
    Console& c;
    ~DropGets() { c.dropGets(); }
  } dropGets{console};
  modules.run(name, *this);
}

void Runtime::QUIT() {
  tables.close();
  try {
    console.setPrint(false);  // ends a spooler job
  } catch (const RuntimeError&) {
  }
  throw Quit{0};
}

}  // namespace zx
