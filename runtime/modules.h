// The table of modules: DO name -> procedure. Modules take no arguments and return nothing.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace zx {

class Runtime;
using Module = std::function<void(Runtime&)>;

class Modules {
 public:
  void add(std::string_view name, Module module);
  bool has(std::string_view name) const;
  // Runs the module of that name (letter case ignored); a name not in the table returns at
  // once.
  void run(std::string_view name, Runtime& rt) const;

 private:
  std::map<std::string, Module, std::less<>> table_;
};

}  // namespace zx
