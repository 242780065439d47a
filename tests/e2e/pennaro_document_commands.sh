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
active_caption_has() { children | head -n 1 | grep -q "$1"; }
# Opens the menu RIGHTS to the right of File and runs its item number DOWNS (counted
# from 0, separators not counted), once the keys reach the main window.
menu() {
  foreground TBsMain
  xdotool key F10
  for _ in $(seq "$1"); do xdotool key Right; done
  xdotool key Down
  run "$probe" wait-menu || fail "the menu did not open"
  for _ in $(seq "$2"); do xdotool key Down; done
  [ -n "${3:-}" ] && shot "$3"
  xdotool key Return
}
# Types NAME into the file dialog once it is up with its file name taking the keys,
# replacing any preset name, and confirms it.
choose_file() {
  run "$probe" wait-file-dialog 20000 || fail "no file dialog taking the keys"
  [ -n "${2:-}" ] && shot "$2"
  xdotool key End shift+Home
  xdotool type --delay 10 "$(winpath "$work/$1")"
  xdotool key Return
}
same_pixels() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

run "$fixture" "$(winpath "$work/first.wpb")" 300 200 || fail "fixture"
run "$probe" reg-dword "$key" Japanese 1
run "$probe" reg-delete-value "$key" Path
run "$probe" reg-dword "$key" JpegQuality 90

start_pennaro "$(winpath "$work/first.wpb")"
foreground TBsMain
child_count 1 || fail "the command-line file did not open: $(children)"

# A paste with no bitmap on the clipboard: a warning, and nothing else.
run "$probe" clipboard-clear || fail "could not empty the clipboard"
xdotool key ctrl+v
run "$probe" box-text "クリップボードのデータはビットマップ形式ではありません。" 10000 >/dev/null ||
  fail "no warning for a clipboard without a bitmap"
[ "$(run "$probe" box-title "クリップボードのデータはビットマップ形式ではありません。" | tr -d '\r')" = "警告" ] ||
  fail "warning title: $(run "$probe" box-title "クリップボードのデータは")"
shot paste-no-bitmap-ja.png
answer "クリップボードのデータはビットマップ形式ではありません。" 1

# Edit: upside down, the negative of the picture, then a quarter turn to the right.
menu 1 6
menu 1 9 edit-menu-ja.png
menu 1 10
wait_for 10 active_caption_has '200\*300' || fail "not turned: $(children)"

# Save as .wpb and .bmp: the document takes the name; the folder is remembered.
foreground TBsMain
xdotool key ctrl+a
choose_file out.wpb save-dialog.png
answer "画像を保存しました" 1
wait_for 10 active_caption_has 'out.wpb" 200\*300' || fail "caption after save: $(children)"
[ "$(run "$probe" reg-read "$key" Path | tr -d '\r')" = "$(winpath "$work")\\" ] ||
  fail "Path: $(run "$probe" reg-read "$key" Path)"
foreground TBsMain
xdotool key ctrl+a
choose_file out.bmp
answer "画像を保存しました" 1

# Copies as JPEG at two qualities; the document keeps its name.
foreground TBsMain
xdotool key ctrl+y
choose_file q90.jpg copy-dialog.png
answer "画像を保存しました" 1
# The quality comes from the preferences (read at start, kept in the registry at exit).
run "$probe" command TBsMain cmPreferences
run "$probe" wait-visible TEnvWindow 10000 || fail "no preferences dialog"
run "$probe" trackbar TEnvWindow 10
run "$probe" click-text TEnvWindow OK
run "$probe" hidden TEnvWindow || fail "the preferences did not close"
foreground TBsMain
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
run "$probe" box-text "キャプチャしました" 20000 >/dev/null || fail "no capture box"
shot capture-box-ja.png
answer "キャプチャしました" 1
menu 2 4
answer "キャプチャしました" 1
captures=("$work"/*-0.bmp)
[ -e "${captures[0]}" ] || fail "no first capture in $(ls "$work")"
second=${captures[0]%-0.bmp}-1.bmp
[ -e "$second" ] || fail "no second capture in $(ls "$work")"
close_pennaro "アプリケーションを終了しますか？"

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
# The end's caption comes before the last picture is on the screen.
viewer_shows_bitmap() {
  import -window root -depth 8 -crop "200x300+$((cx + 32))+$((cy + 32))" +repage "$work/viewer-paper.png"
  same_pixels "$work/out.bmp" "$work/viewer-paper.png"
}
wait_for 10 viewer_shows_bitmap ||
  fail "the viewer shows other pixels: $(compare -metric AE "$work/out.bmp" "$work/viewer-paper.png" null: 2>&1)"
run "$probe" close TForm1
ends "$pid" || fail "Pennshow did not end"
pid=
exec 9>&-

# After a restart the layered image file shows the same pixels; a bitmap handed over
# asks first, in English now.
run "$probe" reg-dword "$key" Japanese 0
rm -f "$work"/*-*-*-*.bmp
start_pennaro "$(winpath "$work/out.wpb")"
foreground TBsMain
child_count 1 || fail "out.wpb did not open: $(children)"
active_caption_has 'out.wpb" 200\*300' || fail "reopened caption: $(children)"
menu 2 4 view-menu-en.png
answer "Captured active window." 1
captures=("$work"/*-0.bmp)
same_pixels "$work/out.bmp" "${captures[0]}" || fail "the reopened canvas differs"
# F5 zooms in up to 800 %, F6 out down to 25 %; a copy at 200 % and at 800 % holds the
# paper at 100 %.
zoom_is() { active_caption_has ": *$1%\$"; }
foreground TBsMain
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
run "$probe" box-text "After this event, you can't export event data, OK?" 20000 >/dev/null ||
  fail "no paste question"
shot paste-question-en.png
answer "After this event, you can't export event data, OK?" 7
foreground TBsMain
for _ in $(seq 10); do xdotool key F6; done
wait_for 10 zoom_is 25 || fail "F6 did not stop at 25 %: $(children)"
# The second start waits until its file is open, the question answered.
hand_over "$(winpath "$work/out.bmp")"
run "$probe" box-text "After this event, you can't export event data, OK?" 20000 >/dev/null ||
  fail "no export question"
shot export-question-en.png
answer "After this event, you can't export event data, OK?" 6
handed_over
child_count 2 || fail "the bitmap did not open: $(children)"
active_caption_has 'out.bmp" 200\*300' || fail "bitmap caption: $(children)"
menu 1 0 edit-menu-en.png
xdotool key Escape Escape
close_pennaro "Are you ready to close application?"

# A bitmap on the command line of a first start asks the same question before it opens.
start_pennaro "$(winpath "$work/out.bmp")"
[ "$(run "$probe" box-title "After this event, you can't export event data, OK?" 20000 | tr -d '\r')" = Brisolan ] ||
  fail "no export question titled Brisolan at the first start"
answer "After this event, you can't export event data, OK?" 6
foreground TBsMain
child_count 1 || fail "the bitmap did not open at the first start: $(children)"
active_caption_has 'out.bmp" 200\*300' || fail "first-start bitmap caption: $(children)"
close_pennaro "Are you ready to close application?"
echo "save, copy, export, capture and reopen ok"
