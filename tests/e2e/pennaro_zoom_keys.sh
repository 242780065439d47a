#!/usr/bin/env bash
# Pennaro's zoom keys typed through the X server, as a user types them: after File >
# New's OK the keys reach the new canvas without a click, and every zoom combination
# with Alt zooms and refits the window to the paper. Under the X server's default
# keymap Ctrl+Alt with the keypad's plus or minus, or with F5 or F6, never delivers its
# press (the server keeps it for video-mode and console switching), only its release;
# the keys are let go as a user does, the letter first, then Alt and Ctrl. With
# BRISOLAN_SCREENS set to a folder, a screenshot of the refitted window is saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
key='Software\Stellwane\Brisolan'
pid=
trap end_pennaro EXIT
caption() { run "$probe" children TBsMain TDrawWindow | cut -f2; }
zoom_is() { [[ $(caption) == *" : $1%" ]]; }
client() { run "$probe" child-client TBsMain TDrawWindow | cut -d' ' -f1,2; }

run "$probe" reg-dword "$key" Japanese 0
# The window refitted at 400 % needs the frame of a first start, maximised: a smaller one
# stored by an earlier test on the same desktop holds the window inside it.
run "$probe" reg-dword "$key" Maximized 1
start_pennaro
foreground TBsMain
run "$probe" command TBsMain cmNewCanvas
run "$probe" wait-visible TNewWindow 10000 >/dev/null || fail "the new-canvas dialog did not show"
run "$probe" set-edit TNewWindow 0 200
run "$probe" set-edit TNewWindow 1 150
run "$probe" click-text TNewWindow OK
wait_for 10 zoom_is 100 || fail "no canvas: '$(caption)'"
foreground TBsMain

# Straight after OK the keyboard is the canvas's: F5 zooms in, F6 back out.
xdotool key F5
wait_for 5 zoom_is 150 || fail "F5 after the dialog's OK: '$(caption)'"
xdotool key F6
wait_for 5 zoom_is 100 || fail "F6: '$(caption)'"
[ "$(client)" = "280 230" ] || fail "not fitted at the start: $(client)"

# Each combination, with the zoom it reaches and the client area fitted to the
# 200 x 150 paper there (its scaled size plus 80).
while read -r keys zoom width height; do
  xdotool ${keys//,/ }
  wait_for 5 zoom_is "$zoom" || fail "${keys//,/ }: '$(caption)', not $zoom%"
  wait_for 5 test "$(client)" = "$width $height" ||
    fail "${keys//,/ }: client $(client), not refitted to $width $height"
  [ "$zoom" = 400 ] && shot pennaro-zoom-keys.png
done <<'EOF'
keydown,ctrl,keydown,alt,key,KP_Add,keyup,alt,keyup,ctrl 150 380 305
keydown,ctrl,keydown,alt,key,plus,keyup,alt,keyup,ctrl 200 480 380
keydown,alt,key,F5,keyup,alt 300 680 530
keydown,ctrl,keydown,alt,key,F5,keyup,alt,keyup,ctrl 400 880 680
keydown,ctrl,keydown,alt,key,KP_Subtract,keyup,alt,keyup,ctrl 300 680 530
keydown,ctrl,keydown,alt,key,minus,keyup,alt,keyup,ctrl 200 480 380
keydown,alt,key,F6,keyup,alt 150 380 305
keydown,ctrl,keydown,alt,key,F6,keyup,alt,keyup,ctrl 100 280 230
EOF

close_pennaro "Are you ready to close application?"
echo "zoom keys ok"
