# The console on the ncurses back end in a real terminal: colours, boxes, code page 437 text,
# a field read with a UTF-8 character typed, the terminate question, the terminal restored
# after the end, after SIGTERM and after a crash, the request to enlarge a small terminal, the ASCII fallback.
source "$(dirname "$0")/lib.sh"
zx_needs tests/termdemo

DEMO="$BUILD_DIR/tests/termdemo"

# Runs termdemo in a pane, then records its status and the terminal modes after it.
start_demo() {
  local name=$1 cols=$2 rows=$3 extra=${4:-}
  zx_tmux_start "$name" "$cols" "$rows" sh -c \
    "'$DEMO' '$ZX_TMP/$name.pid' $extra; st=\$?; stty -a > '$ZX_TMP/$name.stty'; echo \"EXIT=\$st\"; sleep 60"
}

expect_restored() {
  local name=$1 status=$2
  zx_wait_for "$name" "EXIT=$status"
  local modes
  modes=$(tr ' ;' '\n\n' < "$ZX_TMP/$name.stty")
  echo "$modes" | grep -qx icanon || fail "$name: canonical input not restored"
  echo "$modes" | grep -qx echo || fail "$name: echo not restored"
}

# --- a normal run -------------------------------------------------------------------------
start_demo demo 80 25
zx_wait_for demo "│ Name:"  # the last row drawn: the screen is complete
screen=$(zx_capture demo)
echo "$screen" | grep -qF "╔═════" || fail "double box not drawn"
echo "$screen" | grep -qF "│ Name:" || fail "single box not drawn"
echo "$screen" | grep -qF "Café αß ░█" || fail "code page 437 text not converted"
colours=$(zx_capture demo -e)
echo "$colours" | grep -qF $'\e[30m\e[47m TERMINAL DEMO ' || fail "reverse pair not black on white"
echo "$colours" | grep -qF $'\e[90m\e[47m dark grey on white ' || fail "bright black not dark grey"
echo "$colours" | grep -qF $'\e[91m\e[44m bright red on blue ' || fail "bright red on blue wrong"
echo "$colours" | grep -qF $'Name: \e[30m\e[47m          ' || fail "field not black on white"

# é is in the code page, € is not (refused); @! upper-cases letters, é to É.
zx_send demo -l "josé€x"
zx_send demo Left Left BSpace Enter
zx_wait_for demo "Hello, [JOÉX      ]"
zx_wait_for demo "Press any key to continue..."
zx_send demo Escape
zx_wait_for demo "Terminate TERMDEMO (Y/N)"
zx_send demo y
expect_restored demo 0
zx_tmux_end demo

# --- SIGTERM while a field is read --------------------------------------------------------
start_demo term 80 25
zx_wait_for term "Name:"
kill -TERM "$(cat "$ZX_TMP/term.pid")"
expect_restored term 1
zx_tmux_end term

# --- a crash signal restores the terminal too ----------------------------------------------
start_demo crash 80 25 crash
expect_restored crash 134
zx_tmux_end crash

# --- too small, then enlarged -------------------------------------------------------------
start_demo small 80 24
zx_wait_for small "Please enlarge the terminal to 80 x 25 (now 80x24)"
zx_tmux resize-window -t small -x 100 -y 30
zx_wait_for small "Name:"
zx_capture small | head -2 | tail -1 | grep -q "^          ╔" || fail "screen not at the top left"
zx_send small Enter q
expect_restored small 0
zx_tmux_end small

# --- no UTF-8: ASCII boxes ----------------------------------------------------------------
ZX_LANG=C start_demo ascii 80 25
zx_wait_for ascii "| Name:"
zx_capture ascii | grep -qF "+-----" || fail "ASCII box corners missing"
zx_send ascii Enter q
expect_restored ascii 0
zx_tmux_end ascii

echo "console_demo: ok"
