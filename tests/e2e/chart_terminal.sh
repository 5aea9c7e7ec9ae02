# zorbix chart in an 80-column terminal: each spending row's eighth blocks are its cents
# against the widest, which fills exactly the columns left beside the label and the amounts;
# colours on the terminal, keys told apart by letter under NO_COLOR, only ASCII under LANG=C.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix mksample
export LC_ALL=C.UTF-8

"$BUILD_DIR/mksample" "$ZX_TMP/SAMPLE.DBF" >/dev/null || fail "no sample register"

# The chart in a pane of its own, waited for until the command has ended with status 0; the
# shell then waits for a line, so the pane stays while it is read.
chart() {
  local name=$1 env=$2
  zx_tmux_start "$name" 80 25 sh -c \
    "cd '$ZX_TMP' && $env '$ZORBIX' chart SAMPLE.DBF; echo \"[status \$?]\"; read line"
  zx_wait_for "$name" "[status 0]"
}

# The eighths a bar holds: a full block 8, a partial one its eighths, a key's letter a full cell.
eighths() {
  local bar=$1 n=0 k=1 p kept
  kept=${bar//[^█A-Z\$+]/}
  n=$((${#kept} * 8))
  for p in ▏ ▎ ▍ ▌ ▋ ▊ ▉; do
    kept=${bar//[^$p]/}
    n=$((n + ${#kept} * k))
    k=$((k + 1))
  done
  echo "$n"
}

# The spending rows: each one's eighths against its total, and the widest filling the width.
check_rows() {
  local name=$1 text rows most=0 widest=0 line amount cents
  text=$(zx_capture "$name")
  rows=$(sed -n '/^keys:/,/^deposits$/p' <<<"$text" | grep -E '^[0-9]{2}/[0-9]{2} ')
  [ -n "$rows" ] || fail "$name: no spending rows"
  while IFS= read -r line; do
    amount=${line##* }
    cents=${amount/./}
    ((10#$cents > most)) && most=$((10#$cents))
    ((${#amount} > widest)) && widest=${#amount}
  done <<<"$rows"
  local width=$((80 - 6 - 1 - widest)) bar want got
  while IFS= read -r line; do
    amount=${line##* }
    cents=$((10#${amount/./}))
    bar=${line:6:width}
    want=$(((2 * cents * 8 * width + most) / (2 * most)))
    got=$(eighths "$bar")
    [ "$got" = "$want" ] || fail "$name: row '${line}' holds $got eighths, its cents make $want"
    [ "${line:6+width:1}" = " " ] || fail "$name: the bar of '${line}' runs past $width cells"
  done <<<"$rows"
  grep -qE "^[0-9/]{5} [^ ]{$width} +[0-9.]+\$" <<<"$rows" || fail "$name: no bar fills $width cells"
}

chart colour ""
check_rows colour
zx_capture colour -e | grep -qE $'\e\\[(3[1-7]|9[0-7])m' || fail "colour: no key colours"
zx_capture colour | grep -qE '^[0-9/]{5} [A-Z]' && fail "colour: letters where colours tell the keys apart"
zx_tmux_end colour
echo "colours: ok"

chart nocolour "NO_COLOR=1"
check_rows nocolour
zx_capture nocolour -e | grep -qE $'\e\\[(3[0-8]|9[0-7])m' && fail "NO_COLOR: colour escapes"
zx_capture nocolour | grep -qE '^10/26 A█+X█+F█+P' || fail "NO_COLOR: the keys are not told apart by letter"
zx_tmux_end nocolour
echo "NO_COLOR: ok"

ZX_LANG=C chart ascii "NO_COLOR=1"
text=$(zx_capture ascii)
LC_ALL=C grep -q '[^[:print:][:space:]]' <<<"$text" && fail "LANG=C: bytes that are not ASCII"
grep -qE '^10/26 A#+X#+F#+P#+' <<<"$text" || fail "LANG=C: no '#' bars with key letters"
zx_tmux_end ascii
echo "LANG=C: ok"
echo "PASS"
