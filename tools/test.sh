#!/usr/bin/env bash
# Builds ZORBIX and runs every test. With --sanitize the build is a Debug build, with the
# asserts on, made with AddressSanitizer and UndefinedBehaviorSanitizer, in build-asan/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"
dir="$top/build"
# The tests, the benches and the fuzz targets' corpus replays (a plain configure builds the
# program and its tests only).
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DZX_WERROR=${ZX_WERROR:-OFF}" -DBUILD_TESTING=ON
  -DZX_BENCH=ON -DZX_FUZZ_TARGETS=ON)
if [ "${1:-}" = "--sanitize" ]; then
  dir="$top/build-asan"
  flags=(-DCMAKE_BUILD_TYPE=Debug "-DZX_WERROR=${ZX_WERROR:-OFF}" -DZX_SANITIZE=ON -DZX_BENCH=OFF)
fi
cmake -S "$top" -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir"
# No test is retried: a failure, however rare, is a failure.
ctest --output-on-failure -j"$(nproc)" --timeout 600
