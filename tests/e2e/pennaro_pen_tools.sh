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
pennaro=$BRISOLAN_BIN/app/Pennaro.exe
fixture=$BRISOLAN_BIN/tests/wpb_fixture.exe
autosave=$BRISOLAN_BIN/app/\$\$\$tmp.wpb
key='Software\Stellwane\Brisolan'
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then  # the program itself, not only the shell that started it
    run "$probe" close TBsMain >/dev/null 2>&1 || true
    run "$probe" box-text "アプリケーションを終了しますか" 5000 >/dev/null 2>&1 &&
      run "$probe" box-press "アプリケーションを終了しますか" 6 >/dev/null 2>&1 || true
    ends "$pid" 10 || kill_program "$pid"
  fi
  rm -rf "$work" "$autosave"
  run "$probe" reg-delete-value "$key" ToolX || true
  run "$probe" reg-delete-value "$key" ToolY || true
  run "$probe" reg-delete-value "$key" Japanese || true
}
trap cleanup EXIT
shot() { [ -n "${BRISOLAN_SCREENS:-}" ] && cp "$work/screen.png" "$BRISOLAN_SCREENS/$1"; true; }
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
  for p in "$first" "$@"; do xdotool mousemove "${p%,*}" "${p#*,}"; sleep 0.03; done
  xdotool mouseup 1
  sleep 0.3
}
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.2; }
# Without a window manager nothing keeps the palette above the main window: its X
# window (found by its place and size) is raised by hand.
raise_palette() {
  local l t r b xid
  read -r l t r b < <(run "$probe" window-rect TToolsWindow)
  xid=$(xwininfo -root -children | grep -F " $((r - l))x$((b - t))+$l+$t " | awk '{print $1}' | head -n 1)
  [ -n "$xid" ] && xdotool windowraise "$xid"
  sleep 0.3
}
palette() {  # palette x y: a click on the palette's client point
  raise_palette
  read -r px py _ < <(run "$probe" client-rect TToolsWindow)
  click $((px + $1)) $((py + $2))
}
quit() {
  run "$probe" close TBsMain
  run "$probe" box-text "アプリケーションを終了しますか" 10000 >/dev/null || fail "no close question"
  run "$probe" box-press "アプリケーションを終了しますか" 6
  ends "$pid" 20 || fail "Pennaro did not end"
  pid=
}

run "$probe" reg-delete-value "$key" ToolX || true
run "$probe" reg-delete-value "$key" ToolY || true
run "$probe" reg-dword "$key" Japanese 1  # the close question's language
rm -f "$autosave"
run "$fixture" "$(winpath "$work/canvas.wpb")" 320 240 || fail "fixture"
run "$pennaro" "$(winpath "$work/canvas.wpb")" &
pid=$!
run "$probe" wait TToolsWindow 20000 >/dev/null || fail "no tool palette"
wait_for 20 run "$probe" child-rect TBsMain TDrawWindow >/dev/null || fail "no drawing window"
sleep 1
read -r cx cy cw ch _ < <(run "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
read -r px py pw ph < <(run "$probe" client-rect TToolsWindow)
[ "$pw $ph" = "63 151" ] || fail "palette client $pw x $ph"
raise_palette
# A band across the lower middle of the canvas, below the fixture's lines.
mx=$((cx + cw / 2)) my=$((cy + ch / 2 + 40))

grab
shot pen-start.png
reddish $((px + 15)) $((py + 1)) || fail "the pen button is not framed at the start"
reddish $((px + 45)) $((py + 51)) && fail "the erasing rectangle is framed at the start"

# The pen.
xdotool mousemove "$mx" "$my" click 1  # the drawing window takes the input
points=()
for i in $(seq 0 20); do points+=("$((mx - 60 + 6 * i)),$my"); done
drag "${points[@]}"
grab
shot pen-stroke.png
for dx in -40 0 40; do dark $((mx + dx)) "$my" || fail "no ink at $dx: $(pixel $((mx + dx)) "$my")"; done

# The erasing rectangle, chosen with X, over the middle of the stroke.
xdotool key x
sleep 0.3
raise_palette
grab
shot pen-palette-erase.png
reddish $((px + 45)) $((py + 51)) || fail "the erasing rectangle is not framed"
reddish $((px + 15)) $((py + 1)) && fail "the pen button is still framed"
drag "$((mx - 20)),$((my - 15))" "$((mx)),$((my))" "$((mx + 20)),$((my + 15))"
grab
shot pen-erased.png
white "$mx" "$my" || fail "the rectangle did not erase: $(pixel "$mx" "$my")"
dark $((mx - 40)) "$my" || fail "the rectangle erased too much"

# A filled polygon: two clicks and a double click, its band shown before the close.
palette 15 85
grab
reddish $((px + 15)) $((py + 76)) || fail "the filled polygon is not framed"
reddish $((px + 45)) $((py + 51)) && fail "the erasing rectangle is still framed"
click $((mx - 100)) $((my - 80))
click $((mx - 60)) $((my - 80))
xdotool mousemove $((mx - 80)) $((my - 50)); sleep 0.1
xdotool mousemove $((mx - 80)) $((my - 40)); sleep 0.3
grab
shot pen-polygon-band.png
xdotool click --repeat 2 --delay 60 1
sleep 0.5
grab
shot pen-polygon.png
dark $((mx - 80)) $((my - 70)) || fail "the polygon is not filled: $(pixel $((mx - 80)) $((my - 70)))"

# The rotation tool turns the view by about half a radian around the window's centre:
# the paper's top left corner turns away and the desk shows there.
left=$(first_white x "$cx" $((my - 40)) "$cw")
top=$(first_white y "$mx" "$cy" "$ch")
[ -n "$left" ] && [ -n "$top" ] || fail "no paper edge found"
desk $((left - 3)) $((top - 3)) || fail "no desk beside the paper's corner: $(pixel $((left - 3)) $((top - 3)))"
white $((left + 3)) $((top + 3)) || fail "the paper's corner is not white: $(pixel $((left + 3)) $((top + 3)))"
palette 45 110
drag "$((mx + 100)),$((my - 60))" "$((mx + 60)),$((my - 60))" "$((mx + 20)),$((my - 60))"
grab
shot pen-rotated.png
desk $((left + 3)) $((top + 3)) || fail "the paper's corner did not turn away: $(pixel $((left + 3)) $((top + 3)))"
palette 15 10

# The palette's place survives a restart.
quit
tx=$(run "$probe" reg-read "$key" ToolX) || fail "ToolX not written"
ty=$(run "$probe" reg-read "$key" ToolY) || fail "ToolY not written"
run "$probe" reg-dword "$key" ToolX 700
run "$probe" reg-dword "$key" ToolY 400
run "$pennaro" &
pid=$!
run "$probe" wait TToolsWindow 20000 >/dev/null || fail "no tool palette after the restart"
read -r left top _ < <(run "$probe" window-rect TToolsWindow)
[ "$left $top" = "700 400" ] || fail "the palette is at $left $top, not at its saved place"
run "$probe" close TBsMain
ends "$pid" 20 || fail "Pennaro did not end after the restart"
pid=
[ "$(run "$probe" reg-read "$key" ToolX)" = 700 ] || fail "ToolX changed"
echo "pen tools: stroke, erasing rectangle, polygon, rotation, palette frame and place ok (first place $tx,$ty)"
