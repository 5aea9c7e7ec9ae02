#!/usr/bin/env bash
# Runs clang-tidy (the checks of the root .clang-tidy) over every source the build compiles.
# Exit status 1 when it reports anything.
#
#   bash tools/tidy.sh [BUILD_DIR=build-tidy]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-tidy}
command -v clang-tidy >/dev/null || { echo "tidy.sh: clang-tidy not found" >&2; exit 1; }
cmake -S "$top" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DZX_BENCH=OFF >/dev/null
cd "$top"
mapfile -t files < <(git ls-files '*.cpp' | grep -v '^fuzz/')
out=$(printf '%s\n' "${files[@]}" |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet 2>/dev/null | grep -E 'warning:|error:' || true)
if [ -n "$out" ]; then
  echo "$out" | sort -u
  exit 1
fi
echo "tidy.sh: clean"
