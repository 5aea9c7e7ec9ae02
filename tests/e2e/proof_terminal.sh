# The terminal under stress, on the real program: resized during a screen (bigger, smaller
# than 80 x 25, back), SIGTERM / SIGHUP / SIGINT while a form is read, a non-UTF-8 locale, a
# terminal without colours. The screen is redrawn right, no key is lost, the terminal is
# restored (the shell prompt back, echo and canonical input on), the register intact.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix mksample

data="$ZX_TMP/data"
zx_data_folder "$data"
"$BUILD_DIR/mksample" "$data/CHECKS.DBF" || fail "mksample failed"
cp "$data/CHECKS.DBF" "$ZX_TMP/before.DBF"

to_menu() { zx_to_menu "$1" checks; }

# Row r (1-based) of the pane.
row() { zx_capture "$1" | sed -n "$2p"; }

# --- resizing while the menu waits ---------------------------------------------------------
zx_tmux_start rz 80 25 sh -c "cd '$data' && '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/rz.exit'; sleep 60"
to_menu rz
menu=$(zx_capture rz)
zx_tmux resize-window -t rz -x 100 -y 30
# Bigger: the same 80 x 25 screen at the top left, nothing to the right or below.
redrawn_at_100x30() {
  [ "$(zx_tmux display-message -p -t rz '#{pane_width}x#{pane_height}')" = 100x30 ] &&
    [ "$(zx_capture rz | head -25)" = "$menu" ] &&
    [ -z "$(zx_capture rz | sed -n '26,30p' | tr -d ' ')" ]
}
zx_wait_until 5 redrawn_at_100x30 || fail "the menu is not redrawn the same at 100 x 30"
zx_tmux resize-window -t rz -x 70 -y 20
zx_wait_for rz "Please enlarge the terminal to 80 x 25"
# A key typed while the terminal is too small is kept for when it is big enough again.
zx_send rz "5"
sleep 0.3
zx_tmux resize-window -t rz -x 80 -y 25
zx_wait_for rz "BANK STATEMENT RECONCILIATION/BALANCE ROUTINE" 5
zx_capture rz | grep -qF "Please enlarge" && fail "the enlarge request stays after the resize back"
zx_send rz Escape
zx_wait_for rz "Terminate"
zx_send rz "y"
for _ in $(seq 50); do [ -s "$ZX_TMP/rz.exit" ] && break; sleep 0.1; done
[ "$(cat "$ZX_TMP/rz.exit" 2>/dev/null)" = "EXIT=0" ] || fail "not status 0 after Y to Terminate"
zx_tmux_end rz
echo "resize: ok"

# --- resizing while a form is read: what was typed stays, the rest goes on after it -------
zx_tmux_start rr 80 25 sh -c "cd '$data' && '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/rr.exit'; sleep 60"
to_menu rr
zx_send rr "1"
zx_wait_for rr "Enter <0> to EXIT"
zx_send rr "901" Enter
zx_wait_for rr "Enter <RETURN>"
zx_send rr "030426" "half"
zx_wait_for rr "PAY TO  half"
form=$(zx_capture rr)
zx_tmux resize-window -t rr -x 120 -y 40
redrawn_at_120x40() {
  [ "$(zx_tmux display-message -p -t rr '#{pane_width}x#{pane_height}')" = 120x40 ] &&
    [ "$(zx_capture rr | head -25)" = "$form" ]
}
zx_wait_until 5 redrawn_at_120x40 || fail "the form is not redrawn the same at 120 x 40"
zx_tmux resize-window -t rr -x 60 -y 15
zx_wait_for rr "Please enlarge the terminal"
zx_send rr " way"  # typed while too small: kept
zx_tmux resize-window -t rr -x 80 -y 25
zx_wait_for rr "PAY TO  half way" 5
zx_send rr Enter "3.5" Enter "h" NPage
zx_wait_for rr " CHECK NO.     902 "
zx_send rr "0" Enter
zx_wait_for rr "ENTER DESIRED ACTION"
zx_send rr "0"
for _ in $(seq 50); do [ -s "$ZX_TMP/rr.exit" ] && break; sleep 0.1; done
zx_tmux_end rr
"$BUILD_DIR/zxcheck" --dump "$data/CHECKS.DBF" | tail -1 | grep -qF "   901HALF WAY" ||
  fail "the check typed across the resizes is not stored whole"
