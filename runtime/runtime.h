// Everything a module talks to: the tables, the console, the listings written through it, the
// module table and the public DBF.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "runtime/console/console.h"
#include "runtime/tables/drives.h"
#include "runtime/core/errors.h"
#include "runtime/report/listing.h"
#include "runtime/modules.h"
#include "runtime/console/printer.h"
#include "runtime/tables/tables.h"
#include "runtime/console/terminal.h"

namespace zx {

struct RuntimeOptions {
  std::map<char, std::filesystem::path> drives;  // letter -> directory
  std::string printer;                           // ZORBIX_PRINTER
  std::string printerCharset;                    // ZORBIX_PRINTER_CHARSET
  std::filesystem::path errorText;               // ERROR.TXT
  std::filesystem::path dataFolder;              // the program's data files; empty: none
  // From the environment. The data folder of the program at `programPath`: data/ beside it
  // (the build folder), else ../share/zorbix (an installed program, wherever its prefix was
  // unpacked), else the folder it was built to be installed in. ERROR.TXT beside the program,
  // else in the data folder.
  static RuntimeOptions fromEnvironment(const std::filesystem::path& programPath);
};

class Runtime {
 public:
  Runtime(Terminal& terminal, RuntimeOptions options);

  // DO name. The module's pending GETs go with its variables when it returns.
  void DO(std::string_view name);
  // QUIT: closes every file and ends the program with status 0.
  [[noreturn]] void QUIT();

  RuntimeOptions options;
  Drives drives;
  Printer printer;
  Console console;
  Tables tables;  // polls the console's keyboard between the records of a pass
  Listing listing;
  Modules modules;
  // PUBLIC DBF: the register name exactly as typed; lives for the whole run.
  std::string DBF;
};

}  // namespace zx
