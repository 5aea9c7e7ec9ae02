#!/usr/bin/env bash
# Builds the benches (RelWithDebInfo, in build/) and runs every one at 10^6 records, then prints
# each path's median ratio to one plain read of the register, its range over the rounds, and
# its goal. ZX_BENCH_ROUNDS sets the rounds of every bench; ZX_BENCH_RECORDS the size.
# Takes a few minutes; the figures are only as steady as the machine's load.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build"
n="${ZX_BENCH_RECORDS:-1000000}"
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZX_BENCH=ON >/dev/null
cmake --build "$dir" -j8 --target zorbix zx_data bench_program bench_tables bench_report \
  bench_startup bench_commands >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
export ZX_BENCH_FROM="$n"
for b in "bench_program $n" "bench_tables $n 0" "bench_report $n" "bench_startup $n" \
  "bench_commands $n"; do
  echo "== $b" >&2
  # shellcheck disable=SC2086
  "$dir"/bench/$b | tee -a "$out" >&2
done
# The goals, as ratios to one plain read at 10^6 records (help: milliseconds).
awk -v n="$n" -F' *[|] *' '
  BEGIN {
    goal["program: balance inquiry"] = "3x"
    goal["tables: SUM AMT FOR !CAN .AND. NO > 0"] = "1.5x"
    goal["tables: SUM AMT FOR NO > 0, field tests"] = "1.5x"
    goal["program: report to a printer file"] = "40x"
    goal["tables: INDEX ON NO"] = "12x"
    goal["tables: INDEX ON MEMO"] = "12x"
    goal["command: export --format csv"] = "15x"
    goal["command: export --format qif"] = "15x"
    goal["command: export --format ledger"] = "15x"
    goal["command: numbers"] = "15x"
    goal["command: chart --format csv"] = "12x"
    goal["command: chart --format svg"] = "12x"
    goal["command: verify (both index files)"] = "20x"
    goal["command: statement"] = "30x"
    goal["command: forecast"] = "15x"
    goal["start: help"] = "2 ms"
    printf "%-40s %12s %20s %8s\n", "path (" n " records)", "median", "range", "goal"
  }
  /^(program|tables|listing|start|command):.*[|]/ {
    name = $1; sub(/ \(.*items\)$/, "", name)
    g = (name in goal) ? goal[name] : "-"
    ms = g ~ /ms/
    printf "%-40s %12s %20s %8s\n", $1, ms ? $3 : $4, ms ? $6 : $5, g
  }' "$out"
