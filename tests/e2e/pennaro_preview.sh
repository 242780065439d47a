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
fixture=$BRISOLAN_BIN/tests/wpb_fixture.exe
key='Software\Stellwane\Brisolan'
values="PreviewX PreviewY PreviewWidth PreviewHeight SelectX SelectY"
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  # A failure in the hand drag leaves Space and the button held on this desktop for
  # the scripts after it.
  xdotool keyup space mouseup 1 || true
  rm -rf "$work"
  run "$probe" reg-delete-value "$key" Japanese || true
}
trap cleanup EXIT
scroll() { run "$probe" child TBsMain TDrawWindow scroll | tr -d '\r'; }
scroll_is() { [ "$(scroll)" = "$1 $2" ]; }
scrolled_right_of() { local h v; read -r h v < <(scroll); [ "$h" -gt "$1" ]; }
scroll_moved_from() { [ "$(scroll)" != "$1 $2" ]; }
settled_scroll() {  # into h and v
  local before
  before=$(scroll)
  run "$probe" sync TBsMain
  [ "$(scroll)" = "$before" ] || return 1
  read -r h v <<<"$before"
}
select_hidden() { ! run "$probe" wait-visible TSelectWindow 0; }
# A window's or child's rectangle, "probe window-rect CLASS" or "probe child-rect FRAME
# CHILD", into the array rect once the probe has printed all of it: a probe that did not
# reach the window (or did not start) within its own wait prints nothing, and the read is
# then asked again for up to 10 s instead of ending the script on an empty line.
rect_read() {
  local out
  out=$(run "$probe" "$@" | tr -d '\r') || return 1
  read -r -a rect <<<"$out"
  [ "${#rect[@]}" -ge 4 ]
}
rect_of() { wait_for 10 rect_read "$@" || fail "no rectangle from: probe $*"; }
# Without a window manager the main window, once clicked, stays drawn above the
# always-on-top preview; hiding and showing the preview brings it up again. Once the
# program has gone back to its messages, what it asked of the screen has been sent.
raise_preview() {
  run "$probe" command TBsMain cmTogglePreviewWindow
  run "$probe" command TBsMain cmTogglePreviewWindow
  run "$probe" wait-visible TPreviewWindow 5000 || fail "the preview did not come back"
  run "$probe" sync TBsMain
}
# Waits until Pennaro has taken a press sent with xdotool. The program reads the
# pointer's position when it takes the press, not the one the press came with, so a
# move sent before would shift where a drag begins. A message sent to its window is
# handled once the program has queued what the X server sent before it, and the next
# one once it has handled what came before that: the press.
press_taken() {
  run "$probe" sync TBsMain || fail "the program does not answer"
  run "$probe" sync TBsMain || fail "the program does not answer"
}
# Drags over the picture from one point to another, in steps, with the real mouse.
drag() {  # x0 y0 x1 y1
  xdotool mousemove "$1" "$2" mousedown 1
  local i
  for i in 1 2 3 4; do xdotool mousemove $(($1 + ($3 - $1) * i / 4)) $(($2 + ($4 - $2) * i / 4)); done
  xdotool mouseup 1
}

run "$fixture" "$(winpath "$work/wide.wpb")" 800 600 || fail "fixture"
for v in $values; do run "$probe" reg-delete-value "$key" "$v"; done
run "$probe" reg-dword "$key" Japanese 1

start_pennaro "$(winpath "$work/wide.wpb")"
foreground TBsMain
child_count 1 || fail "the canvas did not open: $(children)"

# The selection window: there, captioned, hidden.
run "$probe" wait TSelectWindow 5000 >/dev/null || fail "no selection window"
[ "$(run "$probe" text TSelectWindow | tr -d '\r')" = "選択範囲Win" ] || fail "selection caption"
select_hidden || fail "the selection window is visible"

# The preview at its default place, captioned in the language of the settings.
rect_of window-rect TPreviewWindow
read -r pl pt pr pb <<<"${rect[*]}"
[ "$pl $pt" = "0 40" ] || fail "preview not at (0, 40): $pl $pt"
[ "$(run "$probe" text TPreviewWindow | tr -d '\r')" = "プレビュー表示" ] || fail "preview caption"

