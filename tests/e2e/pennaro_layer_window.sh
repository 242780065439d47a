#!/usr/bin/env bash
# Pennaro's layer window seen from outside: without a canvas its caption stays "Layer
# Window"; a canvas handed over by a second start shows its memory figure in the caption
# within a second; an add-mode layer and a delete (answered through its question) are
# sent by command id; at exit the window's place is written, 210 by 169 when it was
# never kept before. With BRISOLAN_SCREENS set to a folder, a second start with 24 layers
# saves screenshots there: the list, a reorder under way, scrolled, and the menus open
# in English and Japanese.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
fixture=$BRISOLAN_BIN/tests/wpb_fixture.exe
key='Software\Stellwane\Brisolan'
use_scratch
reset_place() {
  for v in LayerX LayerY LayerWidth LayerHeight; do run "$probe" reg-delete-value "$key" $v; done
}
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  rm -rf "$work"
  run "$probe" reg-delete-value "$key" Japanese || true
  reset_place || true
}
trap cleanup EXIT
layer_caption() { run "$probe" text TLayerWindow; }
memory_caption() { layer_caption | grep -Eq '^Layer/ used memory [0-9]+KB$'; }

run "$fixture" "$(winpath "$work/three.wpb")" 200 150 3 || fail "fixture"
run "$probe" reg-dword "$key" Japanese 0
reset_place

# No canvas: the caption stays.
start_pennaro
run "$probe" wait-visible TLayerWindow 20000 || fail "no layer window"
foreground TBsMain
[ "$(layer_caption)" = "Layer Window" ] || fail "caption without a canvas: '$(layer_caption)'"

# A handed-over canvas: the memory figure within a second.
hand_over "$(winpath "$work/three.wpb")"
handed_over
child_count 1 || fail "the handed-over file was not open when the second start ended: $(children)"
wait_for 1 memory_caption || fail "no memory figure: '$(layer_caption)'"

# Commands by name: a new add-mode layer asks nothing (the probe returns once the
# program has handled it), a delete asks first, and nothing more once the program has
# gone on from the answer.
run "$probe" command TLayerWindow lcNewAddLayer
run "$probe" box-text "" 0 >/dev/null 2>&1 && fail "the new layer asked something"
run "$probe" command TLayerWindow lcDeleteLayer
answer "After this event, you can't Undo, OK?" 6
run "$probe" sync TBsMain
run "$probe" box-text "" 0 >/dev/null 2>&1 && fail "a second box after the delete"
close_pennaro "Are you ready to close application?"

# The place written at exit, the size as it was never kept.
[ "$(run "$probe" reg-read "$key" LayerWidth)" = 210 ] || fail "LayerWidth"
[ "$(run "$probe" reg-read "$key" LayerHeight)" = 169 ] || fail "LayerHeight"
[ "$(run "$probe" reg-read "$key" LayerX)" = 0 ] || fail "LayerX"
run "$probe" reg-read "$key" LayerY >/dev/null || fail "no LayerY"

if [ -n "${BRISOLAN_SCREENS:-}" ]; then
  # 24 layers in a window kept at (300, 400), 400 pixels high. Without a window manager
  # the main window's activation ends above the tool window: it is raised by hand.
  run "$fixture" "$(winpath "$work/layers.wpb")" 300 200 24 || fail "fixture"
  run "$probe" reg-dword "$key" LayerX 300
  run "$probe" reg-dword "$key" LayerY 400
  run "$probe" reg-dword "$key" LayerHeight 400
  start_pennaro "$(winpath "$work/layers.wpb")"
  wait_for 30 child_count 1 || fail "the 24 layers did not open"
  wait_for 10 memory_caption || fail "no memory figure: '$(layer_caption)'"
  foreground TBsMain
  xdotool windowraise "$(xdotool search --name '^Layer/')"
  area=220x410+295+395
  shot layer-window-24.png $area
  # The top row dragged down over the fourth: the gap and the floating row.
  xdotool mousemove 370 465 mousedown 1 mousemove 372 520 mousemove 375 610
  shot layer-window-reorder.png $area
  xdotool mouseup 1
  # Paged down through the scroll bar.
  for _ in $(seq 12); do xdotool mousemove 498 700 click 1; done
  shot layer-window-scrolled.png $area
  xdotool mousemove 323 431 click 1
  run "$probe" wait-menu || fail "the layer menu did not open"
  shot layer-window-menu-en.png 560x420+295+395
  xdotool key Escape key Escape
  run "$probe" menu-gone || fail "the layer menu did not close"
  run "$probe" command TBsMain cmJapanese
  xdotool mousemove 370 431 click 1
  run "$probe" wait-menu || fail "the layer menu did not open"
  shot layer-window-menu-ja.png 560x420+295+395
  xdotool key Escape key Escape
  close_pennaro "アプリケーションを終了しますか？"
fi
echo "layer window ok"
