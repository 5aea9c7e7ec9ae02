#!/usr/bin/env bash
# The bash completion: commands, a command's options and an option's choices read from the
# program's own help, register files for the arguments.
source "$(dirname "$0")/lib.sh"
set -eo pipefail
cd "$ZX_TMP"
touch CHECKS.DBF house.dbf notes.txt CHKSHELL.DBF nov.ofx dec.QFX jan.csv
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
for c in init statement export numbers chart verify schedule due forecast version help; do
  [[ " $commands" == *" $c "* ]] || fail "command $c not offered: $commands"
done
[ "$(complete_line zorbix ver)" = "verify version " ] || fail "ver: $(complete_line zorbix ver)"
options=$(complete_line zorbix statement CHECKS.DBF --)
for o in --apply --days --columns --balance --help; do
  [[ " $options" == *" $o "* ]] || fail "option $o not offered: $options"
done
[ "$(complete_line zorbix export CHECKS.DBF --format "")" = "csv ledger qif " ] ||
  fail "format choices: $(complete_line zorbix export CHECKS.DBF --format "")"
[ "$(complete_line zorbix schedule CHECKS.DBF p)" = "postpone " ] ||
  fail "schedule actions: $(complete_line zorbix schedule CHECKS.DBF p)"
[ "$(complete_line zorbix schedule CHECKS.DBF add --kind "")" = "charge check deposit " ] ||
  fail "kind choices: $(complete_line zorbix schedule CHECKS.DBF add --kind "")"
[ "$(complete_line zorbix forecast CHECKS.DBF --format "")" = "csv svg text " ] ||
  fail "forecast formats: $(complete_line zorbix forecast CHECKS.DBF --format "")"
[ "$(complete_line zorbix numbers CHECKS.DBF --break "")" = "" ] || fail "a number is the user's"
[ "$(complete_line zorbix chart CHECKS.DBF --format "")" = "csv svg text " ] ||
  fail "chart's formats: $(complete_line zorbix chart CHECKS.DBF --format "")"
[ "$(complete_line zorbix chart CHECKS.DBF -o note)" = "notes.txt " ] ||
  fail "-o takes a file: $(complete_line zorbix chart CHECKS.DBF -o note)"
[ "$(complete_line zorbix chart CHECKS.DBF --from "")" = "" ] || fail "a month is the user's"
options=$(complete_line zorbix chart CHECKS.DBF --)
for o in --from --to --top --format --remember; do
  [[ " $options" == *" $o "* ]] || fail "chart option $o not offered: $options"
done
registers=$(complete_line zorbix verify "")
[ "$registers" = "CHECKS.DBF house.dbf sub " ] || fail "registers: $registers"
# The statement: a register first, then the bank's download, whatever options stand between.
[ "$(complete_line zorbix statement "")" = "CHECKS.DBF house.dbf sub " ] ||
  fail "statement register: $(complete_line zorbix statement "")"
for line in "statement CHECKS.DBF" "statement --days 3 CHECKS.DBF" "statement --apply CHECKS.DBF" \
  "statement CHECKS.DBF --days=3"; do
  # shellcheck disable=SC2086
  got=$(complete_line zorbix $line "")
  [ "$got" = "dec.QFX jan.csv nov.ofx sub " ] || fail "statement file after '$line': $got"
done
[ "$(complete_line zorbix init "")" = "sub " ] || fail "init takes a folder"
echo ok
