#!/usr/bin/env bash
# Pennaro driven by real input (xdotool) on a canvas handed over on the command line:
# a pen drag leaves ink, the erasing rectangle chosen with the X key clears it again, a
# filled polygon appears after its closing double click, and the rotation tool turns
# the view (the paper's corner becomes desk). The X key and clicks on the palette move
# its red frame (pixels read back from the screen), and the palette's place kept as
# ToolX/ToolY survives a restart.
# With BRISOLAN_SCREENS set to a folder, screenshots of each step are saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
fixture=$BRISOLAN_BIN/tests/wpb_fixture.exe
autosave=$BRISOLAN_BIN/app/\$\$\$tmp.wpb
key='Software\Stellwane\Brisolan'
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  rm -rf "$work" "$autosave"
  run "$probe" reg-delete-value "$key" ToolX || true
  run "$probe" reg-delete-value "$key" ToolY || true
  run "$probe" reg-delete-value "$key" Japanese || true
}
trap cleanup EXIT
keep() { [ -z "${BRISOLAN_SCREENS:-}" ] || cp "$work/screen.png" "$BRISOLAN_SCREENS/$1"; }
grab() { import -window root -depth 8 "$work/screen.png"; }
# The red, green and blue bytes of screen pixel (x, y) of the last grab, as "r g b".
pixel() {
  convert "$work/screen.png" -crop "1x1+$1+$2" -depth 8 txt:- |
    sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{printf "%d %d %d\n", $1, $2, $3}'
}
dark() { read -r r g b < <(pixel "$1" "$2"); [ $((r + g + b)) -lt 200 ]; }
white() { read -r r g b < <(pixel "$1" "$2"); [ $((r + g + b)) -gt 700 ]; }
# The desk around the paper: a middle grey.
desk() {
  read -r r g b < <(pixel "$1" "$2")
  [ "$r" = "$g" ] && [ "$g" = "$b" ] && [ "$r" -gt 40 ] && [ "$r" -lt 160 ]
}
# The first white pixel of the last grab from (x, y) on, rightwards (x) or downwards (y),
# within n pixels. (awk reads to the end: leaving early would break the pipe.)
first_white() {  # x|y x y n
  local crop
  if [ "$1" = x ]; then crop="${4}x1+$2+$3"; else crop="1x${4}+$2+$3"; fi
  convert "$work/screen.png" -crop "$crop" -depth 8 txt:- |
    sed -n 's/^\([0-9]*\),\([0-9]*\):.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3 \4 \5/p' |
    awk -v axis="$1" -v x="$2" -v y="$3" \
      '!found && $3 + $4 + $5 > 700 { print (axis == "x" ? x + $1 : y + $2); found = 1 }'
}
reddish() { read -r r g b < <(pixel "$1" "$2"); [ "$r" -gt $((b + 40)) ] && [ "$r" -gt $((g + 40)) ]; }
# A drag with the left button along the screen points "x,y x,y ...".
drag() {
  local first=$1; shift
  xdotool mousemove "${first%,*}" "${first#*,}" mousedown 1
  for p in "$first" "$@"; do xdotool mousemove "${p%,*}" "${p#*,}"; done
  xdotool mouseup 1
}
click() { xdotool mousemove "$1" "$2" click 1; }
# Grabs the screen until every check "name x y" (dark, white, desk, reddish or ! with one
# of them) holds on it, for up to 10 s; the screenshot stays in $work/screen.png.
shows() {
  local deadline=$(($(date +%s%N) + 10000000000)) check ok
  while :; do
    grab
    ok=1
    for check in "$@"; do
      # shellcheck disable=SC2086
      if ! eval $check; then ok=; break; fi
    done
    [ -n "$ok" ] && return 0
    [ "$(date +%s%N)" -lt "$deadline" ] || { echo "$check" >"$work/failed-check"; return 1; }
  done
}
# Without a window manager nothing keeps the palette above the main window: its X
# window (found by its place and size) is raised by hand.
raise_palette() {
  local l t r b xid
  read -r l t r b < <(run "$probe" window-rect TToolsWindow)
  xid=$(xwininfo -root -children | grep -F " $((r - l))x$((b - t))+$l+$t " | awk '{print $1}' | head -n 1)
  [ -n "$xid" ] && xdotool windowraise "$xid"
}
palette() {  # palette x y: a click on the palette's client point
  raise_palette
  read -r px py _ < <(run "$probe" client-rect TToolsWindow)
  click $((px + $1)) $((py + $2))
}

