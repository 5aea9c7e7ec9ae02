#!/usr/bin/env bash
# The bash completion: commands, a command's options and an option's choices read from the
# program's own help, register files for the arguments.
source "$(dirname "$0")/lib.sh"
set -eo pipefail
cd "$ZX_TMP"
touch CHECKS.DBF house.dbf notes.txt
mkdir sub
export PATH="$BUILD_DIR:$PATH"
# shellcheck source=/dev/null
source "$SOURCE_DIR/doc/zorbix.bash-completion"
complete_line() {  # the words of a command line, the last one being completed
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _zorbix
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
commands=$(complete_line zorbix "")
for c in init statement export numbers verify version help; do
  [[ " $commands" == *" $c "* ]] || fail "command $c not offered: $commands"
done
[ "$(complete_line zorbix ver)" = "verify version " ] || fail "ver: $(complete_line zorbix ver)"
options=$(complete_line zorbix statement CHECKS.DBF --)
for o in --apply --days --columns --balance --help; do
  [[ " $options" == *" $o "* ]] || fail "option $o not offered: $options"
done
[ "$(complete_line zorbix export CHECKS.DBF --format "")" = "csv ledger qif " ] ||
  fail "format choices: $(complete_line zorbix export CHECKS.DBF --format "")"
[ "$(complete_line zorbix numbers CHECKS.DBF --break "")" = "" ] || fail "a number is the user's"
registers=$(complete_line zorbix verify "")
[ "$registers" = "CHECKS.DBF house.dbf sub " ] || fail "registers: $registers"
[ "$(complete_line zorbix init "")" = "sub " ] || fail "init takes a folder"
echo ok
