#!/usr/bin/env bash
# cmake --install into a temporary prefix: the program, its data folder, the manual page, the
# bash completion and the documents; the installed program finds its data folder, and init makes
# a folder ready from it.
source "$(dirname "$0")/lib.sh"
set -eo pipefail
prefix="$ZX_TMP/prefix"
cmake --install "$BUILD_DIR" --prefix "$prefix" >/dev/null
for f in bin/zorbix share/zorbix/ERROR.TXT share/zorbix/CHKSHELL.DBF share/zorbix/CCHRPORT.FRM \
  share/man/man1/zorbix.1.gz share/bash-completion/completions/zorbix share/doc/zorbix/README.md \
  share/doc/zorbix/changelog.gz share/doc/zorbix/copyright; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# The message text comes from ERROR.TXT; without it the message would be a bare number. A file
# that is not a table is a problem in the data: status 1.
echo junk >"$prefix/junk.dbf"
set +e
err=$("$prefix/bin/zorbix" export "$prefix/junk.dbf" 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 1 ] || fail "status $status"
case "$err" in
  *"junk.dbf: Not a valid table file"*) ;;
  *) fail "ERROR.TXT not found by the installed program: $err" ;;
esac
"$prefix/bin/zorbix" help | grep -q "statement" || fail "help"
# The template verifies clean; init copies it and the form from the data folder.
"$prefix/bin/zorbix" verify "$prefix/share/zorbix/CHKSHELL.DBF" >/dev/null || fail "template"
"$prefix/bin/zorbix" init "$prefix/checks" </dev/null >/dev/null || fail "init"
cmp -s "$prefix/checks/CCHRPORT.FRM" "$prefix/share/zorbix/CCHRPORT.FRM" || fail "form not copied"
"$prefix/bin/zorbix" verify "$prefix/checks/CHECKS.DBF" >/dev/null || fail "first register"
# The manual page names the installed prefix, never a placeholder.
page=$(zcat "$prefix/share/man/man1/zorbix.1.gz")
grep -q "$prefix/share/zorbix\|/share/zorbix/" <<<"$page" || fail "FILES"
if grep -q "<prefix>\|@[A-Z_]*@\|%[A-Z_]*%" <<<"$page"; then
  fail "manual page placeholder left"
fi
if command -v man >/dev/null; then
  man -l "$prefix/share/man/man1/zorbix.1.gz" 2>/dev/null | grep -q "zorbix verify REGISTER" ||
    fail "manual page"
fi
echo ok
