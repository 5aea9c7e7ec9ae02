# NO_COLOR set and not empty: the display of a terminal without colours (reverse video, no colour
# escapes) on a terminal that has them; set and empty, it asks for nothing and colours stay.
source "$(dirname "$0")/lib.sh"
zx_needs zorbix

for value in 1 ""; do
  s=nc${value:-empty}
  zx_tmux_start "$s" 80 25 sh -c "NO_COLOR='$value' exec '$ZORBIX'"
  zx_wait_for "$s" "Press any key to continue..."
  zx_wait_for "$s" "ZORBIX"
  colours=$(zx_capture "$s" -e)
  if [ -n "$value" ]; then
    # tmux writes the default colours (39, 49) itself; any other colour is the program's.
    echo "$colours" | grep -qE $'\e\\[(3[0-8]|4[0-8]|9[0-7]|10[0-7])[;m]' &&
      fail "NO_COLOR=$value: colour escapes on the screen"
    echo "$colours" | grep -qE $'\e\\[([0-9;]*;)?7m' || fail "NO_COLOR=$value: the title is not in reverse video"
  else
    echo "$colours" | grep -qF $'\e[30m\e[47m' || fail "NO_COLOR empty: the title is not black on white"
  fi
  zx_tmux_end "$s"
  echo "NO_COLOR='$value': ok"
done
echo "PASS"
