#!/usr/bin/env bash
# Builds ZORBIX and starts it on a ready data folder (run/), which is drive C.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$top/build" -j"$(nproc)" --target zorbix zx_data mksample >/dev/null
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
