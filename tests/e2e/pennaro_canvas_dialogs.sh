#!/usr/bin/env bash
# Pennaro's canvas dialogs and preferences from outside: File > New through the
# keyboard's menu navigation, 640 x 480 on tab "*2", and that size offered again on
# "*2" after a restart; the canvas-size dialog opened from the Edit menu the same way,
# its title and a change to 200 x 100 that refits the window; the preferences' quality 10 kept and a cancelled 90 forgotten,
# written at exit. With BRISOLAN_SCREENS set to a folder, screenshots of every dialog
# in both languages are saved there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.bash"
autosave=$BRISOLAN_BIN/app/\$\$\$tmp.wpb
key='Software\Stellwane\Brisolan'
VK_RIGHT=39
values="NewWidth1 NewHeight1 JpegQuality Japanese"
clear_values() { for v in $values; do run "$probe" reg-delete-value "$key" "$v" || true; done; }
pid=
cleanup() {
  [ -n "$pid" ] && kill_program "$pid"
  rm -f "$autosave"
  clear_values
}
trap cleanup EXIT
shown() { run "$probe" wait-visible "$1" 10000 || fail "$1 did not show"; }
edit_is() { [ "$(run "$probe" edit-text TNewWindow "$1")" = "$2" ]; }
closed() { run "$probe" hidden "$1" 10000 || fail "$1 did not close"; }
start() {
  start_pennaro
  foreground TBsMain
}
quit() {  # the close question's text
  run "$probe" close TBsMain
  [ "$(children | grep -c .)" = 0 ] || answer "$1" 6
  pennaro_ended
}
# Chooses tab INDEX (from 0) of the new-canvas dialog with the arrow key.
choose_tab() {
  for _ in $(seq "$1"); do run "$probe" key-child TNewWindow SysTabControl32 $VK_RIGHT; done
}

clear_values
run "$probe" reg-dword "$key" Japanese 0
start

# File > New through the menu bar with the keyboard: Alt, Down opens File, Return
# takes its first item.
xdotool mousemove 400 300 key alt
run "$probe" menu-mode TBsMain || fail "Alt did not choose the menu bar"
xdotool key Down
run "$probe" wait-menu || fail "Down did not open the File menu"
xdotool key Return
shown TNewWindow
choose_tab 1
wait_for 5 edit_is 0 480 || fail "tab *2 without a stored size"
run "$probe" set-edit TNewWindow 0 640
run "$probe" set-edit TNewWindow 1 480
shot pennaro-new-en.png
run "$probe" click-text TNewWindow OK
closed TNewWindow
wait_for 10 child_count 1 || fail "no canvas: $(children)"
children | grep -q '"NONAME" 640\*480 : 100%$' || fail "caption: $(children)"
[ "$(run "$probe" reg-read "$key" NewWidth1)" = 640 ] || fail "NewWidth1 not stored at OK"
[ "$(run "$probe" reg-read "$key" NewHeight1)" = 480 ] || fail "NewHeight1 not stored at OK"

# Edit > canvas size through the menu bar (F10, since an Alt tap on a drawing window
# ends a view rotation instead; Right to Edit, Down opens it on Undo, three more to the
# fourth item): the title names the document; 200 x 100 refits the
# window.
read -r w0 h0 _ <<<"$(run "$probe" child-client TBsMain TDrawWindow)"
read -r left top right _ <<<"$(run "$probe" rect TBsMain)"
xdotool mousemove $(((left + right) / 2)) $((top + 8)) click 1  # the frame's caption: the input back
foreground TBsMain
xdotool key F10 Right Down
run "$probe" wait-menu || fail "the Edit menu did not open"
xdotool key Down Down Down
shot pennaro-edit-menu-en.png
xdotool key Return
shown TSizeWindow
[ "$(run "$probe" text TSizeWindow)" = "Resize - NONAME 640*480" ] ||
  fail "size title: $(run "$probe" text TSizeWindow)"
shot pennaro-size-en.png
run "$probe" set-edit TSizeWindow 0 200
run "$probe" set-edit TSizeWindow 1 100
run "$probe" click-text TSizeWindow OK
closed TSizeWindow
children | grep -q '"NONAME" 200\*100 : 100%$' || fail "resized caption: $(children)"
read -r w1 h1 x1 y1 <<<"$(run "$probe" child-client TBsMain TDrawWindow)"
[ "$w1" -lt "$w0" ] && [ "$h1" -lt "$h0" ] || fail "not refitted: $w0x$h0 then $w1x$h1"
[ "$x1 $y1" = "0 0" ] || fail "not moved to the corner: $x1 $y1"

# The resolution dialog, shown and cancelled.
run "$probe" command TBsMain cmChangeResolution
shown TResoWindow
[ "$(run "$probe" text TResoWindow)" = "Change resolution - NONAME 200*100" ] ||
  fail "resolution title: $(run "$probe" text TResoWindow)"
shot pennaro-resolution-en.png
run "$probe" click-text TResoWindow Cancel
closed TResoWindow

# Preferences: 10 with OK, then 90 with Cancel.
run "$probe" command TBsMain cmPreferences
shown TEnvWindow
shot pennaro-preferences-en.png
run "$probe" trackbar TEnvWindow 10
run "$probe" click-text TEnvWindow OK
closed TEnvWindow
run "$probe" command TBsMain cmPreferences
shown TEnvWindow
run "$probe" trackbar TEnvWindow 90
run "$probe" click-text TEnvWindow Cancel
closed TEnvWindow

# Every dialog once more in Japanese.
run "$probe" command TBsMain cmJapanese
for dialog in "cmNewCanvas TNewWindow new" "cmResizePaper TSizeWindow size" \
  "cmChangeResolution TResoWindow resolution" "cmPreferences TEnvWindow preferences"; do
  read -r id cls name <<<"$dialog"
  run "$probe" command TBsMain "$id"
  shown "$cls"
  shot "pennaro-$name-ja.png"
  run "$probe" click-text "$cls" Cancel
  closed "$cls"
done
[ "$(run "$probe" text TSizeWindow)" = "サイズ変更 - NONAME 200*100" ] ||
  fail "Japanese size title: $(run "$probe" text TSizeWindow)"
quit "アプリケーションを終了しますか？"
[ "$(run "$probe" reg-read "$key" JpegQuality)" = 10 ] || fail "JpegQuality at exit"

# After a restart tab "*2" offers 640 x 480 again.
start
run "$probe" command TBsMain cmNewCanvas
shown TNewWindow
choose_tab 1
wait_for 5 edit_is 0 640 || fail "tab *2 width after restart"
[ "$(run "$probe" edit-text TNewWindow 1)" = 480 ] || fail "tab *2 height after restart"
run "$probe" click-text TNewWindow Cancel
closed TNewWindow
child_count 0 || fail "Cancel made a canvas"
quit "アプリケーションを終了しますか？"
echo "canvas dialogs and preferences ok"
