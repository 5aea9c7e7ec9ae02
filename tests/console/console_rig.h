// What the console tests share: a console on the scripted terminal, and a temporary folder
// for printer files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/console/console.h"
#include "runtime/console/printer.h"

namespace zx {

namespace fs = std::filesystem;

struct Rig {
  ScriptedTerminal term;
  Printer printer;
  Console con{term, printer};
  Rig() = default;
  explicit Rig(std::string printerSetting) : printer(std::move(printerSetting)) {}
};

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string t = (fs::temp_directory_path() / "zxcon-XXXXXX").string();
    path = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace zx
