#!/usr/bin/env bash
# Pennaro's crash recovery driven by real input (xdotool): once pen strokes have been
# autosaved (51 of them and an idle pause; the threshold itself is the in-process tests'
# business) and the program is killed, the next start offers the file and the recovered
# canvas shows the same pixels as the one drawn (screen areas compared); a normal exit
# then deletes the file. With BRISOLAN_SCREENS set to a folder, screenshots of both
# canvases are saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
fixture=$BRISOLAN_BIN/tests/wpb_fixture.exe
autosave=$BRISOLAN_BIN/app/\$\$\$tmp.wpb
key='Software\Stellwane\Brisolan'
notice="前回異常終了しましたので、ファイルを復帰します。"
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  rm -rf "$work" "$autosave"
  for name in Japanese ToolX ToolY; do run "$probe" reg-delete-value "$key" $name || true; done
}
trap cleanup EXIT
# The drawing window's client area on the screen, into FILE; prints its size.
canvas_shot() {
  local x y w h
  read -r x y w h _ < <(run "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
  import -window root -depth 8 -crop "${w}x${h}+$x+$y" +repage "$1"
  [ -z "${BRISOLAN_SCREENS:-}" ] || cp "$1" "$BRISOLAN_SCREENS/"
  echo "$w $h"
}
differing() { compare -metric AE "$work/drawn.png" "$work/recovered.png" null: 2>&1 || true; }
# The recovered canvas on the screen is the drawn one (once it has been painted).
recovered_as_drawn() {
  [ "$(canvas_shot "$work/recovered.png")" = "$size" ] && [ "$(differing)" = 0 ]
}
# Stroke N: a short slanted line, each at its own place on a grid of the canvas, far
# enough from the last one that two presses are never a double click.
stroke() {
  local x=$((cx + 20 + ($1 % 10) * 26)) y=$((cy + 20 + ($1 / 10) * 30))
  xdotool mousemove "$x" "$y" mousedown 1 mousemove $((x + 8)) $((y + 6)) \
    mousemove $((x + 16)) $((y + 10)) mouseup 1
}

run "$probe" reg-dword "$key" Japanese 0
# The tool palette away from the drawing window, which it would otherwise cover at
# one start and not at the other.
run "$probe" reg-dword "$key" ToolX 1100
run "$probe" reg-dword "$key" ToolY 800
rm -f "$autosave"
run "$fixture" "$(winpath "$work/canvas.wpb")" 320 240 || fail "fixture"
start_pennaro "$(winpath "$work/canvas.wpb")"
foreground TBsMain
read -r cx cy _ < <(run "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
xdotool mousemove $((cx + 60)) $((cy - 10)) click 1  # its caption: the window is active, no dab

for n in $(seq 0 50); do stroke "$n"; done
xdotool mousemove 0 0
wait_for 30 test -s "$autosave" || fail "no autosave file after 51 strokes and a pause"
size=$(canvas_shot "$work/drawn.png")
# Killed: the autosave file stays, as after a crash.
kill_program "$pid"
pid=
[ -s "$autosave" ] || fail "the autosave file went with the program"

start_pennaro
run "$probe" box-text "$notice" 20000 >/dev/null || fail "no recovery notice"
answer "$notice" 1
foreground TBsMain
run "$probe" children TBsMain TDrawWindow | grep -q '"NONAME"' ||
  fail "recovered caption: $(run "$probe" children TBsMain TDrawWindow)"
wait_for 10 recovered_as_drawn ||
  fail "the recovered canvas differs from the drawn one: $(canvas_shot "$work/recovered.png"), not $size; $(differing) pixels"
# The strokes are there at all: the first one's middle is not paper white.
read -r r g b < <(convert "$work/recovered.png" -crop "1x1+28+26" -depth 8 txt:- |
  sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{printf "%d %d %d\n", $1, $2, $3}')
[ $((r + g + b)) -lt 600 ] || fail "no stroke on the recovered canvas: $r $g $b"

close_pennaro "Are you ready to close application?"
[ ! -e "$autosave" ] || fail "the autosave file is still there after a normal exit"
echo "autosave: written after strokes and a pause, recovered after a kill with the same pixels"
