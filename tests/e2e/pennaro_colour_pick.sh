#!/usr/bin/env bash
# Pennaro driven by real input (xdotool): a colour picked on the colour window's hue bar
# and square is the colour of the next pen stroke (pixels read back from the screen,
# twice with two hues), the A, S, D and F keys typed on the drawing window choose
# the brush window's tabs, which its caption names, and Tab there hides the five tool
# windows and shows them again, once per press.
# With BRISOLAN_SCREENS set to a folder, screenshots of each step are saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
fixture=$BRISOLAN_BIN/tests/wpb_fixture.exe
autosave=$BRISOLAN_BIN/app/\$\$\$tmp.wpb
key='Software\Stellwane\Brisolan'
work=$(mktemp -d)
pid=
# Pennaro ended first: its close would write the main window's place again.
cleanup() {
  end_pennaro
  forget_main_window_place
  rm -rf "$work" "$autosave"
}
trap cleanup EXIT
keep() { [ -z "${BRISOLAN_SCREENS:-}" ] || cp "$work/screen.png" "$BRISOLAN_SCREENS/$1"; }
grab() { import -window root -depth 8 "$work/screen.png"; }
# The red, green and blue bytes of the screen pixels from (x, y) rightwards (one, or
# WIDTH) of the last grab, a line each.
pixels() {  # x y [width]
  convert "$work/screen.png" -crop "${3:-1}x1+$1+$2" -depth 8 txt:- |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{printf "%d %d %d\n", $1, $2, $3}'
}
pixel() { pixels "$1" "$2"; }
# Whether two "r g b" colours are within 24 of each other in every channel (the
# stroke's edge softens its colour a little).
near() {
  local a b
  read -r -a a <<<"$1"
  read -r -a b <<<"$2"
  for i in 0 1 2; do
    d=$((a[i] - b[i]))
    [ "${d#-}" -le 24 ] || return 1
  done
}
saturated() {  # whether the colour "r g b" is far from grey
  local r g b max min
  read -r r g b <<<"$1"
  max=$r min=$r
  for c in $g $b; do [ "$c" -gt "$max" ] && max=$c; [ "$c" -lt "$min" ] && min=$c; done
  [ $((max - min)) -gt 120 ]
}
# Without a window manager nothing keeps the tool windows above the main window.
raise_colour() {
  for w in $(xdotool search --name 'Color Palette' 2>/dev/null); do xdotool windowraise "$w"; done
}
caption_is() { [ "$(run "$probe" text TPenWindow2)" = "$1" ]; }
brush_key() {  # letter, the brush's name: the key typed, the brush window names the brush
  xdotool key "$1"
  wait_for 10 caption_is "BrushInfo : \"$2\"" || fail "key $1: '$(run "$probe" text TPenWindow2)'"
}
# The swatch's colour into $picked once it is a strong colour other than $previous and
# stays so while the program goes back to its messages (both clicks taken in).
swatch_picked() {
  grab
  picked=$(pixel $((kx + 24)) $((ky + 112)))
  saturated "$picked" || return 1
  [ -z "$previous" ] || ! near "$picked" "$previous" || return 1
  run "$probe" sync TBsMain
  grab
  [ "$(pixel $((kx + 24)) $((ky + 112)))" = "$picked" ]
}
# The pen's pressure builds up over the first points Pennaro takes in and falls at the
# pen's lift, so a stroke fades in and out at its ends. Moves sent faster than Pennaro
# reads them reach it as fewer points farther apart (the system merges the moves
# waiting in its queue), and the fades then reach further along, by how much depends
# on the load on the machine. So the stroke, from mx - 90 to mx + 60, counts as in the
# picked colour when at least 10 of the 121 pixels from mx - 60 to mx + 60 are: a
# faded stretch of another colour is not near it, and those 10 are there even when
# only every fifth move reaches Pennaro.
stroke_matches() {  # how many pixels of the stroke's middle are near the picked colour
  local n=0 c
  while read -r c; do near "$c" "$picked" && n=$((n + 1)); done < <(pixels $((mx - 60)) "$y" 121)
  echo "$n"
}
stroke_in_picked() {
  grab
  [ "$(stroke_matches)" -ge 10 ]
}

