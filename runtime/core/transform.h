// TRANSFORM: a value shown through a picture ("@!", "@Z", "999,999.99", "!!XX" ...).
#pragma once

#include <optional>
#include <string>

#include "runtime/core/value.h"

namespace zx {

// The text of `v` through `picture`; nullopt for the one number that has no magnitude in
// 64 bits.
std::optional<std::string> transform(const Value& v, const std::string& picture);

// The text of a value without a picture: the number's display form, T or F, mm/dd/yy.
std::string valueText(const Value& v);

}  // namespace zx
