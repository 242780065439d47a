#!/usr/bin/env bash
# Pennaro's File, Edit and View commands from outside, through keyboard menu navigation
# and the real file dialogs: a canvas flipped, inverted and turned right (the saved
# layers equal to the core's own result of the same commands) is saved as .wpb, .bmp
# and two .jpg copies (quality 10 smaller than 90), its history exported as .wpe (which
# the viewer plays to the same pixels), and captured twice into dated bitmaps; after a
# restart the .wpb shows the same pixels as the .bmp; a .bmp handed over asks whether
# to give up event export first, and so does a .bmp on a first start's command line
# (in a box titled "Brisolan"). A paste with no bitmap on the clipboard only warns.
# With BRISOLAN_SCREENS set to a folder, screenshots of the menus, dialogs and boxes
# are saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
pennaro=$BRISOLAN_BIN/app/Pennaro.exe
fixture=$BRISOLAN_BIN/tests/wpb_fixture.exe
compare_wpb=$BRISOLAN_BIN/tests/wpb_compare.exe
key='Software\Stellwane\Brisolan'
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  rm -rf "$work"
  run "$probe" reg-delete-value "$key" Japanese || true
  run "$probe" reg-delete-value "$key" Path || true
  run "$probe" reg-delete-value "$key" JpegQuality || true
}
trap cleanup EXIT
shot() { [ -n "${BRISOLAN_SCREENS:-}" ] && import -window root -depth 8 "$BRISOLAN_SCREENS/$1"; true; }
children() { run "$probe" children TBsMain TDrawWindow; }
child_count() { [ "$(children | grep -c .)" = "$1" ]; }
active_caption_has() { children | head -n 1 | grep -q "$1"; }
# Waits for a message box containing TEXT and presses button ID (1 OK, 6 Yes, 7 No).
answer() {
  run "$probe" box-text "$1" 10000 >/dev/null || fail "no box saying '$1'"
  run "$probe" box-press "$1" "$2" || fail "could not press $2 in '$1'"
}
# Opens the menu RIGHTS to the right of File and runs its item number DOWNS (counted
# from 0, separators not counted).
menu() {
  xdotool key F10
  for _ in $(seq "$1"); do xdotool key Right; done
  xdotool key Down
  sleep 0.3
  for _ in $(seq "$2"); do xdotool key Down; done
  [ -n "${3:-}" ] && { sleep 0.3; shot "$3"; }
  xdotool key Return
}
# Types NAME into the open file dialog, replacing any preset name, and confirms it.
choose_file() {
  sleep 1.5
  [ -n "${2:-}" ] && shot "$2"
  xdotool key End shift+Home
  xdotool type --delay 10 "$(winpath "$work/$1")"
  xdotool key Return
}
quit() {
  run "$probe" close TBsMain
  [ "$(children | grep -c .)" = 0 ] || answer "アプリケーションを終了しますか？" 6
  ends "$pid" || fail "Pennaro did not end"
  pid=
}
dialog_hidden() { ! run "$probe" wait-visible "$1" 1 >/dev/null 2>&1; }
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

run "$fixture" "$(winpath "$work/first.wpb")" 300 200 || fail "fixture"
run "$probe" reg-dword "$key" Japanese 1
run "$probe" reg-delete-value "$key" Path
run "$probe" reg-dword "$key" JpegQuality 90

run "$pennaro" "$(winpath "$work/first.wpb")" &
pid=$!
run "$probe" wait TBsMain 20000 >/dev/null || fail "no main window"
wait_for 20 child_count 1 || fail "the command-line file did not open: $(children)"
foreground TBsMain

# A paste with no bitmap on the clipboard: a warning, and nothing else.
run "$probe" clipboard-clear || fail "could not empty the clipboard"
xdotool key ctrl+v
run "$probe" box-text "クリップボードのデータはビットマップ形式ではありません。" 10000 >/dev/null ||
  fail "no warning for a clipboard without a bitmap"
[ "$(run "$probe" text '#32770' | tr -d '\r')" = "警告" ] || fail "warning title: $(run "$probe" text '#32770')"
shot paste-no-bitmap-ja.png
answer "クリップボードのデータはビットマップ形式ではありません。" 1

