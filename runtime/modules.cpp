/*
 * Keeps procedures in an ordered map under upper-cased names, so adding, finding and running
 * ignore letter case; adding a name again replaces its module.
 */
#include "runtime/modules.h"

#include "runtime/core/errors.h"
#include "runtime/core/value.h"

namespace zx {

void Modules::add(std::string_view name, Module module) {
  table_[upper(name)] = std::move(module);
}

bool Modules::has(std::string_view name) const {
  return table_.find(upper(name)) != table_.end();
}

void Modules::run(std::string_view name, Runtime& rt) const {
  auto it = table_.find(upper(name));
  if (it == table_.end()) throw RuntimeError(kFileNotFound, upper(name));
  it->second(rt);
}

}  // namespace zx
