// What a test of the runtime's failures asks: the number of the runtime error an operation
// ends with.
#pragma once

#include "runtime/core/errors.h"

namespace zx {

// The number of the runtime error `op` ends with; 0 when it ends normally.
template <class Op>
int errorOf(Op&& op) {
  try {
    op();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace zx
