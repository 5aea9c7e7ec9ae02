# The program as a new user first meets it, in an 80 x 25 terminal: the title and notice, the
# register question, the command-file drive, the main menu and its colours, a new register made
# from the menu, restart (with the listing of the drive) back to the title, and quit with 0.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix mksample

# A fresh data folder, the default drive: the template and a sample register.
data="$ZX_TMP/data"
zx_data_folder "$data"
"$BUILD_DIR/mksample" "$data/SAMPLE.DBF" || fail "mksample failed"

zx_tmux_start zx 80 25 sh -c \
  "cd '$data' && ZORBIX_PRINTER='$data/PRINTER.TXT' '$ZORBIX'; echo EXIT=\$? > '$ZX_TMP/exit'; sleep 60"

# --- title, notice, register, drive, menu ---------------------------------------------------
zx_wait_for zx "Press any key to continue..."
screen=$(zx_capture zx)
echo "$screen" | grep -qF "╔═════" || fail "title box not drawn"
echo "$screen" | grep -qF "ZORBIX" || fail "no product title"
echo "$screen" | grep -qF "I am ZORBIX, the keeper of your checking account register." ||
  fail "no notice"
zx_send zx Enter
zx_wait_for zx "Enter Check database name ('b:dfile')  {<RETURN> for listing } :"
zx_send zx "sample" Enter
zx_wait_for zx "Disk drive containing command files ('A', 'B', 'C', etc.) ? :"
zx_send zx Enter
zx_wait_for zx "ENTER DESIRED ACTION   ( 0 - 9, L, U, C )"
screen=$(zx_capture zx)
for item in "0 - EXIT TO Operating System Level" "1 - ENTER NEW CHECKS & CHARGES" \
  "9 - RESTART FOR NEW CHECK REGISTER FILE" "C - CREATE A NEW CHECK REGISTER FILE"; do
  echo "$screen" | grep -qF "$item" || fail "menu item missing: $item"
done

# The menu's colours: the prompt black on white, the frame and the rule under the title dark
# grey on white, the title black on white, the items white on black.
colours=$(zx_capture zx -e)
echo "$colours" | grep -qF $'\e[30m\e[47m      ENTER DESIRED ACTION   ( 0 - 9, L, U, C )     ' ||
  fail "menu prompt not black on white"
echo "$colours" | grep -qF $'\e[90m\e[47m║────────' || fail "title rule not dark grey on white"
echo "$colours" | grep -F $'\e[30m                               ZORBIX' | grep -qF $'\e[47m' ||
  fail "menu title not black on white"
echo "$colours" | grep -F $'\e[37m 1 - ENTER NEW CHECKS & CHARGES' | grep -qF $'\e[40m' ||
  fail "menu items not white on black"

# --- a new register from the menu -------------------------------------------------------------
zx_send zx "c"
zx_wait_for zx "Enter name of New Check Register file ('b:dfile') :"
zx_send zx "newbook" Enter
zx_wait_for zx "THE NEW CHECK REGISTER FILE HAS BEEN CREATED."
zx_send zx Space
zx_wait_for zx "ENTER DESIRED ACTION"
[ -f "$data/NEWBOOK.DBF" ] || fail "the new register was not created"

# --- restart: the title again, then the listing of the drive ---------------------------------
zx_send zx "9"
zx_wait_for zx "Press any key to continue..."
zx_capture zx | grep -qF "I am ZORBIX" || fail "restart did not show the notice again"
zx_send zx Enter
zx_wait_for zx "{<RETURN> for listing }"
zx_send zx Enter
zx_wait_for zx "Drive for Check data file listing ('A', 'B', 'C', etc.) ? :"
zx_send zx Enter
zx_wait_for zx "Database Files    # Records    Last Update     Size"
screen=$(zx_capture zx)
echo "$screen" | grep -qE "^SAMPLE\.DBF +32 " || fail "listing does not show the sample register"
echo "$screen" | grep -qE "^NEWBOOK\.DBF +0 " || fail "listing does not show the new register"
zx_send zx "newbook" Enter
zx_wait_for zx "Disk drive containing command files"
zx_send zx Enter
zx_wait_for zx "ENTER DESIRED ACTION"

# --- quit --------------------------------------------------------------------------------------
zx_quit zx "$ZX_TMP/exit"
echo "startup_menu: ok"
