# Faults under the real program: a file size limit and a full disk while a check is appended,
# a read-only register, a second copy of the program on the register, the register removed or
# replaced while the program runs. Each ends in the runtime's error display and status 1 (or a
# sound result), with the register on disk valid and holding every completed record.
# The full disk and the read-only register need root (a tmpfs mount, chattr): without, the rest
# runs and the script ends as a skip.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix zxcheck mksample

# A data folder holding the template and the sample register (32 records).
fresh() {
  data=$1
  zx_data_folder "$data"
  "$BUILD_DIR/mksample" "$data/CHECKS.DBF" >/dev/null || fail "mksample failed"
}

# Starts the program in pane $1 on folder $2 (with the shell command $3 run first) to the menu.
to_menu() {
  local s=$1 dir=$2 pre=${3:-:}
  rm -f "$ZX_TMP/$s.exit"
  zx_tmux_start "$s" 80 25 sh -c "$pre; cd '$dir' && '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/$s.exit'; sleep 60"
  zx_to_menu "$s" checks
}

# Enters checks 1001.. until the screen shows $2 (the error), at most $3 of them.
enter_checks_until() {
  local s=$1 text=$2 most=$3 i
  zx_wait_for "$s" "ENTER DESIRED ACTION"
  zx_send "$s" "1"
  for ((i = 1; i <= most; i++)); do
    zx_wait_for "$s" "Enter <0> to EXIT"
    zx_send "$s" "$((1000 + i))" Enter
    zx_wait_for "$s" "Enter <RETURN>"
    zx_send "$s" "010127" "full $i" Enter "1.25" Enter "f" NPage
    for _ in $(seq 30); do
      zx_capture "$s" | grep -qF "$text" && return 0
      zx_capture "$s" | grep -qF " CHECK NO.    $((1001 + i)) " && break
      sleep 0.1
    done
  done
  fail "$s: no \"$text\" after $most checks"
}

# The error has been shown; a key ends the program with status 1.
expect_error_exit() {
  local s=$1
  zx_send "$s" Enter
  for _ in $(seq 50); do [ -s "$ZX_TMP/$s.exit" ] && break; sleep 0.1; done
  [ "$(cat "$ZX_TMP/$s.exit" 2>/dev/null)" = "EXIT=1" ] ||
    fail "$s: not status 1 after the error: $(cat "$ZX_TMP/$s.exit" 2>/dev/null)"
  zx_tmux_end "$s"
}

# The register is valid and holds the 32 sample records then checks 1001..1000+$2 whole.
expect_register() {
  local dir=$1 n=$2 i
  "$ZXCHECK" "$dir" >/dev/null || fail "zxcheck $dir: $("$ZXCHECK" "$dir")"
  "$ZXCHECK" --dump "$dir/CHECKS.DBF" >"$ZX_TMP/after"
  head -32 "$ZX_TMP/after" | cmp -s - "$ZX_TMP/sample" || fail "the sample records changed"
  [ "$(wc -l <"$ZX_TMP/after")" = $((32 + n)) ] ||
    fail "$(($(wc -l <"$ZX_TMP/after") - 32)) checks stored, $n completed"
  for ((i = 1; i <= n; i++)); do
    [ "$(sed -n "$((32 + i))p" "$ZX_TMP/after")" = "$(printf ' %6s%-25s%10s%-8s%-12s%s' \
      $((1000 + i)) "FULL $i" 1.25 01/01/27 F F)" ] || fail "check $((1000 + i)) not stored whole"
  done
}

fresh "$ZX_TMP/sample.d"
"$ZXCHECK" --dump "$ZX_TMP/sample.d/CHECKS.DBF" >"$ZX_TMP/sample"

# --- a file size limit: room for three more checks -------------------------------------------
d="$ZX_TMP/fsize"
fresh "$d"
size=$(stat -c %s "$d/CHECKS.DBF")
blocks=$(((size + 3 * 63 + 30 + 511) / 512))  # ulimit -f counts 512-byte blocks
room=$(((blocks * 512 - size) / 63))
to_menu fs "$d" "ulimit -f $blocks"
enter_checks_until fs "ERROR 057" 10
zx_capture fs | grep -qF -- "---> CHECKS.DBF" || fail "the error does not name the register"
expect_error_exit fs
expect_register "$d" "$room"
echo "file size limit: ok (error 057 after $room checks)"

# --- a full disk ------------------------------------------------------------------------------
d="$ZX_TMP/full"
mkdir -p "$d"
if mount -t tmpfs -o size=16k tmpfs "$d" 2>/dev/null; then
  fresh "$d"
  to_menu df "$d"
  enter_checks_until df "ERROR 057" 400
  expect_error_exit df
  n=$(($("$ZXCHECK" --dump "$d/CHECKS.DBF" | wc -l) - 32))
  expect_register "$d" "$n"
  umount "$d"
  echo "disk full: ok (error 057 after $n checks)"
else
  zx_skip_part "disk full" "cannot mount a tmpfs here"
fi

# --- a read-only register ---------------------------------------------------------------------
d="$ZX_TMP/ro"
fresh "$d"
if chattr +i "$d/CHECKS.DBF" 2>/dev/null; then
  to_menu ro "$d"
  enter_checks_until ro "ERROR 058" 1
  expect_error_exit ro
  chattr -i "$d/CHECKS.DBF"
  expect_register "$d" 0
  echo "read-only register: ok"
