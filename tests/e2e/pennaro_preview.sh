#!/usr/bin/env bash
# Pennaro's preview and selection windows seen from outside, on a canvas opened from
# the command line: with no places stored, the preview opens at (0, 40); the
# selection window exists with its caption and is never visible; a real drag over the
# preview scrolls the drawing window (the scroll bars read back), and so does a hand
# drag on it with Space held, which ends when Space goes up before the button; the exit
# writes both windows' places. With BRISOLAN_SCREENS set to a folder, screenshots of the preview
# after the drag are saved there in each language.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
pennaro=$BRISOLAN_BIN/app/Pennaro.exe
fixture=$BRISOLAN_BIN/tests/wpb_fixture.exe
key='Software\Stellwane\Brisolan'
values="PreviewX PreviewY PreviewWidth PreviewHeight SelectX SelectY"
# Fixed command ids: the Window menu's preview item, the Help menu's languages.
TOGGLE_PREVIEW=140 ENGLISH=193
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  rm -rf "$work"
  run "$probe" reg-delete-value "$key" Japanese || true
}
trap cleanup EXIT
shot() { [ -n "${BRISOLAN_SCREENS:-}" ] && import -window root -depth 8 "$BRISOLAN_SCREENS/$1"; true; }
children() { run "$probe" children TBsMain TDrawWindow; }
child_count() { [ "$(children | grep -c .)" = "$1" ]; }
scroll() { run "$probe" child TBsMain TDrawWindow scroll | tr -d '\r'; }
select_hidden() { ! run "$probe" wait-visible TSelectWindow 200; }
# Without a window manager the main window, once clicked, stays drawn above the
# always-on-top preview; hiding and showing the preview brings it up again.
raise_preview() {
  run "$probe" command TBsMain $TOGGLE_PREVIEW
  run "$probe" command TBsMain $TOGGLE_PREVIEW
  run "$probe" wait-visible TPreviewWindow 5000 || fail "the preview did not come back"
  sleep 0.3
}
# Drags over the picture from one point to another, in steps, with the real mouse.
drag() {  # x0 y0 x1 y1
  xdotool mousemove "$1" "$2" mousedown 1
  local i
  for i in 1 2 3 4; do
    xdotool mousemove $(($1 + ($3 - $1) * i / 4)) $(($2 + ($4 - $2) * i / 4))
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1
  sleep 0.2
}

run "$fixture" "$(winpath "$work/wide.wpb")" 800 600 || fail "fixture"
for v in $values; do run "$probe" reg-delete-value "$key" "$v"; done
run "$probe" reg-dword "$key" Japanese 1

run "$pennaro" "$(winpath "$work/wide.wpb")" &
pid=$!
run "$probe" wait TBsMain 20000 >/dev/null || fail "no main window"
wait_for 20 child_count 1 || fail "the canvas did not open: $(children)"

# The selection window: there, captioned, hidden.
run "$probe" wait TSelectWindow 5000 >/dev/null || fail "no selection window"
[ "$(run "$probe" text TSelectWindow | tr -d '\r')" = "選択範囲Win" ] || fail "selection caption"
select_hidden || fail "the selection window is visible"

# The preview at its default place, captioned in the language of the settings.
read -r pl pt pr pb < <(run "$probe" window-rect TPreviewWindow | tr -d '\r')
[ "$pl $pt" = "0 40" ] || fail "preview not at (0, 40): $pl $pt"
[ "$(run "$probe" text TPreviewWindow | tr -d '\r')" = "プレビュー表示" ] || fail "preview caption"

