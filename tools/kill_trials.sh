#!/usr/bin/env bash
# Kill trials: the real program in a tmux pane, driven with keys through one of the writing
# actions, SIGKILLed at a random instant just after the key that starts a write. Afterwards:
# every table and index left behind opens (tools/zxcheck), every write that had completed before
# the kill (the user saw the next screen) is there unchanged, each record the write in flight
# touches is wholly old or wholly new, nothing else changed, and the program starts again on
# the folder. Every other trial runs the program under strace with its file writes slowed, so
# that the kills also land between the system calls of a write.
#
#   bash tools/kill_trials.sh [TRIALS=200] [BUILD_DIR=build]
#
# Actions, in turn: appending checks (menu 1), rewriting a browse page (menu 3, B), setting
# flags in individual mode (menu 3, I, which first builds the check-number index), copying the
# template (menu C), building the memo index of the activity report (menu 6). Prints one line
# per failed trial and a summary of what the kills hit; status 1 on any failure.
# ZX_KILL_ACTIONS="checks copy" limits the actions, ZX_KILL_SPEED=slow or fast fixes the speed,
# ZX_KILL_DEBUG=1 prints every kill.
#
# An entry is appended in one write (APPEND BLANK and its REPLACE together), so the entry in
# flight is all or nothing: a blank record left behind is a failure.
set -u
top=$(cd "$(dirname "$0")/.." && pwd)
TRIALS=${1:-200}
BUILD_DIR=$(cd "${2:-$top/build}" && pwd)
SOURCE_DIR=$top
source "$top/tests/e2e/lib.sh"

ZORBIX="$BUILD_DIR/zorbix"
ZXCHECK="$BUILD_DIR/zxcheck"
for tool in "$ZORBIX" "$ZXCHECK" "$BUILD_DIR/mksample"; do
  [ -x "$tool" ] || fail "$tool is not built"
done

# The 63 stored bytes of a register record, as zxcheck --dump prints them.
record() { printf ' %6s%-25s%10s%-8s%-12s%s' "$1" "$2" "$3" "$4" "$5" "$6"; }

zx_wait_gone() {
  local name=$1 text=$2 tries=$((${3:-10} * 10))
  while ((tries-- > 0)); do
    zx_capture "$name" | grep -qF -- "$text" || return 0
    sleep 0.05
  done
  fail "pane $name still shows \"$text\""
}

# The status the program in the pane ended with, once it has ended.
wait_status() {
  local w
  for ((w = 0; w < 200; w++)); do
    [ -s "$exitf" ] && break
    sleep 0.05
  done
  cat "$exitf" 2>/dev/null
}

# Counts an outcome for the summary.
seen() { hits[$1]=$((${hits[$1]:-0} + 1)); }

trial_fail() {
  echo "trial $trial ($action, $done completed, $speed, kill after ${delay}s): $*" >&2
  failed=$((failed + 1))
  problem=1
}

# Every other trial runs the program under strace with each file write, sync and rename
# slowed to a few milliseconds, so that the random kill lands between the system calls of a
# write as often as after it; the program's own steps and their order stay as they are.
SLOW_CALLS=pwrite64,fdatasync,fsync,rename,renameat,renameat2,ftruncate
TRACE=()
command -v strace >/dev/null && TRACE=(strace -f -qq -o /dev/null -e trace=$SLOW_CALLS
  -e inject=$SLOW_CALLS:delay_enter=8000:delay_exit=8000)

# The program started by the pane's shell (under strace: strace's child).
program_pid() {
  local p
  p=$(pgrep -P "$(cat "$pidf")" | head -1)
  [ -n "$p" ] && [ "$(cat /proc/"$p"/comm 2>/dev/null)" = strace ] && p=$(pgrep -P "$p" | head -1)
  echo "$p"
}

