# A new user's first run on the real program: zorbix init makes the folder, the register it made
# is opened at the first question and a check entered into it; the template opened by its name
# refuses the deposit typed into it with error 063 and its message, and stays as it was.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix

data="$ZX_TMP/checks"
"$ZORBIX" init "$data" </dev/null >/dev/null || fail "init"
cp "$data/CHKSHELL.DBF" "$ZX_TMP/template.before"

# --- the first check ---------------------------------------------------------------------------
zx_tmux_start first 80 25 sh -c "cd '$data' && '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/first'; sleep 60"
zx_to_menu first checks
zx_send first "1"
zx_wait_for first " Enter <0> to EXIT"
zx_send first Enter
zx_wait_for first "Enter <RETURN>"
zx_send first "010526" "grocer" Enter "12.50" Enter "f" NPage
zx_wait_for first " Enter <0> to EXIT"
zx_send first "0" Enter
zx_wait_for first "ENTER DESIRED ACTION"
zx_send first "0"
for _ in $(seq 50); do [ -s "$ZX_TMP/first" ] && break; sleep 0.1; done
[ "$(cat "$ZX_TMP/first" 2>/dev/null)" = "EXIT=0" ] || fail "the first session did not end with 0"
zx_tmux_end first
csv=$("$ZORBIX" export "$data/CHECKS.DBF") || fail "export"
echo "$csv" | grep -qF "1,1,2026-01-05,GROCER,F,-12.50,no" || fail "the check is not in CHECKS.DBF: $csv"

# --- the template refuses the write --------------------------------------------------------------
zx_tmux_start shell 80 25 sh -c "cd '$data' && '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/shell'; sleep 60"
zx_to_menu shell chkshell
zx_send shell "2"
zx_wait_for shell " AMOUNT OF DEPOSIT ( <0> TO EXIT )"
zx_send shell "250" Enter
zx_wait_for shell " FILE RECORD NO."
zx_send shell "010526" Enter "pay" NPage
zx_wait_for shell "ARE ALL FIELDS CORRECT  ( <Y> / <N> / <Q>uit ) ?"
zx_send shell "y"
zx_wait_for shell "ERROR 063 The template is only read: make a register (menu C, or zorbix init)"
zx_capture shell | grep -qF -- "---> CHKSHELL.DBF" || fail "the error does not name the template"
zx_send shell Enter
for _ in $(seq 50); do [ -s "$ZX_TMP/shell" ] && break; sleep 0.1; done
[ "$(cat "$ZX_TMP/shell" 2>/dev/null)" = "EXIT=1" ] || fail "the runtime error did not end with 1"
zx_tmux_end shell
cmp -s "$data/CHKSHELL.DBF" "$ZX_TMP/template.before" || fail "the template was written"
echo "PASS"