# A click on the drawing window's right scroll arrow scrolls it and draws the preview.
read -r dx dy dw dh _ < <(run "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
read -r h0 v0 < <(scroll)
xdotool mousemove $((dx + dw - 24)) $((dy + dh - 8)) click 1
sleep 0.3
read -r h1 v1 < <(scroll)
[ "$h1" -gt "$h0" ] || fail "the arrow did not scroll: $h0 -> $h1"
raise_preview
read -r bx by bw bh visible < <(run "$probe" child-rect TPreviewWindow TPaintBox | tr -d '\r')
[ "$visible" = 1 ] || fail "the preview shows no picture"
[ "$bw" -gt 10 ] && [ "$bh" -gt 10 ] || fail "picture size $bw x $bh"

# Two drags to a quarter and to the middle of the picture: the view follows, and
# the second moves the horizontal position by the picture distance times k at 100 %.
ym=$((by + bh / 2))
drag $((bx + 5)) "$ym" $((bx + bw / 4)) "$ym"
read -r h2 v2 < <(scroll)
[ "$h2" != "$h1" ] || fail "the drag did not move the view: $h1 -> $h2"
drag $((bx + bw / 4)) "$ym" $((bx + bw / 2)) "$ym"
read -r h3 v3 < <(scroll)
expected=$(awk -v a=$((bw / 4)) -v b=$((bw / 2)) -v w="$bw" \
  'BEGIN { k = 800 / w; print int(b * k) - int(a * k) }')
diff=$((h3 - h2 - expected))
[ "${diff#-}" -le 1 ] || fail "second drag moved by $((h3 - h2)), expected $expected"
[ "$v3" = "$v2" ] || fail "a level drag changed the vertical position: $v2 -> $v3"
raise_preview
shot pennaro-preview-ja.png
run "$probe" command TBsMain $ENGLISH
wait_for 10 test "$(run "$probe" text TPreviewWindow | tr -d '\r')" = "Preview Window" ||
  fail "the preview caption did not follow the language"
raise_preview
shot pennaro-preview-en.png
select_hidden || fail "the selection window became visible"

# A hand drag with Space held on the drawing window (its caption clicked first, for the
# keys): 40 pixels to the left scroll the view 40 to the right. Space released with the
# button still down ends the drag: further moves scroll nothing.
read -r dx dy dw dh _ < <(run "$probe" child-rect TBsMain TDrawWindow | tr -d '\r')
xdotool mousemove $((dx + 60)) $((dy - 10)) click 1
sleep 0.3
cx=$((dx + dw / 2)) cy=$((dy + dh / 2))
read -r h4 v4 < <(scroll)
xdotool mousemove "$cx" "$cy" keydown space
sleep 0.2
xdotool mousedown 1
for i in 1 2 3 4; do xdotool mousemove $((cx - 10 * i)) "$cy"; sleep 0.05; done
sleep 0.3
read -r h5 v5 < <(scroll)
[ "$h5" = $((h4 + 40)) ] && [ "$v5" = "$v4" ] || fail "the hand drag moved $h4 $v4 to $h5 $v5"
xdotool keyup space
sleep 0.2
for i in 1 2 3 4; do xdotool mousemove $((cx - 40 - 10 * i)) "$cy"; sleep 0.05; done
sleep 0.3
read -r h6 v6 < <(scroll)
xdotool mouseup 1
[ "$h6 $v6" = "$h5 $v5" ] || fail "the drag went on after Space was released: $h5 $v5 to $h6 $v6"

read -r sl st sr sb < <(run "$probe" window-rect TSelectWindow | tr -d '\r')
close_pennaro "Are you ready to close application?"
read_value() { run "$probe" reg-read "$key" "$1" | tr -d '\r'; }
dword() { echo $((($1 + 4294967296) % 4294967296)); }  # as the registry holds it
[ "$(read_value PreviewX)" = 0 ] || fail "PreviewX $(read_value PreviewX)"
[ "$(read_value PreviewY)" = 40 ] || fail "PreviewY $(read_value PreviewY)"
[ "$(read_value PreviewWidth)" = $((pr - pl)) ] || fail "PreviewWidth $(read_value PreviewWidth)"
[ "$(read_value PreviewHeight)" = $((pb - pt)) ] || fail "PreviewHeight $(read_value PreviewHeight)"
[ "$(read_value SelectX)" = "$(dword "$sl")" ] || fail "SelectX $(read_value SelectX), window at $sl"
[ "$(read_value SelectY)" = "$(dword "$st")" ] || fail "SelectY $(read_value SelectY), window at $st"
echo "preview and selection windows: places, hidden selection, drag and language ok"
