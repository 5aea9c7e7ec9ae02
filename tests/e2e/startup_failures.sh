# The ways start-up ends the program: a register named wrongly twice ("Please Restart.", status
# 0), a drive answer that names no drive (the runtime's error display, status 1), and no
# terminal at all (the runtime's error on standard error, status 1).
source "$(dirname "$0")/lib.sh"
zx_needs zorbix

data="$ZX_TMP/data"
zx_data_folder "$data"

# Runs the program in pane NAME; its exit status goes to $ZX_TMP/NAME.exit.
start() {
  zx_tmux_start "$1" 80 25 sh -c \
    "cd '$data' && env -u ZORBIX_DRIVE_Q '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/$1.exit'; sleep 60"
}
expect_exit() {
  local tries=100
  while [ ! -s "$ZX_TMP/$1.exit" ] && ((tries-- > 0)); do sleep 0.1; done
  [ "$(cat "$ZX_TMP/$1.exit" 2>/dev/null)" = "EXIT=$2" ] ||
    fail "$1: expected EXIT=$2, got $(cat "$ZX_TMP/$1.exit" 2>/dev/null)"
}

# --- wrong twice ---------------------------------------------------------------------------
start wrong
zx_wait_for wrong "Press any key to continue..."
zx_send wrong Enter
zx_wait_for wrong "{<RETURN> for listing }"
zx_send wrong "nosuch" Enter
zx_wait_for wrong "SORRY.  That File Does Not Exist.  Please Refer to the Files Directory..."
zx_wait_for wrong "Drive for Check data file listing"
zx_send wrong Enter
zx_wait_for wrong "Enter Check database name ('b:dfile') :"
zx_send wrong "nosuch.dbf" Enter
expect_exit wrong 0
# The last message stays readable once the terminal is restored.
zx_wait_for wrong "SORRY.  That File Does Not Exist.  Please Restart."
zx_tmux_end wrong

# --- a drive with no directory ---------------------------------------------------------------
start drive
zx_wait_for drive "Press any key to continue..."
zx_send drive Enter
zx_wait_for drive "{<RETURN> for listing }"
zx_send drive Enter
zx_wait_for drive "Drive for Check data file listing"
zx_send drive "q" Enter
zx_wait_for drive "ERROR 029"
zx_send drive Enter
expect_exit drive 1
zx_tmux_end drive
# --- no terminal at all ----------------------------------------------------------------------
# Without a controlling terminal and with standard input a file: the runtime's error, status 1.
status=0
setsid -w env TERM=zx-no-such-terminal "$ZORBIX" </dev/null >/dev/null 2>"$ZX_TMP/noterm.err" ||
  status=$?
[ "$status" = 1 ] || fail "no terminal: expected status 1, got $status"
grep -q "^zorbix: ERROR 064 No terminal to run on (check TERM) ---> " "$ZX_TMP/noterm.err" ||
  fail "no terminal: $(cat "$ZX_TMP/noterm.err")"
# --- a terminal that cannot address the cursor ------------------------------------------------
# TERM=dumb (an editor's shell buffer): the program ends at once with the same error, rather
# than take keys on a screen it cannot draw.
# (tmux sets TERM in the pane: the command sets it itself.)
zx_tmux_start dumb 80 25 sh -c \
  "cd '$data' && TERM=dumb '$ZORBIX' 2>'$ZX_TMP/dumb.err'; echo EXIT=\$? > '$ZX_TMP/dumb.exit'; sleep 60"
expect_exit dumb 1
grep -q "^zorbix: ERROR 064 No terminal to run on (check TERM) ---> TERM=dumb" "$ZX_TMP/dumb.err" ||
  fail "dumb terminal: $(cat "$ZX_TMP/dumb.err")"
zx_tmux_end dumb
echo "startup_failures: ok"
