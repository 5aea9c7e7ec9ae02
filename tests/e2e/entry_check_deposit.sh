# A check and a deposit entered on the real program in an 80 x 25 terminal, from the main menu:
# the check number screen, the detail form with the memo key table, the deposit form and its
# confirmation, a correction that marks the check canceled; then the register file is checked
# byte by byte.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix

# A fresh data folder, the default drive: the template and an empty register made from it.
data="$ZX_TMP/data"
zx_data_folder "$data"
cp "$data/CHKSHELL.DBF" "$data/CHECKS.DBF"

zx_tmux_start zx 80 25 sh -c \
  "cd '$data' && '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/exit'; sleep 60"

# --- to the menu -------------------------------------------------------------------------------
zx_to_menu zx checks

# --- a check -------------------------------------------------------------------------------------
zx_send zx "1"
zx_wait_for zx " Enter <0> to EXIT"
screen=$(zx_capture zx)
echo "$screen" | grep -qF "PERSONAL CHECK & CHARGES ENTRY ROUTINE" || fail "no entry banner"
echo "$screen" | grep -qE " CHECK NO\. +1 +Enter <0> to EXIT" ||
  fail "check number 1 not proposed on the empty register"
zx_capture zx -e | grep -qF $'\e[30m\e[47m CHECK NO. ' || fail "check number prompt not reversed"
zx_send zx "123" Enter
zx_wait_for zx "Enter <RETURN>"
screen=$(zx_capture zx)
echo "$screen" | grep -qF "KEY for MEMO/PURPOSE of Check" || fail "no memo key table"
echo "$screen" | grep -qF "H - HOUSEHOLD EXP, etc.  Z - MEDICAL, etc.    $ - CASH ADV." ||
  fail "memo key table incomplete"
echo "$screen" | grep -qE "FILE RECORD NO\. +1 +Enter <RETURN>" || fail "record number 1 not shown"
zx_send zx "031524" "grocer" Enter "12.50" Enter "f" NPage
zx_wait_for zx " Enter <0> to EXIT"
zx_capture zx | grep -qF " CHECK NO.     124 " || fail "124 not proposed after check 123"
zx_send zx "0" Enter
zx_wait_for zx "ENTER DESIRED ACTION"

# --- keys typed in one burst: the 9 after the menu's 1 is dropped by the entry's CLEAR ------
zx_send zx "19"
zx_wait_for zx " Enter <0> to EXIT"
zx_capture zx | grep -qF " CHECK NO.     124 " || fail "a key typed with the menu's 1 reached the check number"
zx_send zx "0" Enter
zx_wait_for zx "ENTER DESIRED ACTION"

# --- a deposit ---------------------------------------------------------------------------------
zx_send zx "2"
zx_wait_for zx " AMOUNT OF DEPOSIT ( <0> TO EXIT )"
zx_capture zx | grep -qF "DEPOSIT ENTRY ROUTINE." || fail "no deposit banner"
zx_send zx "250" Enter
zx_wait_for zx " FILE RECORD NO."
screen=$(zx_capture zx)
echo "$screen" | grep -qF " DATE  03/15/24" || fail "the date of the last record not proposed"
echo "$screen" | grep -qF "    **  DEPOSIT **" || fail "no deposit label"
zx_send zx Enter Enter "pay" NPage
zx_wait_for zx "ARE ALL FIELDS CORRECT  ( <Y> / <N> / <Q>uit ) ?"
zx_send zx "y"
zx_wait_for zx " AMOUNT OF DEPOSIT ( <0> TO EXIT )"
zx_send zx "0" Enter
zx_wait_for zx "ENTER DESIRED ACTION"

# --- a correction: the check marked canceled -----------------------------------------------------
zx_send zx "8"
zx_wait_for zx "FILE RECORD NUMBER OF CHECK/DEPOSIT ? (0 to EXIT)"
zx_capture zx | grep -qE "\(0 to EXIT\) +2$" || fail "the last record not proposed for correction"
zx_send zx "1" Enter
zx_wait_for zx " CANCELED (T/F) ? "
zx_capture zx | grep -qF "KEY for MEMO/PURPOSE of Check" || fail "no memo key table on the form"
zx_send zx Down Down Down Down Down "t"
# T fills the last field, which ends the form: the question comes back on a cleared screen.
tries=100
while zx_capture zx | grep -qF " CANCELED (T/F) ? " && ((tries-- > 0)); do sleep 0.1; done
((tries > 0)) || fail "the correction form did not end"
zx_send zx "0" Enter
zx_wait_for zx "ENTER DESIRED ACTION"

# --- quit ----------------------------------------------------------------------------------------
zx_quit zx "$ZX_TMP/exit"

# --- the register file ---------------------------------------------------------------------------
file="$data/CHECKS.DBF"
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
count=$(u32 "$file" 4)
header=$(u16 "$file" 8)
reclen=$(u16 "$file" 10)
[ "$count" = 2 ] || fail "the register holds $count records, not 2"
[ "$reclen" = 63 ] || fail "record length $reclen, not 63"
record() { dd if="$file" bs=1 skip=$((header + ($1 - 1) * reclen)) count="$reclen" 2>/dev/null; }
# The deletion mark, then NO N(6), CTO C(25), AMT N(10,2), DATE C(8), MEMO C(12), CAN L(1).
want1=$(printf ' %6s%-25s%10s%-8s%-12s%s' 123 "GROCER" 12.50 "03/15/24" "F" T)
want2=$(printf ' %6s%-25s%10s%-8s%-12s%s' 0 " ** DEPOSIT ** " 250.00 "03/15/24" "PAY" F)
[ "$(record 1)" = "$want1" ] || fail "check record is [$(record 1)], not [$want1]"
[ "$(record 2)" = "$want2" ] || fail "deposit record is [$(record 2)], not [$want2]"
# The end-of-file mark follows the last record.
[ "$(od -An -tx1 -j $((header + 2 * reclen)) -N1 "$file" | tr -d ' ')" = 1a ] ||
  fail "no end-of-file mark after the last record"
echo "entry_check_deposit: ok"
