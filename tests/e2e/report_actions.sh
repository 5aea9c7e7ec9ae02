# The reporting actions on the real program in an 80 x 25 tmux pane, through the main menu:
# 5 balance inquiry, 6 activity report on the screen and on the printer (a file), 7 the end
# listing, L the whole listing with its stop on a full screen, U the uncanceled items.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix mksample

DATA="$ZX_TMP/data"
mkdir -p "$DATA"
cp "$BUILD_DIR/data/CHKSHELL.DBF" "$BUILD_DIR/data/CCHRPORT.FRM" "$DATA/" || fail "no data files"
"$BUILD_DIR/mksample" "$DATA/CHECKS.DBF" || fail "mksample failed"
PRINTER="$DATA/PRINTER.TXT"

shows() { zx_capture z | grep -qF -- "$1"; }
must_show() { shows "$1" || fail "$2: \"$1\" not on the screen"; }
must_not_show() { ! shows "$1" || fail "$2: \"$1\" is on the screen"; }
menu() { zx_wait_for z "ENTER DESIRED ACTION"; }

# The status goes to a file: the shell reaps the program at once, while tmux may take a while to
# notice a pane's process has ended.
zx_tmux_start z 80 25 sh -c "cd '$DATA' && ZORBIX_PRINTER='$PRINTER' '$ZORBIX'; echo \$? > '$ZX_TMP/exit'; sleep 60"
zx_to_menu z CHECKS

# --- 5: balance inquiry. Outstanding: checks 808.37, deposits 2600.00 -------------------------
zx_send z 5
zx_wait_for z "ENTER ENDING BALANCE FROM BANK STATEMENT"
must_show "TOTAL OUTSTANDING DEPOSITS  =               $    2600.00" "balance"
must_show "TOTAL OUTSTANDING CHECKS    =               $     808.37" "balance"
zx_send z -l "1000+0.5"
zx_send z Enter
zx_wait_for z "( HIT <SPACE-BAR> TO RETURN TO THE MENU )"
must_show "CURRENT CHECKING ACCOUNT BALANCE =    $ " "balance"
zx_capture z | grep -E 'CURRENT CHECKING ACCOUNT BALANCE =    \$ +2792\.13' >/dev/null ||
  fail "balance: current balance not 2792.13"
zx_send z Space
menu

# --- 6 on the screen ---------------------------------------------------------------------------
zx_send z 6
zx_wait_for z "Enter Report Title"
zx_send z -l "Screen run"
zx_send z Enter
zx_wait_for z "(P/S) ?"
zx_send z s
zx_wait_for z "Press <SPACE-BAR> to Begin or Resume the Display."
must_show "Press  <CTL>-<S> to Pause the Scrolling" "screen report"
zx_send z Space
zx_wait_for z "( Press <SPACE-BAR> to return to the Main Menu )"
must_show "*** Total ***" "screen report"
must_not_show "DEPOSIT" "screen report"
[ -s "$PRINTER" ] && fail "screen report: the printer got output"
zx_send z Space
menu
[ -f "$DATA/MEMONDX.NDX" ] || fail "screen report: MEMONDX.NDX not written"

# --- 6 on the printer, with a form feed first ----------------------------------------------
zx_send z 6
zx_wait_for z "Enter Report Title"
zx_send z -l "Printed run;Second line"
zx_send z Enter
zx_wait_for z "(P/S) ?"
zx_send z p
zx_wait_for z "Form Feed before printing starts (Y/N) ?"
must_show "THIS PROGRAM IS SET TO RUN ON YOUR PRINTER. IF THE PRINTER IS NOT READY," "printed report"
zx_send z y
zx_wait_for z "(  Press <SPACE-BAR> to return to the Main Menu )"
[ "$(head -c 2 "$PRINTER" | od -An -c | tr -d ' ')" = '\n\f' ] ||
  fail "printed report: no new line and form feed first"
grep -q "Page No." "$PRINTER" || fail "printed report: no page header"
grep -q "^ *Printed run$" "$PRINTER" || fail "printed report: heading line 1 missing"
grep -q "^ *Second line$" "$PRINTER" || fail "printed report: heading line 2 missing"
grep -q "FLOWER SHOP" "$PRINTER" || fail "printed report: a check is missing"
grep -q "DEPOSIT" "$PRINTER" && fail "printed report: a deposit was reported"
grep -q "\*\*\* Total \*\*\*" "$PRINTER" || fail "printed report: no total"
zx_send z Space
menu

# --- 7: the last eleven records (22-32), in record order after the report's index --------------
zx_send z 7
zx_wait_for z "(  Press <SPACE-BAR> to return to Menu )"
must_show "     22    9003 SERVICE CHARGE" "end listing"
must_show "     32       0  ** DEPOSIT **" "end listing"
must_not_show "     21     115" "end listing"
zx_capture z | grep -E '^ +[0-9]+ ' | awk '{print $1}' | tr '\n' ' ' |
  grep -qx '22 23 24 25 26 27 28 29 30 31 32 ' || fail "end listing: not records 22-32 in order"
zx_send z Space
menu

# --- L: the whole register, stopping when the screen is full ----------------------------------
zx_send z L
zx_wait_for z "     18       0  ** DEPOSIT **               2450.00 10/15/26"
# Esc at the stop asks the terminate question there: the question proves the listing is waiting,
# and nothing after the full screen may have been listed before it. N goes on.
zx_send z Escape
zx_wait_for z "Terminate ZORBIX3 (Y/N)"
must_not_show "     19     113" "whole listing stop"
must_not_show "return to Main Menu" "whole listing stop"
zx_send z n
zx_wait_for z "( Press <SPACE-BAR> to return to Main Menu )"
must_show "     32       0  ** DEPOSIT **" "whole listing"
zx_send z Space
menu

# --- U: the uncanceled items, deposits included ----------------------------------------------
zx_send z U
zx_wait_for z "(  Press <SPACE-BAR> to return to the Main Menu )"
must_show "FOR LISTING UNCANCELED ITEMS ONLY." "uncanceled listing"
must_show "     21     115 HOME HARDWARE" "uncanceled listing"
must_show "     29       0  ** DEPOSIT **" "uncanceled listing"
must_not_show "     24     116" "uncanceled listing"
zx_send z Space
menu

# --- Ctrl-P at the menu's question: the end listing, which ends at once, echoed to the printer --
: >"$PRINTER"
zx_send z C-p
zx_send z 7
zx_wait_for z "(  Press <SPACE-BAR> to return to Menu )"
grep -q "^     22    9003 SERVICE CHARGE" "$PRINTER" || fail "Ctrl-P at the menu: nothing printed"
# Ctrl-P at the closing prompt switches the echo off; the prompt still waits for its key.
zx_send z C-p
must_show "(  Press <SPACE-BAR> to return to Menu )" "Ctrl-P at the closing prompt"
zx_send z Space
menu
printed=$(wc -c <"$PRINTER")
zx_send z 7
zx_wait_for z "(  Press <SPACE-BAR> to return to Menu )"
[ "$(wc -c <"$PRINTER")" = "$printed" ] || fail "Ctrl-P at the closing prompt: the echo is still on"
zx_send z Space
menu

zx_send z 0
tries=100
while [ ! -s "$ZX_TMP/exit" ] && ((tries-- > 0)); do sleep 0.1; done
status=$(cat "$ZX_TMP/exit" 2>/dev/null)
[ "$status" = 0 ] || fail "exit status $status after choice 0"
echo "report_actions: ok"
