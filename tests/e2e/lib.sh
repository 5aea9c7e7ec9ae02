# Helpers for the end-to-end tests: the program runs in a tmux pane of a private tmux server,
# the test sends keys and reads the pane's text (and colours).
#
#   source "$(dirname "$0")/lib.sh"       # the start of every script, run as SCRIPT BUILD SOURCE:
#                                         # set -u, BUILD_DIR (absolute) and SOURCE_DIR from $1 $2,
#                                         # ZORBIX, ZXCHECK, a temporary ZX_TMP removed at exit
#   zx_needs PROGRAM...                   # each program of the build (zorbix, mksample, ...) built
#   zx_data_folder DIR                    # DIR made, holding the build's template CHKSHELL.DBF
#   zx_skip_part "what" "why"             # a part that cannot run here: the script ends as a
#                                         # skip (status 77) once the rest has passed
#   zx_tmux_start NAME COLS ROWS CMD...   # CMD runs through sh -c in the pane
#   zx_send NAME KEYS...                  # tmux send-keys: "text", Enter, Escape, Up, C-w ...
#   zx_wait_for NAME "text" [seconds]     # waits until the pane shows text (default 10 s)
#   zx_wait_until SECONDS CMD...          # waits until CMD succeeds; status 1 if it never does
#   zx_capture NAME [-e]                  # the pane's text (-e: with colour escapes)
#   zx_to_menu NAME REGISTER [seconds]    # the program from its notice to the main menu
#   zx_quit NAME FILE                     # choice 0 at the menu; FILE must come to say EXIT=0
#   zx_tmux_end NAME
#   fail "message"                        # prints the message and the panes, exits 1

set -u
BUILD_DIR=$(cd "${BUILD_DIR:-${1:-}}" && pwd) || { echo "FAIL: no build folder" >&2; exit 1; }
SOURCE_DIR=${SOURCE_DIR:-${2:-}}
ZORBIX="$BUILD_DIR/zorbix"
ZXCHECK="$BUILD_DIR/zxcheck"
ZX_SKIPPED=""
ZX_TMUX_SOCKET="zx-e2e-$$"
ZX_TMUX_SESSIONS=""

zx_tmux() { tmux -L "$ZX_TMUX_SOCKET" -f /dev/null "$@"; }

# Each test gets a temporary directory in ZX_TMP, removed at exit with the tmux server.
ZX_TMP=$(mktemp -d "${TMPDIR:-/tmp}/zx-e2e-XXXXXX")
zx_cleanup() {
  local status=$?
  zx_tmux kill-server 2>/dev/null || true
  rm -rf "$ZX_TMP"
  # Parts skipped and nothing failed: a skip, never a pass.
  if [ "$status" -eq 0 ] && [ -n "$ZX_SKIPPED" ]; then
    printf 'skipped:%s\n' "$ZX_SKIPPED"
    exit 77
  fi
  exit "$status"
}
trap zx_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for s in $ZX_TMUX_SESSIONS; do
    echo "---- pane $s ----" >&2
    zx_tmux capture-pane -p -t "$s" >&2 2>/dev/null || true
  done
  exit 1
}

zx_needs() {
  local p
  for p in "$@"; do [ -x "$BUILD_DIR/$p" ] || fail "$p is not built"; done
}

zx_data_folder() {
  mkdir -p "$1"
  cp "$BUILD_DIR/data/CHKSHELL.DBF" "$1/" || fail "no template in $BUILD_DIR/data"
}

zx_skip_part() {
  echo "$1: skipped ($2)"
  ZX_SKIPPED="$ZX_SKIPPED $1 ($2);"
}

zx_tmux_start() {
  local name=$1 cols=$2 rows=$3
  shift 3
  command -v tmux >/dev/null || fail "tmux is not installed"
  local cmd
  printf -v cmd '%q ' "$@"
  zx_tmux new-session -d -s "$name" -x "$cols" -y "$rows" \
    -e LANG="${ZX_LANG:-C.UTF-8}" -e LC_ALL="${ZX_LANG:-C.UTF-8}" -e TERM="${ZX_TERM:-tmux-256color}" \
    "$cmd" || fail "tmux could not start $name"
  zx_tmux set-option -t "$name" remain-on-exit on >/dev/null
  ZX_TMUX_SESSIONS="$ZX_TMUX_SESSIONS $name"
}

zx_send() {
  local name=$1
  shift
  zx_tmux send-keys -t "$name" "$@" || fail "cannot send keys to $name"
}

zx_capture() {
  local name=$1
  shift
  zx_tmux capture-pane -p -t "$name" "$@"
}

zx_wait_for() {
  local name=$1 text=$2 seconds=${3:-10}
  local tries=$((seconds * 10))
  while ((tries-- > 0)); do
    if zx_capture "$name" | grep -qF -- "$text"; then return 0; fi
    sleep 0.1
  done
  fail "pane $name did not show \"$text\" within ${seconds}s"
}

# A condition polled instead of a fixed sleep: a screen compared at once after a sleep is a
# race with the program, a condition waited on is not.
zx_wait_until() {
  local seconds=$1
  shift
  local tries=$((seconds * 10))
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# Whether the program in the pane has ended, and its status ("" while it runs).
zx_exit_status() {
  zx_tmux display-message -p -t "$1" '#{?pane_dead,#{pane_dead_status},}'
}

zx_wait_exit() {
  local name=$1 seconds=${2:-10}
  local tries=$((seconds * 10)) st
  while ((tries-- > 0)); do
    st=$(zx_exit_status "$name")
    if [ -n "$st" ]; then
      echo "$st"
      return 0
    fi
    sleep 0.1
  done
  fail "the program in $name did not end within ${seconds}s"
}

# Choice 0 at the main menu: the program ends, and the pane's shell writes EXIT=0 into FILE.
zx_quit() {
  local name=$1 file=$2
  zx_send "$name" "0"
  zx_wait_until 10 test -s "$file" || fail "the program in $name did not end"
  [ "$(cat "$file")" = "EXIT=0" ] || fail "quit did not end with status 0: $(cat "$file")"
  zx_tmux_end "$name"
}

zx_tmux_end() {
  zx_tmux kill-session -t "$1" 2>/dev/null || true
}

# The start-up every session goes through: a key at the notice, REGISTER named at the first
# question, Enter at the command-file drive question, then the main menu (each waited for).
zx_to_menu() {
  local name=$1 register=$2 seconds=${3:-10}
  zx_wait_for "$name" "Press any key to continue..." "$seconds"
  zx_send "$name" Enter
  zx_wait_for "$name" "Enter Check database name ('b:dfile')  {<RETURN> for listing } :" "$seconds"
  zx_send "$name" -l "$register"
  zx_send "$name" Enter
  zx_wait_for "$name" "Disk drive containing command files ('A', 'B', 'C', etc.) ? :" "$seconds"
  zx_send "$name" Enter
  zx_wait_for "$name" "ENTER DESIRED ACTION" "$seconds"
}
