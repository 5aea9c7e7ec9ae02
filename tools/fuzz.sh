#!/usr/bin/env bash
# Runs every fuzz target (libFuzzer + AddressSanitizer + UndefinedBehaviorSanitizer) for the
# given number of seconds each, all at once, on a scratch copy of its corpus so the committed
# corpus stays small. A crash, leak, timeout or out-of-memory ends that target with its reproducer
# written to the work folder and this script's status 1.
#
#   bash tools/fuzz.sh [SECONDS=600] [BUILD_DIR=build-fuzz] [TARGET...]
#
# Needs clang++ (without it: status 77, nothing run). The targets are built with the asserts on.
# The findings stay in BUILD_DIR/fuzz-work/<target>/ (crash-*, leak-*, timeout-*);
# copy a minimised one into fuzz/corpus/<name>/ and the ordinary test run replays it for ever.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${2:-$top/build-fuzz}
shift 2 2>/dev/null || shift $#
case "$build" in /*) ;; *) build="$top/$build" ;; esac

if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ not found, fuzz targets not run" >&2
  exit 77
fi
cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DZX_FUZZ=ON -DBUILD_TESTING=OFF \
  -DZX_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" \
  >/dev/null || exit 1

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in "$top"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j8 --target "${targets[@]}" >/dev/null || exit 1

work="$build/fuzz-work"
pids=()
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  dir="$work/$t"
  rm -rf "$dir"
  mkdir -p "$dir/corpus"
  [ -d "$top/fuzz/corpus/$name" ] && cp -r "$top/fuzz/corpus/$name/." "$dir/corpus/"
  dict=()
  [ -f "$top/fuzz/$name.dict" ] && dict=(-dict="$top/fuzz/$name.dict")
  (cd "$dir" && "$build/fuzz/$t" corpus "${dict[@]}" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$dir/" \
    >"$dir/log" 2>&1) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}"
  rc=$?
  log="$work/$t/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    printf '%-12s ok      %12s executions in %ss  (%s)\n' "$t" "${runs:-?}" "$seconds" "$cov"
  else
    printf '%-12s FAILED  status %d after %s executions, see %s\n' "$t" $rc "${runs:-?}" "$log"
    grep -m3 -E 'ERROR:|SUMMARY:|Test unit written' "$log" | sed 's/^/    /'
    status=1
  fi
done
exit $status
