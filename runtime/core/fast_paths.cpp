/*
 * Settles one process-wide setting from the environment's text, or from the build's default when
 * that text is absent, empty or unknown.
 */
#include "runtime/core/fast_paths.h"

#include <cstdio>
#include <cstdlib>

#ifndef ZX_FAST_PATHS_DEFAULT
#define ZX_FAST_PATHS_DEFAULT "avx512"
#endif

namespace zx {

std::optional<FastPaths> parseFastPaths(std::string_view text) {
  // The match is exact: "AVX2" or "off " gives nullopt.
  if (text == "off") return FastPaths::kOff;
  if (text == "avx2") return FastPaths::kAvx2;
  if (text == "avx512") return FastPaths::kAvx512;
  return std::nullopt;
}

namespace {

FastPaths readSetting() {
  const FastPaths built = parseFastPaths(ZX_FAST_PATHS_DEFAULT).value_or(FastPaths::kAvx512);
  const char* env = std::getenv("ZORBIX_FAST_PATHS");
  if (env == nullptr || *env == '\0') return built;
  if (const auto asked = parseFastPaths(env)) return *asked;
  std::fprintf(stderr,
               "zorbix: ZORBIX_FAST_PATHS=%s is not off, avx2 or avx512; the build's %s taken\n",
               env, ZX_FAST_PATHS_DEFAULT);
  return built;
}

}  // namespace

FastPaths fastPaths() {
  // Initialised once even when threads race here, so the message for an unknown text appears at
  // most once.
  static const FastPaths setting = readSetting();
  return setting;
}

}  // namespace zx
