# What a real keyboard sends, through the ncurses back end: UTF-8 letters that code page 437
# has (stored as their 437 bytes), characters it lacks (emoji, CJK: refused where typed, never
# stored mangled), and a paste of thousands of keys into a form (nothing crashes, nothing is
# lost of what the form shows, the program goes on).
source "$(dirname "$0")/lib.sh"
zx_needs zorbix zxcheck

data="$ZX_TMP/data"
zx_data_folder "$data"
cp "$data/CHKSHELL.DBF" "$data/CHECKS.DBF"

zx_tmux_start in 80 25 sh -c "cd '$data' && '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/exit'; sleep 60"
zx_to_menu in checks

# --- letters in and out of code page 437 --------------------------------------------------------
zx_send in "1"
zx_wait_for in "Enter <0> to EXIT"
zx_send in "10" Enter
zx_wait_for in "Enter <RETURN>"
zx_send in "010224"
zx_send in -l "jos😀é中ñ"
zx_send in Enter "5" Enter
zx_send in -l "ΩΣ🎉"
zx_send in NPage
zx_wait_for in " CHECK NO.      11 "

# --- a paste of thousands of keys into the payee, then the amount ---------------------------
zx_send in "11" Enter
zx_wait_for in "Enter <RETURN>"
zx_send in "020224"
# Letters only, so the paste stays in this form: the payee takes the first 25, the amount
# refuses the rest (the cursor stays there) and nothing else is typed anywhere.
paste=$(head -c 20000 /dev/urandom | tr -dc 'A-Za-z' | head -c 2000)
zx_send in -l "$paste"
zx_send in NPage
zx_wait_for in " CHECK NO.      12 " 30
zx_send in "0" Enter
zx_wait_for in "ENTER DESIRED ACTION"
zx_send in "0"
for _ in $(seq 100); do [ -s "$ZX_TMP/exit" ] && break; sleep 0.1; done
[ "$(cat "$ZX_TMP/exit" 2>/dev/null)" = "EXIT=0" ] || fail "the program did not end with status 0"

"$ZXCHECK" "$data" >/dev/null || fail "zxcheck: $("$ZXCHECK" "$data")"
"$ZXCHECK" --dump "$data/CHECKS.DBF" >"$ZX_TMP/records"
[ "$(wc -l <"$ZX_TMP/records")" -ge 1 ] || fail "the check was not stored"
# CTO: J O S, e-acute and n-tilde stored as their capitals (437: 90, A5); the emoji and the
# CJK letter refused. MEMO: capital omega (437: EA), capital sigma (437: E4); the emoji refused.
want=$(printf ' %6s%-25s%10s%-8s%-12s%s' 10 $'JOS\x90\xa5' 5.00 01/02/24 $'\xea\xe4' F)
got=$(head -1 "$ZX_TMP/records")
[ "$got" = "$want" ] || fail "stored [$(printf '%s' "$got" | od -An -c | tr -s ' ')], not [$want]"
cto=$(printf '%s' "${paste:0:25}" | tr a-z A-Z)
want=$(printf ' %6s%-25s%10s%-8s%-12s%s' 11 "$cto" 0.00 02/02/24 "" F)
[ "$(sed -n 2p "$ZX_TMP/records")" = "$want" ] || fail "pasted record [$(sed -n 2p "$ZX_TMP/records")], not [$want]"
[ "$(wc -l <"$ZX_TMP/records")" = 2 ] || fail "$(wc -l <"$ZX_TMP/records") records stored, not 2"
# Every stored byte of every record is a character, never a control or a split UTF-8 sequence.
LC_ALL=C grep -q $'[\x01-\x1f\x7f]' "$ZX_TMP/records" && fail "a control character was stored"
echo "PASS"