run "$probe" reg-delete-value "$key" ToolX || true
run "$probe" reg-delete-value "$key" ToolY || true
run "$probe" reg-dword "$key" Japanese 1  # the close question's language
rm -f "$autosave"
run "$fixture" "$(winpath "$work/canvas.wpb")" 320 240 || fail "fixture"
start_pennaro "$(winpath "$work/canvas.wpb")"
run "$probe" wait TToolsWindow 20000 >/dev/null || fail "no tool palette"
foreground TBsMain
read -r cx cy cw ch _ < <(run "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
read -r px py pw ph < <(run "$probe" client-rect TToolsWindow)
[ "$pw $ph" = "63 151" ] || fail "palette client $pw x $ph"
raise_palette
# A band across the lower middle of the canvas, below the fixture's lines.
mx=$((cx + cw / 2)) my=$((cy + ch / 2 + 40))
failed() { fail "$1: $(cat "$work/failed-check") is not so: $(pixel $(cut -d' ' -f2,3 <"$work/failed-check" | sed 's/^! //'))"; }

shows "reddish $((px + 15)) $((py + 1))" "! reddish $((px + 45)) $((py + 51))" ||
  failed "the palette at the start (the pen framed, the erasing rectangle not)"
keep pen-start.png

# The pen.
xdotool mousemove "$mx" "$my" click 1  # the drawing window takes the input
points=()
for i in $(seq 0 20); do points+=("$((mx - 60 + 6 * i)),$my"); done
drag "${points[@]}"
shows "dark $((mx - 40)) $my" "dark $mx $my" "dark $((mx + 40)) $my" || failed "no ink"
keep pen-stroke.png

# The erasing rectangle, chosen with X, over the middle of the stroke.
foreground TBsMain
xdotool key x
raise_palette
shows "reddish $((px + 45)) $((py + 51))" "! reddish $((px + 15)) $((py + 1))" ||
  failed "the palette after X (the erasing rectangle framed, the pen not)"
keep pen-palette-erase.png
drag "$((mx - 20)),$((my - 15))" "$((mx)),$((my))" "$((mx + 20)),$((my + 15))"
shows "white $mx $my" "dark $((mx - 40)) $my" || failed "the rectangle's erasing (the middle white, the left ink)"
keep pen-erased.png

# A filled polygon: two clicks and a double click, its band shown before the close.
palette 15 85
shows "reddish $((px + 15)) $((py + 76))" "! reddish $((px + 45)) $((py + 51))" ||
  failed "the palette (the filled polygon framed, the erasing rectangle not)"
click $((mx - 100)) $((my - 80))
click $((mx - 60)) $((my - 80))
xdotool mousemove $((mx - 80)) $((my - 50)) mousemove $((mx - 80)) $((my - 40))
shot pen-polygon-band.png
xdotool click --repeat 2 --delay 60 1
shows "dark $((mx - 80)) $((my - 70))" || failed "the polygon is not filled"
keep pen-polygon.png

# The rotation tool turns the view by about half a radian around the window's centre:
# the paper's top left corner turns away and the desk shows there.
left=$(first_white x "$cx" $((my - 40)) "$cw")
top=$(first_white y "$mx" "$cy" "$ch")
[ -n "$left" ] && [ -n "$top" ] || fail "no paper edge found"
desk $((left - 3)) $((top - 3)) || fail "no desk beside the paper's corner: $(pixel $((left - 3)) $((top - 3)))"
white $((left + 3)) $((top + 3)) || fail "the paper's corner is not white: $(pixel $((left + 3)) $((top + 3)))"
palette 45 110
drag "$((mx + 100)),$((my - 60))" "$((mx + 60)),$((my - 60))" "$((mx + 20)),$((my - 60))"
shows "desk $((left + 3)) $((top + 3))" || failed "the paper's corner did not turn away"
keep pen-rotated.png
palette 15 10

# The palette's place survives a restart.
close_pennaro "アプリケーションを終了しますか"
tx=$(run "$probe" reg-read "$key" ToolX) || fail "ToolX not written"
ty=$(run "$probe" reg-read "$key" ToolY) || fail "ToolY not written"
run "$probe" reg-dword "$key" ToolX 700
run "$probe" reg-dword "$key" ToolY 400
start_pennaro
run "$probe" wait TToolsWindow 20000 >/dev/null || fail "no tool palette after the restart"
read -r left top _ < <(run "$probe" window-rect TToolsWindow)
[ "$left $top" = "700 400" ] || fail "the palette is at $left $top, not at its saved place"
close_pennaro
[ "$(run "$probe" reg-read "$key" ToolX)" = 700 ] || fail "ToolX changed"
echo "pen tools: stroke, erasing rectangle, polygon, rotation, palette frame and place ok (first place $tx,$ty)"
