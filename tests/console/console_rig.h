// What the console tests share: a console on the scripted terminal, and a temporary folder
// for printer files.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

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
  void keys(std::initializer_list<int> ks) {
    for (int k : ks) term.press(k);
  }
};

// A key list written as text with the special keys spliced in.
inline std::vector<int> ks(std::initializer_list<std::variant<const char*, int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) {
    if (const auto* s = std::get_if<const char*>(&p))
      for (const char* c = *s; *c; ++c) out.push_back(static_cast<unsigned char>(*c));
    else
      out.push_back(std::get<int>(p));
  }
  return out;
}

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
