# How lib.sh ends a script: a part skipped, the rest passed, is a skip (status 77), never a
# pass; a failure stays a failure; a script that skipped nothing passes.
source "$(dirname "$0")/lib.sh"
ends() {
  local status=0
  bash -c "source '$SOURCE_DIR/tests/e2e/lib.sh' '$BUILD_DIR' '$SOURCE_DIR'; $1" >/dev/null 2>&1 ||
    status=$?
  [ "$status" -eq "$2" ] || fail "'$1' ended with $status, not $2"
}
ends 'true' 0
ends 'zx_skip_part "a part" "a tool missing"; true' 77
ends 'zx_skip_part "a part" "a tool missing"; fail "after it"' 1
ends 'zx_needs no-such-program' 1
echo "lib.sh's ends: ok"