else
  zx_skip_part "read-only register" "chattr +i not available"
fi

# --- a read-only folder: a new register cannot be made there ---------------------------------
d="$ZX_TMP/rodir"
fresh "$d"
if chattr +i "$d" 2>/dev/null; then
  to_menu rd "$d"
  zx_send rd "C"
  zx_wait_for rd "Enter name of New Check Register file"
  zx_send rd "newreg" Enter
  for _ in $(seq 50); do zx_capture rd | grep -qE "ERROR 05[68]" && break; sleep 0.1; done
  zx_capture rd | grep -qE "ERROR 05[68]" || { chattr -i "$d"; fail "no error for a read-only folder"; }
  expect_error_exit rd
  chattr -i "$d"
  [ "$(ls -A "$d" | tr '\n' ' ')" = "CHECKS.DBF CHKSHELL.DBF " ] || fail "files appeared: $(ls -A "$d")"
  expect_register "$d" 0
  echo "read-only folder: ok"
else
  zx_skip_part "read-only folder" "chattr +i not available"
fi

# --- two copies on one register ---------------------------------------------------------------
d="$ZX_TMP/two"
fresh "$d"
to_menu one "$d"
rm -f "$ZX_TMP/two.exit"
zx_tmux_start two 80 25 sh -c "cd '$d' && '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/two.exit'; sleep 60"
zx_wait_for two "Press any key to continue..."
zx_send two Enter
zx_wait_for two "{<RETURN> for listing } :"
zx_send two "checks" Enter
zx_wait_for two "ERROR 003"
zx_capture two | grep -qF "File is in use by another copy of the program" || fail "no in-use message"
expect_error_exit two
# The first copy goes on writing.
zx_send one "1"
zx_wait_for one "Enter <0> to EXIT"
zx_send one "1001" Enter
zx_wait_for one "Enter <RETURN>"
zx_send one "010127" "full 1" Enter "1.25" Enter "f" NPage
zx_wait_for one " CHECK NO.    1002 "
zx_send one "0" Enter
zx_wait_for one "ENTER DESIRED ACTION"
zx_send one "0"
for _ in $(seq 50); do [ -s "$ZX_TMP/one.exit" ] && break; sleep 0.1; done
[ "$(cat "$ZX_TMP/one.exit")" = "EXIT=0" ] || fail "the first copy did not end with status 0"
zx_tmux_end one
expect_register "$d" 1
echo "two copies: ok (the second told error 003)"

# --- the register removed, then replaced, while the program runs --------------------------------
d="$ZX_TMP/gone"
fresh "$d"
to_menu gone "$d"
mv "$d/CHECKS.DBF" "$ZX_TMP/moved.DBF"
zx_send gone "1"  # the action opens the register by name again: it is not there
zx_wait_for gone "ERROR 001"
expect_error_exit gone
mv "$ZX_TMP/moved.DBF" "$d/CHECKS.DBF"
expect_register "$d" 0
# Replaced by another register while the menu waits: the actions work on the file that now has
# that name, and the one replaced is untouched.
to_menu repl "$d"
cp "$d/CHKSHELL.DBF" "$d/NEW.DBF"
mv "$d/NEW.DBF" "$d/CHECKS.DBF"
zx_send repl "1"
zx_wait_for repl "Enter <0> to EXIT"
zx_capture repl | grep -qE " CHECK NO\. +1 " || fail "the replacing (empty) register is not the one used"
zx_send repl "0" Enter
zx_wait_for repl "ENTER DESIRED ACTION"
zx_send repl "0"
for _ in $(seq 50); do [ -s "$ZX_TMP/repl.exit" ] && break; sleep 0.1; done
zx_tmux_end repl
"$ZXCHECK" "$d" >/dev/null || fail "zxcheck after the replacement: $("$ZXCHECK" "$d")"
# Removed, then replaced, while check entry has it open: the append is refused (error 060),
# the file that took its name is untouched.
for how in removed replaced; do
  d="$ZX_TMP/inuse-$how"
  fresh "$d"
  to_menu "iu$how" "$d"
  zx_send "iu$how" "1"
  zx_wait_for "iu$how" "Enter <0> to EXIT"
  cp "$d/CHECKS.DBF" "$ZX_TMP/kept.DBF"
  if [ $how = removed ]; then
    rm "$d/CHECKS.DBF"
  else
    cp "$d/CHKSHELL.DBF" "$d/OTHER.DBF"
    mv "$d/OTHER.DBF" "$d/CHECKS.DBF"
    cp "$d/CHECKS.DBF" "$ZX_TMP/other.DBF"
  fi
  zx_send "iu$how" "1001" Enter
  zx_wait_for "iu$how" "Enter <RETURN>"
  zx_send "iu$how" "010127" "gone" Enter "1.25" Enter "f" NPage
  zx_wait_for "iu$how" "ERROR 060"
  expect_error_exit "iu$how"
  if [ $how = replaced ]; then
    cmp -s "$d/CHECKS.DBF" "$ZX_TMP/other.DBF" || fail "the file that replaced the register changed"
  else
    [ ! -e "$d/CHECKS.DBF" ] || fail "a removed register came back"
  fi
done
echo "register removed / replaced while running: ok"
echo "PASS"
