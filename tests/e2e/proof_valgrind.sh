# Valgrind memcheck over an end-to-end session on the real program: start-up, a check entered,
# the balance screen, the whole listing, the check-number index built, quit. No invalid read or
# write, no use of uninitialised memory, no definite leak (ncurses keeps some memory reachable
# on purpose: that is not counted). Skipped (status 77, which ctest reports as a skip) when
# valgrind is not installed or the program is built with AddressSanitizer.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix

if ! command -v valgrind >/dev/null; then
  echo "valgrind is not installed: skipped"
  exit 77
fi
if grep -qa "__asan_init" "$ZORBIX" || ldd "$ZORBIX" 2>/dev/null | grep -q libasan; then
  echo "zorbix is built with AddressSanitizer, which valgrind cannot run: skipped"
  exit 77
fi
# An older valgrind gives up on debug information it cannot read (clang's DWARF 5).
if valgrind --log-fd=1 "$ZORBIX" --version 2>/dev/null | grep -q "debuginfo reader"; then
  echo "valgrind cannot read this build's debug information (build with -gdwarf-4): skipped"
  exit 77
fi

data="$ZX_TMP/data"
zx_data_folder "$data"
"$BUILD_DIR/mksample" "$data/CHECKS.DBF" || fail "mksample failed"

log="$ZX_TMP/valgrind.log"
zx_tmux_start vg 80 25 sh -c "cd '$data' && valgrind --error-exitcode=9 --leak-check=full \
  --errors-for-leak-kinds=definite --track-origins=yes --log-file='$log' '$ZORBIX'; \
  echo EXIT=\$? > '$ZX_TMP/exit'; sleep 60"
t=60  # everything is slower under valgrind
zx_to_menu vg checks $t

zx_send vg "1"
zx_wait_for vg "Enter <0> to EXIT" $t
zx_send vg "123" Enter
zx_wait_for vg "Enter <RETURN>" $t
zx_send vg "031524" "grocer" Enter "12.50" Enter "f" NPage
zx_wait_for vg " CHECK NO.     124 " $t
zx_send vg "0" Enter
zx_wait_for vg "ENTER DESIRED ACTION" $t

zx_send vg "L"
for _ in $(seq 10); do  # the listing pauses at every full screen
  sleep 1
  zx_capture vg | grep -qF "ENTER DESIRED ACTION" && break
  zx_send vg " "
done
zx_wait_for vg "ENTER DESIRED ACTION" $t

zx_send vg "3"
zx_wait_for vg "BROWSE OR INDIVIDUAL MODE" $t
zx_send vg "i"
zx_wait_for vg "ENTER CANCELLED CHECK NO." $t
zx_send vg "120" Enter
zx_wait_for vg "Is this the one ?" $t
zx_send vg "y"
zx_wait_for vg "ENTER CANCELLED CHECK NO." $t
zx_send vg "0" Enter
zx_wait_for vg "BROWSE OR INDIVIDUAL MODE" $t
zx_send vg "q"
zx_wait_for vg "ENTER DESIRED ACTION" $t
zx_send vg "0"

for _ in $(seq 600); do [ -s "$ZX_TMP/exit" ] && break; sleep 0.1; done
st=$(cat "$ZX_TMP/exit" 2>/dev/null)
summary=$(grep -E "ERROR SUMMARY|definitely lost" "$log" | sed 's/^==[0-9]*== *//' | tr '\n' ' ')
[ "$st" = "EXIT=0" ] || { cat "$log" >&2; fail "under valgrind: $st; $summary"; }
echo "valgrind: $summary"
echo "PASS"