cp "$data/CHECKS.DBF" "$ZX_TMP/before.DBF"
echo "resize during READ: ok"

# --- an ending signal during READ: the terminal restored, the register intact --------------
# A crash signal too: the terminal restored before the program dies of it.
for sig in TERM HUP INT SEGV; do
  s=sg$sig
  zx_tmux_start "$s" 80 25 bash --norc --noprofile -i
  zx_send "$s" "PS1='READY> '; cd '$data'" Enter
  zx_wait_for "$s" "READY>"
  zx_send "$s" "'$ZORBIX'; echo \"END-\"\$?" Enter
  to_menu "$s"
  zx_send "$s" "1"
  zx_wait_for "$s" "Enter <0> to EXIT"
  zx_send "$s" "777" Enter
  zx_wait_for "$s" "Enter <RETURN>"
  zx_send "$s" "0101"  # half a date typed: the form is being read
  zx_wait_for "$s" "DATE  01/01/"
  pid=$(pgrep -P "$(zx_tmux display-message -p -t "$s" '#{pane_pid}')" | head -1)
  [ -n "$pid" ] || fail "no program to signal in $s"
  kill -"$sig" "$pid"
  if [ $sig = SEGV ]; then
    # Killed by the signal (139), or ended by the sanitizer's report of it (1).
    for _ in $(seq 100); do zx_capture "$s" | grep -qE '^END-(1|139)$' && break; sleep 0.1; done
    zx_capture "$s" | grep -qE '^END-(1|139)$' || fail "SIGSEGV: the program did not die of it"
  else
    zx_wait_for "$s" "END-1" 10  # the status of a runtime that was asked to end
  fi
  # The markers are put together by printf, so only the output shows them, never the typed
  # command; the last one proves the modes have been printed.
  zx_send "$s" "clear; printf 'MO%s ' DES:; stty -a | tr ' ;' '\n\n' | grep -E '^-?(echo|icanon|isig)\$' | tr '\n' ' '; printf 'DO%s\n' NE" Enter
  zx_wait_for "$s" "DONE"
  modes=$(zx_capture "$s" | grep -F "MODES: " | tail -1)
  for m in echo icanon isig; do
    echo " $modes " | grep -qE "(^| )$m( |$)" || fail "after SIG$sig the terminal has '$modes'"
  done
  zx_tmux_end "$s"
  cmp -s "$data/CHECKS.DBF" "$ZX_TMP/before.DBF" || fail "the register changed after SIG$sig"
  echo "SIG$sig during READ: ok ($modes)"
done

# --- no UTF-8, no colours: ASCII boxes, a readable screen ------------------------------------
for setting in "C tmux-256color" "C.UTF-8 vt100" "C xterm-mono"; do
  set -- $setting
  s=lt$(echo "$1$2" | tr -cd 'a-zA-Z0-9')
  if ! infocmp "$2" >/dev/null 2>&1; then
    zx_skip_part "LANG=$1 TERM=$2" "no such terminal description here"
    continue
  fi
  ZX_LANG=$1 ZX_TERM=$2 zx_tmux_start "$s" 80 25 sh -c \
    "cd '$data' && '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/$s.exit'; sleep 60"
  to_menu "$s"
  screen=$(zx_capture "$s")
  echo "$screen" | grep -qF " 5 - BALANCE INQUIRY/RECONCILIATION" || fail "LANG=$1 TERM=$2: menu unreadable"
  if [ "$1" = C ]; then
    echo "$screen" | LC_ALL=C grep -q $'[\x80-\xff]' && fail "LANG=$1: bytes outside ASCII on the screen"
    echo "$screen" | grep -qE '[+=|-]{3}|[|] ' || fail "LANG=$1: no ASCII box"
  fi
  zx_send "$s" "0"
  for _ in $(seq 50); do [ -s "$ZX_TMP/$s.exit" ] && break; sleep 0.1; done
  [ "$(cat "$ZX_TMP/$s.exit" 2>/dev/null)" = "EXIT=0" ] || fail "LANG=$1 TERM=$2: not status 0"
  zx_tmux_end "$s"
  echo "LANG=$1 TERM=$2: ok"
done
echo "PASS"
