#!/usr/bin/env bash
# Pennaro's autosave driven by real input (xdotool): fifty pen strokes and an idle pause
# write no autosave file, the fifty-first and the pause write it; after the program is
# killed, the next start offers the file and the recovered canvas shows the same pixels
# as the one drawn (screen areas compared); a normal exit then deletes the file.
# With BRISOLAN_SCREENS set to a folder, screenshots of both canvases are saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
pennaro=$BRISOLAN_BIN/app/Pennaro.exe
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
# The drawing window's client area on the screen, into FILE.
canvas_shot() {
  local x y w h
  read -r x y w h _ < <(run "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
  xdotool mousemove 0 0
  sleep 0.5
  import -window root -depth 8 -crop "${w}x${h}+$x+$y" +repage "$1"
  [ -n "${BRISOLAN_SCREENS:-}" ] && cp "$1" "$BRISOLAN_SCREENS/"
  echo "$w $h"
}
# Stroke N: a short slanted line, each at its own place on a grid of the canvas, far
# enough from the last one that two presses are never a double click.
stroke() {
  local x=$((cx + 20 + ($1 % 10) * 26)) y=$((cy + 20 + ($1 / 10) * 30))
  xdotool mousemove "$x" "$y" mousedown 1 sleep 0.03 mousemove $((x + 8)) $((y + 6)) \
    sleep 0.03 mousemove $((x + 16)) $((y + 10)) sleep 0.03 mouseup 1
}

run "$probe" reg-dword "$key" Japanese 0
# The tool palette away from the drawing window, which it would otherwise cover at
# one start and not at the other.
run "$probe" reg-dword "$key" ToolX 1100
run "$probe" reg-dword "$key" ToolY 800
rm -f "$autosave"
run "$fixture" "$(winpath "$work/canvas.wpb")" 320 240 || fail "fixture"
run "$pennaro" "$(winpath "$work/canvas.wpb")" &
pid=$!
wait_for 20 run "$probe" child-rect TBsMain TDrawWindow >/dev/null || fail "no drawing window"
sleep 1
read -r cx cy _ < <(run "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
xdotool mousemove $((cx + 60)) $((cy - 10)) click 1  # its caption: the window is active, no dab
sleep 0.3

for n in $(seq 0 49); do stroke "$n"; done
sleep 7
[ ! -e "$autosave" ] || fail "fifty strokes already wrote the autosave file"
stroke 50
wait_for 15 test -s "$autosave" || fail "no autosave file after 51 strokes and a pause"
size=$(canvas_shot "$work/drawn.png")
# Killed: the autosave file stays, as after a crash.
program=$(pgrep -P "$pid")
kill_program "$pid"
ends "$program" 10 || fail "Pennaro did not die"
pid=
[ -s "$autosave" ] || fail "the autosave file went with the program"

run "$pennaro" &
pid=$!
run "$probe" box-text "$notice" 20000 >/dev/null || fail "no recovery notice"
run "$probe" box-press "$notice" 1
wait_for 20 run "$probe" child-rect TBsMain TDrawWindow >/dev/null || fail "nothing recovered"
run "$probe" children TBsMain TDrawWindow | grep -q '"NONAME"' ||
  fail "recovered caption: $(run "$probe" children TBsMain TDrawWindow)"
sleep 1
[ "$(canvas_shot "$work/recovered.png")" = "$size" ] || fail "the recovered window has another size"
differing=$(compare -metric AE "$work/drawn.png" "$work/recovered.png" null: 2>&1 || true)
[ "$differing" = 0 ] || fail "$differing pixels of the recovered canvas differ from the drawn one"
# The strokes are there at all: the first one's middle is not paper white.
read -r r g b < <(convert "$work/recovered.png" -crop "1x1+28+26" -depth 8 txt:- |
  sed -n 's/.*(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | awk '{printf "%d %d %d\n", $1, $2, $3}')
[ $((r + g + b)) -lt 600 ] || fail "no stroke on the recovered canvas: $r $g $b"

run "$probe" close TBsMain
run "$probe" box-text "Are you ready to close application?" 10000 >/dev/null || fail "no close question"
run "$probe" box-press "Are you ready to close application?" 6
ends "$pid" 20 || fail "Pennaro did not end"
pid=
[ ! -e "$autosave" ] || fail "the autosave file is still there after a normal exit"
echo "autosave: written after 51 strokes and a pause, recovered after a kill with the same pixels"
