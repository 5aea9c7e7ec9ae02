// The one switch over the fast paths: each is an optimisation only, and the general path it
// stands in for gives the same answer, so turning it off or narrowing it changes no result
// (the tests run under each setting to hold them to that). The setting is the environment's
// ZORBIX_FAST_PATHS when set, else the build's (CMake's ZX_FAST_PATHS), read once:
//   off     every fast path replaced by its general path: the stored numbers read by the
//           general reader, no vector lanes, no special shapes of a pass, no staged runs of
//           records, no copied digits in a report, the general sort for every index build
//   avx2    every fast path, the vector lanes at most 256 bits wide
//   avx512  every fast path, the widest vector lanes the machine has
#pragma once

#include <optional>
#include <string_view>

namespace zx {

enum class FastPaths { kOff, kAvx2, kAvx512 };

// The setting named by `text` (off, avx2, avx512); nullopt for any other text.
std::optional<FastPaths> parseFastPaths(std::string_view text);

// This process's setting.
FastPaths fastPaths();
inline bool fastPathsOn() {
  return fastPaths() != FastPaths::kOff;
}

}  // namespace zx