# Edit: upside down, the negative of the picture, then a quarter turn to the right.
menu 1 6
menu 1 9 edit-menu-ja.png
menu 1 10
wait_for 10 active_caption_has '200\*300' || fail "not turned: $(children)"

# Save as .wpb and .bmp: the document takes the name; the folder is remembered.
xdotool key ctrl+a
choose_file out.wpb save-dialog.png
answer "画像を保存しました" 1
wait_for 10 active_caption_has 'out.wpb" 200\*300' || fail "caption after save: $(children)"
[ "$(run "$probe" reg-read "$key" Path | tr -d '\r')" = "$(winpath "$work")\\" ] ||
  fail "Path: $(run "$probe" reg-read "$key" Path)"
xdotool key ctrl+a
choose_file out.bmp
answer "画像を保存しました" 1

# Copies as JPEG at two qualities; the document keeps its name.
xdotool key ctrl+y
choose_file q90.jpg copy-dialog.png
answer "画像を保存しました" 1
# The quality comes from the preferences (read at start, kept in the registry at exit).
run "$probe" command TBsMain 109
run "$probe" wait-visible TEnvWindow 10000 || fail "no preferences dialog"
run "$probe" trackbar TEnvWindow 10
run "$probe" click-text TEnvWindow OK
wait_for 10 dialog_hidden TEnvWindow || fail "the preferences did not close"
xdotool key ctrl+y
choose_file q10.jpg
answer "画像を保存しました" 1
active_caption_has 'out.bmp" 200\*300' || fail "a copy renamed the document: $(children)"

# The history as an event file.
menu 0 7 file-menu-ja.png
choose_file out.wpe export-dialog.png
answer "イベントファイルのエクスポートをしました。" 1

