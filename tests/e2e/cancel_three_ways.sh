# Cancellation on the real program in an 80 x 25 terminal, through the menu: a check in browse
# mode, a check in individual mode (which writes the check-number index), a deposit. Then the
# register holds exactly those three flags and the index file has the B-tree layout of a
# numeric index on NO.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix mksample

# Little-endian integers and doubles of a binary file at a byte offset.
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }
f64() { od -An -t f8 -j "$2" -N 8 "$1" | tr -d ' '; }

# Prints "key record" for every leaf entry of the index tree below BLOCK, left to right.
ndx_walk() {
  local file=$1 block=$2 depth=$3 blocks=$4
  [ "$depth" -lt 8 ] || fail "index tree deeper than 8 levels"
  { [ "$block" -ge 1 ] && [ "$block" -lt "$blocks" ]; } || fail "index block number $block"
  local base=$((512 * block)) n i entry
  n=$(u32 "$file" $base)
  [ "$n" -le 31 ] || fail "index block $block holds $n keys"
  if [ "$n" -eq 0 ] || [ "$(u32 "$file" $((base + 4)))" -eq 0 ]; then
    for ((i = 0; i < n; i++)); do
      entry=$((base + 4 + 16 * i))
      echo "$(f64 "$file" $((entry + 8))) $(u32 "$file" $((entry + 4)))"
    done
  else
    for ((i = 0; i <= n; i++)); do  # n entries, then the rightmost child pointer
      ndx_walk "$file" "$(u32 "$file" $((base + 4 + 16 * i)))" $((depth + 1)) "$blocks"
    done
  fi
}

# tmux drops the blanks that end a line, so the texts waited for are given without them.

# A fresh data folder, the default drive: the template and a register of 32 records.
data="$ZX_TMP/data"
zx_data_folder "$data"
"$BUILD_DIR/mksample" "$data/CHECKS.DBF" || fail "mksample failed"
cp "$data/CHECKS.DBF" "$ZX_TMP/before.DBF"

zx_tmux_start zx 80 25 sh -c \
  "cd '$data' && '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/exit'; sleep 60"

zx_to_menu zx checks

# --- browse mode: the default start shows the last ten; record 25 canceled, saved with E ----
zx_send zx "3"
zx_wait_for zx " DO YOU WANT TO CANCEL IN BROWSE OR INDIVIDUAL MODE ( <B> / <I> / <Q> QUIT )"
zx_send zx "b"
zx_wait_for zx " AT WHAT FILE RECORD NUMBER DO YOU WISH TO START ? ( 0 TO EXIT )"
zx_send zx Enter
zx_wait_for zx "<E>XIT/SAVE, <N>EXT-10, <P>REVIOUS-10, <Q>UIT/ABANDON"
screen=$(zx_capture zx)
recs=$(echo "$screen" | sed -n '9,18p' | cut -c2-5 | tr -s ' \n' ' ')
[ "$recs" = " 23 24 25 26 27 28 29 30 31 32 " ] || fail "browse page shows records '$recs'"
echo "$screen" | sed -n 8p | grep -qF " REC#    No              TO                  MEMO         DATE      AMOUNT   CAN" ||
  fail "browse heading line"
echo "$screen" | sed -n 11p | grep -qF "BELL TELEPHONE" || fail "record 25 not on line 3"
# E fills the action field; on to the flags of lines 1, 2, 3; T on line 3; PgDn ends the form.
zx_send zx "E" Enter Enter "T" NPage
zx_wait_for zx " DO YOU WANT TO CANCEL IN BROWSE OR INDIVIDUAL MODE"

# --- individual mode: check 120 (record 28) ---------------------------------------------------
zx_send zx "i"
zx_wait_for zx " ENTER CANCELLED CHECK NO. ( 0 to exit )"
[ -f "$data/CHECKS.NDX" ] || fail "no check-number index CHECKS.NDX"
zx_send zx "120" Enter
zx_wait_for zx "    Is this the one ?   (Y/N)"
screen=$(zx_capture zx)
echo "$screen" | grep -qF "SHELL OIL" || fail "check 120 not shown"
echo "$screen" | grep -qE "FILE RECORD NO\. +28 " || fail "check 120 not shown as record 28"
zx_send zx "y"
zx_wait_for zx " ENTER CANCELLED CHECK NO. ( 0 to exit )"
zx_send zx "0" Enter
zx_wait_for zx " DO YOU WANT TO CANCEL IN BROWSE OR INDIVIDUAL MODE"
zx_send zx "q"
zx_wait_for zx "ENTER DESIRED ACTION"

# --- deposit cancellation: the earliest uncanceled deposit is record 29 ---------------------
zx_send zx "4"
zx_wait_for zx "        Cancel this one? (Y/N)"
zx_capture zx | grep -qE "FILE RECORD NO\. +29 " || fail "deposit offered is not record 29"
zx_send zx "y"
zx_wait_for zx "       Any more deposits to cancel? (Y/N)"
zx_send zx "n"
zx_wait_for zx "ENTER DESIRED ACTION"
zx_send zx "0"
for _ in $(seq 100); do [ -f "$ZX_TMP/exit" ] && break; sleep 0.1; done
[ "$(cat "$ZX_TMP/exit" 2>/dev/null)" = "EXIT=0" ] || fail "the program did not end with status 0"

# --- the register: the three CAN flags set, every other byte of the records as before --------
dbf="$data/CHECKS.DBF"
hl=$(u16 "$dbf" 8)
rl=$(u16 "$dbf" 10)
[ "$(u32 "$dbf" 4)" = 32 ] || fail "the register no longer holds 32 records"
cp "$ZX_TMP/before.DBF" "$ZX_TMP/expected.DBF"
for r in 25 28 29; do
  printf 'T' | dd of="$ZX_TMP/expected.DBF" bs=1 seek=$((hl + (r - 1) * rl + rl - 1)) \
    conv=notrunc status=none
done
cmp <(tail -c +$((hl + 1)) "$ZX_TMP/expected.DBF") <(tail -c +$((hl + 1)) "$dbf") ||
  fail "the records differ from the three cancellations expected"

# --- the index file: header and leaf entries (NO, record) in key order ------------------------
ndx="$data/CHECKS.NDX"
[ "$(u16 "$ndx" 12)" = 8 ] || fail "index key length"
[ "$(u16 "$ndx" 14)" = 31 ] || fail "index keys per block"
[ "$(u16 "$ndx" 16)" = 1 ] || fail "index key type"
[ "$(u32 "$ndx" 18)" = 16 ] || fail "index group length"
[ "$(dd if="$ndx" bs=1 skip=24 count=3 status=none | od -An -c | tr -d ' ')" = 'NO\0' ] ||
  fail "index key expression"
blocks=$(u32 "$ndx" 4)
[ "$(stat -c %s "$ndx")" -ge $((512 * blocks)) ] || fail "index shorter than its block count"
ndx_walk "$ndx" "$(u32 "$ndx" 0)" 0 "$blocks" >"$ZX_TMP/leaves"
for ((r = 1; r <= 32; r++)); do
  no=$(dd if="$dbf" bs=1 skip=$((hl + (r - 1) * rl + 1)) count=6 status=none | tr -d ' ')
  echo "$no $r"
done | sort -s -n -k1,1 >"$ZX_TMP/keys"
diff "$ZX_TMP/keys" "$ZX_TMP/leaves" >&2 || fail "index leaf entries are not the register's keys in order"
echo "PASS"