start_program() {
  local prefix=""
  if [ "${2:-}" = slow ] && [ ${#TRACE[@]} -gt 0 ]; then printf -v prefix '%q ' "${TRACE[@]}"; fi
  rm -f "$exitf"
  # The shell stays as the pane's process and reports the status (a pane whose program ends by
  # itself is not always seen as ended by tmux); the program is the shell's only child.
  zx_tmux_start "$1" 80 25 sh -c "cd '$data' && echo \$\$ > '$pidf'; $prefix'$ZORBIX'; echo \$? > '$exitf'; sleep 600"
  zx_wait_for "$1" "Press any key to continue..."
  zx_send "$1" Enter
  zx_wait_for "$1" "{<RETURN> for listing } :"
  zx_send "$1" "checks" Enter
  zx_wait_for "$1" "Disk drive containing command files"
  zx_send "$1" Enter
  zx_wait_for "$1" "ENTER DESIRED ACTION"
}

# --- the actions ---------------------------------------------------------------------------
# <action>_begin leads from the menu to the action; <action>_step N types step N up to the key
# that starts its write and leaves that key in TRIGGER; <action>_end N waits for the screen
# that shows the write completed; verify_<action> checks the register after the kill.

checks_begin() { zx_send k "1"; zx_wait_for k "Enter <0> to EXIT"; }
checks_step() {  # $1 = step number; leaves the trigger key to send
  zx_send k "$((500 + $1))" Enter
  zx_wait_for k "Enter <RETURN>"
  zx_send k "010127" "kill $1" Enter "$1.25" Enter "k"
  TRIGGER=NPage
}
checks_end() { zx_wait_for k " CHECK NO.     $((501 + $1)) "; }
checks_rec() { record "$((500 + $1))" "KILL $1" "$1.25" "01/01/27" "K" F; }

# Browse page of records 20..29: step s sets every flag to T (odd s) or F (even s).
browse_begin() { zx_send k "3"; zx_wait_for k "BROWSE OR INDIVIDUAL MODE"; }
browse_step() {
  zx_send k "b"
  zx_wait_for k "AT WHAT FILE RECORD NUMBER DO YOU WISH TO START"
  zx_send k "20" Enter
  zx_wait_for k "<E>XIT/SAVE"
  local flag=F
  (($1 % 2)) && flag=T
  zx_send k "E" "$flag$flag$flag$flag$flag$flag$flag$flag$flag$flag"
  TRIGGER=NPage
}
browse_end() { zx_wait_gone k "<E>XIT/SAVE"; zx_wait_for k "BROWSE OR INDIVIDUAL MODE"; }

# Individual mode: step 0 is the index build itself, steps 1.. cancel checks 117..122.
INDIV_NOS=(0 117 118 119 120 121 122)
indiv_begin() { zx_send k "3"; zx_wait_for k "BROWSE OR INDIVIDUAL MODE"; }
indiv_step() {
  if [ "$1" -eq 0 ]; then
    TRIGGER=i
    return
  fi
  zx_send k "${INDIV_NOS[$1]}" Enter
  zx_wait_for k "Is this the one ?"
  TRIGGER=y
}
indiv_end() { zx_wait_gone k "Is this the one ?"; zx_wait_for k "ENTER CANCELLED CHECK NO."; }

copy_begin() { :; }
copy_step() {
  zx_send k "C"
  zx_wait_for k "Enter name of New Check Register file"
  zx_send k "new$1"
  TRIGGER=Enter
}
copy_end() {
  zx_wait_for k "HAS BEEN CREATED"
  zx_send k " "
  zx_wait_for k "ENTER DESIRED ACTION"
}

# The activity report: "6" builds the memo index MEMONDX.NDX before its first question.
report_begin() { :; }
report_step() { TRIGGER=6; }
report_end() {
  zx_wait_for k "Enter Report Title"
  zx_send k Enter
  zx_wait_for k "(P/S)"
  zx_send k "x"
  zx_wait_for k "ENTER DESIRED ACTION"
}

# --- the checks after a kill ---------------------------------------------------------------

# Register records 1..32 as before, then the appended checks 1..done, then maybe the one in
# flight, whole.
verify_checks() {
  local after=$1 n want i
  n=$(wc -l <"$after")
  head -32 "$after" | cmp -s - "$before" || trial_fail "the records before the trial changed"
  ((n >= 32 + done && n <= 33 + done)) || trial_fail "$((n - 32)) records appended, $done completed"
  for ((i = 1; i <= done; i++)); do
    [ "$(sed -n "$((32 + i))p" "$after")" = "$(checks_rec $i)" ] ||
      trial_fail "appended record $i is [$(sed -n "$((32 + i))p" "$after")]"
  done
  if ((n == 33 + done)); then
    local last
    last=$(tail -1 "$after")
    [ "$last" = "$(checks_rec $((done + 1)))" ] || trial_fail "the record in flight is [$last]"
    seen "append: in-flight record whole"
  else
    seen "append: in-flight record not there"
  fi
}

# Records outside the page unchanged; on the page, every record either as after the last
# completed step or as the step in flight writes it (only CAN differs).
verify_browse() {
  local after=$1 r line old flagDone flagNext changing=0 written=0
  [ "$(wc -l <"$after")" = 32 ] || trial_fail "the register no longer holds 32 records"
  for ((r = 1; r <= 32; r++)); do
    line=$(sed -n "${r}p" "$after")
    old=$(sed -n "${r}p" "$before")
    if ((r < 20 || r > 29)); then
      [ "$line" = "$old" ] || trial_fail "record $r off the page changed"
      continue
    fi
    flagDone=${old: -1}
    ((done > 0)) && { flagDone=F; ((done % 2)) && flagDone=T; }
    flagNext=F
    (((done + 1) % 2)) && flagNext=T
    [ "$line" = "${old:0:62}$flagDone" ] || [ "$line" = "${old:0:62}$flagNext" ] ||
      trial_fail "record $r is [$line]"
    if [ "$flagDone" != "$flagNext" ]; then
      ((changing++))
      [ "$line" = "${old:0:62}$flagNext" ] && ((written++))
    fi
  done
  if ((written == 0)); then seen "browse: page in flight not written yet"
  elif ((written == changing)); then seen "browse: page in flight wholly written"
  else seen "browse: page in flight partly written (killed between records)"
  fi
}

# Step 0 (the index build) and cancellations 1..done-1 completed, step `done` in flight: the
# completed cancellations have CAN true, the one in flight may; nothing else changed.
verify_indiv() {
  local after=$1 r line old s rec
  [ "$(wc -l <"$after")" = 32 ] || trial_fail "the register no longer holds 32 records"
  declare -A stepOf=([25]=1 [26]=2 [27]=3 [28]=4 [30]=5 [31]=6)
  for ((r = 1; r <= 32; r++)); do
    line=$(sed -n "${r}p" "$after")
    old=$(sed -n "${r}p" "$before")
    s=${stepOf[$r]:-99}
    if ((s < done)); then
      [ "$line" = "${old:0:62}T" ] || trial_fail "canceled record $r is [$line]"
    elif ((s == done)); then
      [ "$line" = "$old" ] || [ "$line" = "${old:0:62}T" ] || trial_fail "record $r is [$line]"
      [ "$line" = "$old" ] && seen "flag: in flight, not yet written"
      [ "$line" != "$old" ] && seen "flag: in flight, written"
    else
      [ "$line" = "$old" ] || trial_fail "record $r changed"
    fi
  done
}

verify_report() {
  cmp -s "$1" "$before" || trial_fail "the register changed"
  [ -e "$data/MEMONDX.NDX" ] && seen "memo index: in flight, file there" || seen "memo index: in flight, no file yet"
}

verify_copy() {
  local i f
  cmp -s "$1" "$before" || trial_fail "the register changed"
  for ((i = 1; i <= done + 1; i++)); do
    f="$data/NEW$i.DBF"
    if ((i <= done)); then
      [ -f "$f" ] || trial_fail "NEW$i.DBF was reported created but is missing"
    fi
    ((i == done + 1)) && { [ -f "$f" ] && seen "copy: in flight, new file whole" || seen "copy: in flight, no new file yet"; }
    if [ -f "$f" ]; then
      [ -z "$("$ZXCHECK" --dump "$f")" ] || trial_fail "NEW$i.DBF is not empty"
      cmp -s <(tail -c +13 "$f") <(tail -c +13 "$data/CHKSHELL.DBF") ||
        [ "$(stat -c %s "$f")" = "$(stat -c %s "$data/CHKSHELL.DBF")" ] ||
        trial_fail "NEW$i.DBF is not a copy of the template"
    fi
  done
}

# --- the trials ----------------------------------------------------------------------------
read -r -a actions <<<"${ZX_KILL_ACTIONS:-checks browse indiv copy report}"
failed=0
litter=0
restarts=0
declare -A hits
pidf="$ZX_TMP/pid"
exitf="$ZX_TMP/exit"
for ((trial = 1; trial <= TRIALS; trial++)); do
  action=${actions[$(((trial - 1) % ${#actions[@]}))]}
  data="$ZX_TMP/t$trial"
  before="$ZX_TMP/before"
  mkdir -p "$data"
  cp "$BUILD_DIR/data/CHKSHELL.DBF" "$data/"
  "$BUILD_DIR/mksample" "$data/CHECKS.DBF" >/dev/null || fail "mksample"
  "$ZXCHECK" --dump "$data/CHECKS.DBF" >"$before"
  done=$((RANDOM % 3))
  speed=fast
  ((trial % 2 == 0)) && [ ${#TRACE[@]} -gt 0 ] && speed=slow
  [ -n "${ZX_KILL_SPEED:-}" ] && speed=$ZX_KILL_SPEED
  # The kill comes within the time the write in flight takes at that speed.
  window=10
  [ $speed = slow ] && case $action in
    checks) window=110 ;; browse) window=340 ;; indiv) window=$((done == 0 ? 100 : 50)) ;;
    copy | report) window=100 ;;
  esac
  delay=$(printf '0.%03d' $((RANDOM % window)))
  problem=0

  start_program k $speed
  "${action}_begin"
  first=1
  [ "$action" = indiv ] && first=0
  for ((s = first; s < done + first; s++)); do
    "${action}_step" "$s"
    zx_send k "$TRIGGER"
    "${action}_end" "$s"
  done
  # The step in flight: its trigger, then the kill.
  step=$((done + first))
  "${action}_step" "$step"
  victim=$(program_pid)
  zx_send k "$TRIGGER"
  sleep "$delay"
  kill -KILL "$victim" 2>/dev/null
  [ -n "${ZX_KILL_DEBUG:-}" ] && echo "trial $trial $action $speed delay $delay done $done" >&2
  wait_status >/dev/null
  zx_tmux_end k

  if ! "$ZXCHECK" "$data" >"$ZX_TMP/check" 2>&1; then
    trial_fail "zxcheck: $(grep -v '^TABLE\|^INDEX\|^REFUSED' "$ZX_TMP/check" | tr '\n' ' ')"
  fi
  grep -q '^REFUSED' "$ZX_TMP/check" && seen "index: stale or half-written, refused"
  grep -q '^INDEX' "$ZX_TMP/check" && seen "index: whole and right"
  [ "$action" = indiv ] && [ ! -e "$data/CHECKS.NDX" ] && seen "index: not yet written"
  "$ZXCHECK" --dump "$data/CHECKS.DBF" >"$ZX_TMP/after" || trial_fail "CHECKS.DBF does not open"
  "verify_$action" "$ZX_TMP/after"
  # Files the program did not make: only the leftovers of an interrupted temporary copy.
  for f in "$data"/* "$data"/.[!.]*; do
    [ -e "$f" ] || continue
    case $(basename "$f") in
      CHKSHELL.DBF | CHECKS.DBF | CHECKS.NDX | MEMONDX.NDX | NEW[0-9].DBF) ;;
      .zxtmp*) litter=$((litter + 1)) ;;
      *) trial_fail "unexpected file $(basename "$f")" ;;
    esac
  done

  # The program starts again on what was left, opens the register and quits with status 0.
  start_program r
  zx_send r "0"
  st=$(wait_status)
  [ "$st" = 0 ] || trial_fail "the restarted program ended with status $st"
  zx_tmux_end r
  [ "$st" = 0 ] && restarts=$((restarts + 1))
  ((problem)) || rm -rf "$data"
done

echo "kill trials: $TRIALS, failed: $failed, restarted cleanly: $restarts," \
  "temporary files left (the next write in the folder removes them): $litter"
for k in "${!hits[@]}"; do printf '  %-60s %4d\n' "$k" "${hits[$k]}"; done | sort
((failed == 0))
