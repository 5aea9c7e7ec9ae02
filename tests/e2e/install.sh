#!/usr/bin/env bash
# cmake --install into a temporary prefix: the program, its data folder and the manual page; the
# installed program finds ERROR.TXT in the data folder.
set -euo pipefail
BUILD_DIR=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/zx-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cmake --install "$BUILD_DIR" --prefix "$prefix" >/dev/null
for f in bin/zorbix share/zorbix/ERROR.TXT share/zorbix/CHKSHELL.DBF share/zorbix/CCHRPORT.FRM \
  share/man/man1/zorbix.1; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# The message text comes from ERROR.TXT; without it the message would be a bare number.
set +e
err=$("$prefix/bin/zorbix" verify "$prefix/none.dbf" 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 1 ] || fail "status $status"
case "$err" in
  *"none.dbf: File does not exist"*) ;;
  *) fail "ERROR.TXT not found by the installed program: $err" ;;
esac
"$prefix/bin/zorbix" help | grep -q "statement" || fail "help"
# The template verifies clean.
"$prefix/bin/zorbix" verify "$prefix/share/zorbix/CHKSHELL.DBF" >/dev/null || fail "template"
if command -v man >/dev/null; then
  man -l "$prefix/share/man/man1/zorbix.1" 2>/dev/null | grep -q "zorbix verify register" ||
    fail "manual page"
fi
echo ok