tool_windows_shown() {  # how many of the five tool windows are visible
  local n=0 c
  for c in TToolsWindow TPenWindow2 TColorWindow TLayerWindow TPreviewWindow; do
    run "$probe" wait-visible "$c" 1 >/dev/null 2>&1 && n=$((n + 1))
  done
  echo "$n"
}
shown_count_is() { [ "$(tool_windows_shown)" = "$1" ]; }

run "$probe" reg-dword "$key" Japanese 0
# A main window left maximised by an earlier test would cover the tool windows (no window
# manager keeps them above it).
run "$probe" reg-dword "$key" Maximized 0
rm -f "$autosave"
run "$fixture" "$(winpath "$work/canvas.wpb")" 320 240 || fail "fixture"
start_pennaro "$(winpath "$work/canvas.wpb")"
run "$probe" wait TColorWindow 20000 >/dev/null || fail "no colour window"
foreground TBsMain
read -r cx cy cw ch _ < <(run "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
mx=$((cx + cw / 2)) my=$((cy + ch / 2 + 40))

# Each hue row, then the square's top right corner; the swatch shows the picked colour,
# the next stroke (a band across the canvas, lower for each pick) is painted in it.
previous=
row=0
for hue in 10 70; do
  raise_colour
  read -r kx ky _ < <(run "$probe" client-rect TColorWindow)
  xdotool mousemove $((kx + 191)) $((ky + hue)) click 1
  xdotool mousemove $((kx + 49 + 120)) $((ky + 4)) click 1
  wait_for 10 swatch_picked ||
    fail "the swatch after hue row $hue is not a strong colour other than '$previous': $picked"
  previous=$picked

  y=$((my + 30 * row))
  xdotool mousemove "$mx" "$y" click 1  # the drawing window takes the input
  xdotool mousemove $((mx - 90)) "$y" mousedown 1
  for i in $(seq 1 25); do xdotool mousemove $((mx - 90 + 6 * i)) "$y"; done
  xdotool mouseup 1
  xdotool mousemove $((cx + 5)) $((cy + 5))
  wait_for 10 stroke_in_picked ||
    fail "hue row $hue: $(stroke_matches) pixels of the stroke in the picked colour $picked; at mx - 60, mx and mx + 60: $(for dx in -60 0 60; do pixel $((mx + dx)) "$y"; done | tr '\n' ',')"
  keep "colour-pick-$hue.png"
  row=$((row + 1))
done

# The brush keys on the drawing window; the caption names the chosen brush.
xdotool mousemove "$mx" $((my - 60)) click 1  # a dab, and the drawing window has the focus
foreground TBsMain
for step in 's Watercolor' 'd Blur (new)' 'f Eraser' 'a Pencil/Pen'; do
  letter=${step%% *} name=${step#* }
  brush_key "$letter" "$name"
  if [ -n "${BRISOLAN_SCREENS:-}" ]; then  # the brush window raised, after its fade
    for w in $(xdotool search --name 'BrushInfo' 2>/dev/null); do xdotool windowraise "$w"; done
    shot "brush-tab-$letter.png"
  fi
done

# Tab on the drawing window: all five tool windows go, and come back at the next press;
# a single press toggles once (the key handler and the tick's poll share it).
shown_count_is 5 || fail "before Tab $(tool_windows_shown) tool windows are visible"
xdotool key Tab
wait_for 10 shown_count_is 0 || fail "after Tab $(tool_windows_shown) tool windows are visible"
input_taken
shown_count_is 0 || fail "one Tab press showed the tool windows again"
shot tab-hidden.png
xdotool key Tab
wait_for 10 shown_count_is 5 || fail "after a second Tab $(tool_windows_shown) tool windows are visible"
input_taken
shown_count_is 5 || fail "the second Tab press hid the tool windows again"

close_pennaro "Are you ready to close application?"
echo "colour pick: two picked hues painted their strokes; brush keys A S D F and Tab ok"
