# Kill trials, the quick version: 20 SIGKILLs of the real program at random instants of its
# writes (appending checks, a browse page, flags and the index, copying the template, the memo
# index); every file left behind is checked. The long run: bash tools/kill_trials.sh 200
# First the checker itself is shown to catch what it must: a damaged table, an index that
# disagrees with its table; and to let pass an index cut short (which the program refuses).
source "$(dirname "$0")/lib.sh"
zx_needs zxcheck

d="$ZX_TMP/check"
zx_data_folder "$d"
"$BUILD_DIR/mksample" "$d/CHECKS.DBF" >/dev/null || fail "mksample failed"
# The check-number index, built by individual-mode cancellation.
zx_tmux_start ck 80 25 sh -c "cd '$d' && '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/ck.exit'; sleep 60"
zx_to_menu ck checks
zx_send ck "3"
zx_wait_for ck "BROWSE OR INDIVIDUAL MODE"
zx_send ck "i"
zx_wait_for ck "ENTER CANCELLED CHECK NO."
zx_send ck "0" Enter
zx_wait_for ck "BROWSE OR INDIVIDUAL MODE"
zx_send ck "q"
zx_wait_for ck "ENTER DESIRED ACTION"
zx_send ck "0"
zx_wait_until 10 test -s "$ZX_TMP/ck.exit" || fail "the program did not end after choice 0"
zx_tmux_end ck

"$ZXCHECK" "$d" | grep -q "^INDEX   CHECKS.NDX of CHECKS.DBF, 32 keys" || fail "zxcheck: $("$ZXCHECK" "$d")"
u16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
hl=$(u16 "$d/CHECKS.DBF" 8)
cp "$d/CHECKS.DBF" "$ZX_TMP/good.DBF"
# A check number changed behind the index's back: the index is stale and must be caught.
printf '   999' | dd of="$d/CHECKS.DBF" bs=1 seek=$((hl + 63 + 1)) conv=notrunc status=none
"$ZXCHECK" "$d" >/dev/null && fail "zxcheck passed a stale index"
cp "$ZX_TMP/good.DBF" "$d/CHECKS.DBF"
# An index cut short is refused when opened: sound (the program rebuilds it before use).
cp "$d/CHECKS.NDX" "$ZX_TMP/good.NDX"
head -c 700 "$ZX_TMP/good.NDX" >"$d/CHECKS.NDX"
"$ZXCHECK" "$d" | grep -q "^REFUSED CHECKS.NDX" || fail "a cut index is not reported refused"
cp "$ZX_TMP/good.NDX" "$d/CHECKS.NDX"
# A record that is not one (letters in a number) and a count beyond the file's end.
printf 'ABCDEF' | dd of="$d/CHECKS.DBF" bs=1 seek=$((hl + 1)) conv=notrunc status=none
"$ZXCHECK" "$d" >/dev/null && fail "zxcheck passed a damaged record"
cp "$ZX_TMP/good.DBF" "$d/CHECKS.DBF"
printf '\x40' | dd of="$d/CHECKS.DBF" bs=1 seek=4 conv=notrunc status=none
"$ZXCHECK" "$d" >/dev/null && fail "zxcheck passed a count beyond the end of the file"
echo "zxcheck catches damage: ok"

bash "$SOURCE_DIR/tools/kill_trials.sh" 20 "$BUILD_DIR"
