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
  // Runs the module of that name (letter case ignored). A name not in the table is the
  // runtime's error "File does not exist" with the name, as a DO of a missing program file:
  // a call that did nothing would go unseen.
  void run(std::string_view name, Runtime& rt) const;

 private:
  std::map<std::string, Module, std::less<>> table_;
};

}  // namespace zx
