#!/usr/bin/env bash
# Builds ZORBIX and starts it on a ready data folder (run/), which is drive C.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"
echo "Building ZORBIX in build/ (the first build takes a minute or more)..."
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The build's progress on one line on a terminal (one line per step otherwise); the compiler's
# messages, on standard error, pass as they are.
cmake --build "$top/build" -j"$(nproc)" --target zorbix zx_data mksample |
  while IFS= read -r line; do
    case $line in
      "["*"%]"*)
        if [ -t 1 ]; then printf '\r\033[K%s' "${line:0:79}"; else echo "$line"; fi ;;
    esac
  done
[ -t 1 ] && printf '\r\033[K'
echo "Built: build/zorbix"
data="$top/run"
mkdir -p "$data"
# The template and the report form are put there once; a report form the user changed stays.
for f in CHKSHELL.DBF CCHRPORT.FRM; do
  [ -e "$data/$f" ] || cp "$top/build/data/$f" "$data/"
done
# The sample register is made once; a register of the user's is never overwritten.
[ -e "$data/SAMPLE.DBF" ] || "$top/build/mksample" "$data/SAMPLE.DBF"
export ZORBIX_PRINTER="${ZORBIX_PRINTER:-$data/PRINTER.TXT}"
cd "$data"
exec "$top/build/zorbix"
