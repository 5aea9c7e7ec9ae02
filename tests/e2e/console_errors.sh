# The program's runtime error display in a real terminal: a damaged register named at start-up
# shows "ERROR " + number + message and "---> " + the name, waits for a key, restores the
# terminal and ends with status 1; without ERROR.TXT beside the program the fixed text shows.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix

# A copy of the program without ERROR.TXT beside it.
mkdir -p "$ZX_TMP/bare"
cp "$BUILD_DIR/zorbix" "$ZX_TMP/bare/zorbix"

run_case() {
  local name=$1 program=$2 message=$3
  local data="$ZX_TMP/$name"
  zx_data_folder "$data"
  printf 'this is not a table at all, not even close to one\n' > "$data/BROKEN.DBF"
  # The terminal's modes are saved before the exit status is shown: the test reads them as soon
  # as it sees the status.
  zx_tmux_start "$name" 80 25 sh -c \
    "cd '$data' && ZORBIX_DRIVE_C='$data' '$program' 2>'$data/stderr'; rc=\$?; stty -a > '$data/stty'; echo \"EXIT=\$rc\"; sleep 60"
  zx_wait_for "$name" "Press any key to continue..."
  zx_send "$name" Enter
  zx_wait_for "$name" "Enter Check database name"
  zx_send "$name" -l "broken"
  zx_send "$name" Enter
  zx_wait_for "$name" "---> "
  local screen
  screen=$(zx_capture "$name")
  echo "$screen" | grep -qxE "ERROR 015 $message *" || fail "$name: error line wrong"
  echo "$screen" | grep -qE "^---> [Bb][Rr][Oo][Kk][Ee][Nn]" || fail "$name: name at fault missing"
  zx_send "$name" x
  zx_wait_for "$name" "EXIT=1"
  tr ' ;' '\n\n' < "$data/stty" | grep -qx icanon || fail "$name: terminal not restored"
  grep -qx "zorbix: ERROR 015 ---> BROKEN.DBF" "$data/stderr" || fail "$name: error not repeated after the restore"
  zx_tmux_end "$name"
}

run_case withtext "$BUILD_DIR/zorbix" "Not a valid table file"
run_case bare "$ZX_TMP/bare/zorbix" "@@@@ File : ERROR.TXT or message not found"

echo "console_errors: ok"
