# The drive is the folder it was at start, not its path: with the program at the main menu, the
# drive's folder is renamed and its path made a link to another folder holding a register of
# the same name; a check entered from menu 1 lands in the original register, and the other
# folder's register is left as it was.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix

data="$ZX_TMP/data" moved="$ZX_TMP/moved" other="$ZX_TMP/other"
zx_data_folder "$data"
mkdir -p "$other"
cp "$data/CHKSHELL.DBF" "$data/CHECKS.DBF"
cp "$data/CHKSHELL.DBF" "$other/"
cp "$data/CHKSHELL.DBF" "$other/CHECKS.DBF"
untouched=$(od -An -tx1 "$other/CHECKS.DBF")

zx_tmux_start zx 80 25 sh -c \
  "cd '$data' && ZORBIX_DRIVE_C='$data' '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/exit'; sleep 60"
zx_to_menu zx checks

mv "$data" "$moved" || fail "cannot rename the drive's folder"
ln -s "$other" "$data" || fail "cannot make the link"

zx_send zx "1"
zx_wait_for zx " Enter <0> to EXIT"
zx_send zx "123" Enter
zx_wait_for zx "Enter <RETURN>"
zx_send zx "031524" "grocer" Enter "12.50" Enter "f" NPage
zx_wait_for zx " CHECK NO.     124 "
zx_send zx "0" Enter
zx_wait_for zx "ENTER DESIRED ACTION"
zx_send zx "0"
zx_wait_until 10 test -s "$ZX_TMP/exit" || fail "the program did not end"
[ "$(cat "$ZX_TMP/exit")" = "EXIT=0" ] || fail "quit ended with $(cat "$ZX_TMP/exit")"
zx_tmux_end zx

count() { od -An -tu4 -j4 -N4 "$1" | tr -d ' '; }
[ "$(count "$moved/CHECKS.DBF")" = 1 ] ||
  fail "the original register holds $(count "$moved/CHECKS.DBF") records, not 1"
[ "$(od -An -tx1 "$other/CHECKS.DBF")" = "$untouched" ] || fail "the other folder's register changed"
echo "drive_held: ok"