# A click on the drawing window's right scroll arrow scrolls it and draws the preview.
rect_of child-rect TBsMain TDrawWindow
read -r dx dy dw dh _ <<<"${rect[*]}"
read -r h0 v0 < <(scroll)
xdotool mousemove $((dx + dw - 24)) $((dy + dh - 8)) click 1
wait_for 10 scrolled_right_of "$h0" || fail "the arrow did not scroll: $h0 -> $(scroll)"
read -r h1 v1 < <(scroll)
raise_preview
rect_of child-rect TPreviewWindow TPaintBox
read -r bx by bw bh visible <<<"${rect[*]}"
[ "$visible" = 1 ] || fail "the preview shows no picture"
[ "$bw" -gt 10 ] && [ "$bh" -gt 10 ] || fail "picture size $bw x $bh"

# Two drags to a quarter and to the middle of the picture: the view follows, and
# the second moves the horizontal position by the picture distance times k at 100 %.
ym=$((by + bh / 2))
drag $((bx + 5)) "$ym" $((bx + bw / 4)) "$ym"
wait_for 10 scroll_moved_from "$h1" "$v1" || fail "the drag did not move the view: $h1 $v1"
# The view follows the drag: once it stays put while the program goes back to its
# messages, the drag has been taken in whole.
wait_for 10 settled_scroll || fail "the view did not come to rest: $(scroll)"
h2=$h v2=$v
drag $((bx + bw / 4)) "$ym" $((bx + bw / 2)) "$ym"
expected=$(awk -v a=$((bw / 4)) -v b=$((bw / 2)) -v w="$bw" \
  'BEGIN { k = 800 / w; print int(b * k) - int(a * k) }')
moved_as_expected() {
  read -r h3 v3 < <(scroll)
  local diff=$((h3 - h2 - expected))
  [ "${diff#-}" -le 1 ]
}
wait_for 10 moved_as_expected || fail "second drag moved by $((h3 - h2)), expected $expected"
[ "$v3" = "$v2" ] || fail "a level drag changed the vertical position: $v2 -> $v3"
raise_preview
shot pennaro-preview-ja.png
run "$probe" command TBsMain cmEnglish
wait_for 10 test "$(run "$probe" text TPreviewWindow | tr -d '\r')" = "Preview Window" ||
  fail "the preview caption did not follow the language"
raise_preview
shot pennaro-preview-en.png
select_hidden || fail "the selection window became visible"

# A hand drag with Space held on the drawing window (its caption clicked first, right of
# the preview above it, for the keys): 40 pixels to the left scroll the view 40 to the
# right. Space released with the button still down ends the drag: further moves scroll
# nothing.
rect_of child-rect TBsMain TDrawWindow
read -r dx dy dw dh _ <<<"${rect[*]}"
rect_of window-rect TPreviewWindow
pr=${rect[2]}
[ $((dx + dw - 100)) -gt "$pr" ] || fail "no caption to click beside the preview: $dx $dw, preview to $pr"
xdotool mousemove $((dx + dw - 100)) $((dy - 10)) click 1
foreground TBsMain
cx=$((dx + dw / 2)) cy=$((dy + dh / 2))
read -r h4 v4 < <(scroll)
xdotool mousemove "$cx" "$cy" keydown space mousedown 1
press_taken
for i in 1 2 3 4; do xdotool mousemove $((cx - 10 * i)) "$cy"; done
wait_for 10 scroll_is $((h4 + 40)) "$v4" || fail "the hand drag moved $h4 $v4 to $(scroll)"
xdotool keyup space
for i in 1 2 3 4; do xdotool mousemove $((cx - 40 - 10 * i)) "$cy"; done
xdotool mouseup 1
input_taken
read -r h6 v6 < <(scroll)
[ "$h6 $v6" = "$((h4 + 40)) $v4" ] ||
  fail "the drag went on after Space was released: $((h4 + 40)) $v4 to $h6 $v6"

rect_of window-rect TSelectWindow
sl=${rect[0]} st=${rect[1]}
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
