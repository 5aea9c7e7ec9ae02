/*
 * Settles the program's paths and printer from its environment, then builds the parts a module
 * works with around one shared console. Modules run through DO, and QUIT leaves by throwing Quit.
 */
#include "runtime/runtime.h"

#include <cstdlib>

namespace zx {

RuntimeOptions RuntimeOptions::fromEnvironment(const std::filesystem::path& programPath) {
  RuntimeOptions o;
  o.drives = Drives::fromEnvironment();
  if (const char* p = std::getenv("ZORBIX_PRINTER")) o.printer = p;
  if (const char* p = std::getenv("ZORBIX_PRINTER_CHARSET")) o.printerCharset = p;
  const std::filesystem::path dir = programPath.parent_path();
  // With this error code passed in, a folder that cannot be examined counts as absent instead of
  // throwing.
  std::error_code ec;
  for (const std::filesystem::path& folder :
       {dir / "data", dir.parent_path() / "share" / "zorbix", std::filesystem::path(ZX_DATADIR)})
    if (std::filesystem::is_directory(folder, ec)) {
      o.dataFolder = folder;
      break;
    }
  o.errorText = dir / "ERROR.TXT";
  if (!std::filesystem::exists(o.errorText, ec) && !o.dataFolder.empty())
    o.errorText = o.dataFolder / "ERROR.TXT";
  return o;
}

// Members are built in declaration order: drives and printer read the options member, already
// filled from opts.
Runtime::Runtime(Terminal& terminal, RuntimeOptions opts)
    : options(std::move(opts)),
      drives(options.drives),
      printer(options.printer, options.printerCharset),
      console(terminal, printer),
      tables(drives, PollHook::of(console)),
      listing(tables, console) {}

void Runtime::DO(std::string_view name) {
  // A destructor drops the GETs even when the module leaves by an exception, such as Quit.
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