# Two captures into the remembered folder.
menu 2 4 view-menu-ja.png
run "$probe" box-text "キャプチャしました" 10000 >/dev/null || fail "no capture box"
shot capture-box-ja.png
answer "キャプチャしました" 1
menu 2 4
answer "キャプチャしました" 1
captures=("$work"/*-0.bmp)
[ -e "${captures[0]}" ] || fail "no first capture in $(ls "$work")"
second=${captures[0]%-0.bmp}-1.bmp
[ -e "$second" ] || fail "no second capture in $(ls "$work")"
quit

# What was written: the layers are the core's flip, negative and turn of the opened
# file; the bitmap is the captured canvas, 200 x 300, inverted (the white
# paper black); both JPEGs are read, the lower quality is smaller; the event file ends
# with the end record.
run "$compare_wpb" "$(winpath "$work/first.wpb")" "$(winpath "$work/out.wpb")" \
  flip-vertical negative rotate-right >"$work/compare.txt" ||
  fail "out.wpb is not the core's result: $(cat "$work/compare.txt")"
run "$compare_wpb" "$(winpath "$work/first.wpb")" "$(winpath "$work/out.wpb")" \
  negative rotate-right >/dev/null && fail "out.wpb is not flipped"
[ "$(identify -format '%wx%h' "$work/out.bmp")" = 200x300 ] || fail "out.bmp size"
same_pixels "$work/out.bmp" "${captures[0]}" || fail "out.bmp differs from the capture"
same_pixels "$work/out.bmp" "$second" || fail "the second capture differs"
[ "$(convert "$work/out.bmp" -format '%[pixel:p{0,0}]' info:)" = "srgb(0,0,0)" ] ||
  fail "not inverted: $(convert "$work/out.bmp" -format '%[pixel:p{0,0}]' info:)"
identify "$work/q90.jpg" "$work/q10.jpg" >/dev/null || fail "a JPEG is not readable"
[ "$(stat -c %s "$work/q10.jpg")" -lt "$(stat -c %s "$work/q90.jpg")" ] || fail "quality 10 is not smaller"
[ "$(tail -c 2 "$work/out.wpe" | od -An -tx1 | tr -d ' \n')" = ffff ] || fail "out.wpe does not end with FF FF"

# The exported history replays in the viewer to the same picture (one viewer at a time
# per build).
exec 9>"$BRISOLAN_BIN/pennshow-e2e.lock"
flock -w 600 9
run "$BRISOLAN_BIN/viewer/Pennshow.exe" "$(winpath "$work/out.wpe")" &
pid=$!
run "$probe" wait-text TForm1 "Exit file play" 30000 >/dev/null || fail "the viewer did not play out.wpe"
read -r cx cy _ _ < <(run "$probe" client-rect TForm1)
import -window root -depth 8 "$work/viewer.png"
convert "$work/viewer.png" -crop "200x300+$((cx + 32))+$((cy + 32))" +repage "$work/viewer-paper.png"
same_pixels "$work/out.bmp" "$work/viewer-paper.png" || fail "the viewer shows other pixels"
run "$probe" close TForm1
ends "$pid" || fail "Pennshow did not end"
pid=
exec 9>&-

# After a restart the layered image file shows the same pixels; a bitmap handed over
# asks first, in English now.
run "$probe" reg-dword "$key" Japanese 0
rm -f "$work"/*-*-*-*.bmp
run "$pennaro" "$(winpath "$work/out.wpb")" &
pid=$!
wait_for 20 child_count 1 || fail "out.wpb did not open: $(children)"
active_caption_has 'out.wpb" 200\*300' || fail "reopened caption: $(children)"
menu 2 4 view-menu-en.png
answer "Captured active window." 1
captures=("$work"/*-0.bmp)
same_pixels "$work/out.bmp" "${captures[0]}" || fail "the reopened canvas differs"
# F5 zooms in up to 800 %, F6 out down to 25 %; a copy at 200 % and at 800 % holds the
# paper at 100 %.
zoom_is() { active_caption_has ": *$1%\$"; }
xdotool key F5 F5  # 150 %, then 200 %
wait_for 10 zoom_is 200 || fail "two F5 did not zoom to 200 %: $(children)"
run "$probe" clipboard-clear || fail "could not empty the clipboard"
xdotool key ctrl+c
wait_for 10 test "$(run "$probe" clipboard-bitmap | tr -d '\r')" = 200x300 ||
  fail "clipboard at 200 %: $(run "$probe" clipboard-bitmap || true)"
for _ in $(seq 6); do xdotool key F5; done
wait_for 10 zoom_is 800 || fail "F5 did not stop at 800 %: $(children)"
xdotool key ctrl+c
[ "$(run "$probe" clipboard-bitmap | tr -d '\r')" = 200x300 ] ||
  fail "clipboard: $(run "$probe" clipboard-bitmap || true)"
# Pasting asks first; No keeps the document as it was.
xdotool key ctrl+v
run "$probe" box-text "After this event, you can't export event data, OK?" 10000 >/dev/null ||
  fail "no paste question"
shot paste-question-en.png
answer "After this event, you can't export event data, OK?" 7
for _ in $(seq 10); do xdotool key F6; done
wait_for 10 zoom_is 25 || fail "F6 did not stop at 25 %: $(children)"
# The second start waits until its file is open, the question answered.
"$BRISOLAN_SRC/scripts/wine-run" "$pennaro" "$(winpath "$work/out.bmp")" &
second=$!
run "$probe" box-text "After this event, you can't export event data, OK?" 10000 >/dev/null ||
  fail "no export question"
shot export-question-en.png
answer "After this event, you can't export event data, OK?" 6
ends "$second" 30 || fail "the second start did not end once its file was open"
wait "$second" || fail "the second start ended with an error"
wait_for 20 child_count 2 || fail "the bitmap did not open: $(children)"
active_caption_has 'out.bmp" 200\*300' || fail "bitmap caption: $(children)"
menu 1 0 edit-menu-en.png
xdotool key Escape Escape
run "$probe" close TBsMain
answer "Are you ready to close application?" 6
ends "$pid" || fail "Pennaro did not end"
pid=

# A bitmap on the command line of a first start asks the same question before it opens.
run "$pennaro" "$(winpath "$work/out.bmp")" &
pid=$!
[ "$(run "$probe" box-title "After this event, you can't export event data, OK?" 20000 | tr -d '\r')" = Brisolan ] ||
  fail "no export question titled Brisolan at the first start"
answer "After this event, you can't export event data, OK?" 6
wait_for 20 child_count 1 || fail "the bitmap did not open at the first start: $(children)"
active_caption_has 'out.bmp" 200\*300' || fail "first-start bitmap caption: $(children)"
run "$probe" close TBsMain
answer "Are you ready to close application?" 6
ends "$pid" || fail "Pennaro did not end"
pid=
echo "save, copy, export, capture and reopen ok"
